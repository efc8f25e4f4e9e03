#include "platform/dos/dos_search.h"

#include <errno.h>
#include <fcntl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos/dos_names.h"
#include "platform/dos/host_errors.h"

namespace korax::platform {

namespace {

constexpr std::uint8_t SearchedBits =
    FileAttribute::Hidden | FileAttribute::System | FileAttribute::Directory;

struct FileIdentityHash {
    std::size_t operator()(const FileIdentity& id) const {
        return std::hash<std::uint64_t>()(id.Inode * 1000003u ^ id.Device);
    }
};

enum class EntryKind { Label, Dot, DotDot, Plain };

struct SnapshotEntry {
    EntryKind Kind;
    std::string Host;
    std::string Dos;
};

struct SearchState {
    HostFileSystem* FileSystem = nullptr;
    HostDirectory Directory;
    std::vector<SnapshotEntry> Entries;
    std::size_t Next = 0;
    std::uint16_t Attributes = 0;
    std::string Label;
    EntryInfo Dot;
    EntryInfo DotDot;
    // Files delivered so far, by identity, with the entry that delivered them.
    std::unordered_map<FileIdentity, std::size_t, FileIdentityHash> Delivered;
};

// Normal entries always; hidden, system and directory entries only when the
// search attribute asks for each of their bits.
bool Wanted(std::uint8_t attribute, std::uint16_t search) {
    return (attribute & ~search & SearchedBits) == 0;
}

// A label holds up to 11 characters; it is matched as 8 and 3.
bool LabelMatches(const std::string& label, const std::string& pattern) {
    const std::string dotted =
        label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8) : label;
    return WildcardPattern(pattern).Matches(dotted);
}

std::string ParentHost(const std::string& host) {
    const std::size_t slash = host.rfind('/');
    return slash == std::string::npos ? std::string() : host.substr(0, slash);
}

void Fill(SearchRecord& record, const std::string& name, const EntryInfo& info) {
    record.Name = name;
    record.Attribute = info.Attribute;
    record.PackedTime = info.PackedTime;
    record.Size = info.Size;
}

// True when the entry named `host` still is the file it was when delivered.
bool StillNames(SearchState& state, const std::string& host, const FileIdentity& identity) {
    EntryInfo info;
    return state.FileSystem->Inspect(state.Directory, host, info) == 0 &&
           FileIdentity{info.Device, info.Inode} == identity;
}

DosResult TakeSnapshot(SearchState& state, const std::string& pattern, bool atRoot) {
    HostDirectory& directory = state.Directory;
    const bool wildcards = HasWildcards(pattern);
    if (!state.Label.empty() && (state.Attributes & FileAttribute::VolumeLabel) && atRoot &&
        LabelMatches(state.Label, pattern)) {
        state.Entries.push_back({EntryKind::Label, {}, state.Label});
    }
    if (state.Attributes == FileAttribute::VolumeLabel) {
        return DosError::None;  // the label alone was asked for
    }
    if (!atRoot) {
        const WildcardPattern matcher(pattern);
        const bool dot = wildcards ? matcher.Matches(".") : pattern == ".";
        const bool dotDot = wildcards ? matcher.Matches("..") : pattern == "..";
        if (dot && state.FileSystem->InspectDirectory(directory.Fd.Get(), state.Dot) == 0) {
            state.Entries.push_back({EntryKind::Dot, {}, "."});
        }
        int error = 0;
        const UniqueFd parent = state.FileSystem->OpenBeneath(
            directory.Drive, ParentHost(directory.Host), O_PATH | O_DIRECTORY, error);
        if (dotDot && parent.Valid() &&
            state.FileSystem->InspectDirectory(parent.Get(), state.DotDot) == 0) {
            state.Entries.push_back({EntryKind::DotDot, {}, ".."});
        }
    }
    if (!wildcards) {
        if (pattern != "." && pattern != "..") {
            if (std::optional<HostDirectory::Found> found =
                    state.FileSystem->Find(directory, pattern)) {
                state.Entries.push_back(
                    {EntryKind::Plain, std::move(found->HostName), std::move(found->DosName)});
            }
        }
        return DosError::None;
    }
    if (!state.FileSystem->EnsureListed(directory)) {
        return DosError::AccessDenied;
    }
    const WildcardPattern matcher(pattern);
    // Sorted first, the entries come out in host-name order, and the aliases
    // are numbered in that order without sorting again.
    SortHostNames(directory.Names);
    const std::vector<std::string> views = DirectoryView(directory.Names);
    for (std::size_t i = 0; i < views.size(); ++i) {
        if (!views[i].empty() && matcher.Matches(views[i])) {
            state.Entries.push_back({EntryKind::Plain, std::move(directory.Names[i]), views[i]});
        }
    }
    // The names are all that is kept; the listing itself is not needed again.
    directory.Names.clear();
    directory.Names.shrink_to_fit();
    directory.ReadTried = directory.Listed = false;
    return DosError::None;
}

}  // namespace

DosResult FindFirstEntry(HostFileSystem& fileSystem, std::string_view pattern,
                         std::uint16_t attributes, SearchRecord& record) {
    record.Search.reset();
    int drive = 0;
    std::vector<PathName> names;
    std::string mask;
    if (const DosResult result = fileSystem.Parse(pattern, drive, names, &mask);
        result != DosError::None) {
        return result;
    }
    if (mask.empty()) {
        return DosError::PathNotFound;
    }
    auto state = std::make_shared<SearchState>();
    state->FileSystem = &fileSystem;
    state->Attributes = attributes;
    state->Label = fileSystem.Label(drive);
    const bool atRoot = names.empty();
    if (attributes == FileAttribute::VolumeLabel && atRoot) {
        // Only the label: the drive must answer, its directory need not be read.
        if (const DosResult result = fileSystem.CheckDrive(drive); result != DosError::None) {
            return result;
        }
    } else if (const DosResult result = fileSystem.OpenDirectory(drive, names, state->Directory);
               result != DosError::None) {
        return result;
    }
    if (const DosResult result = TakeSnapshot(*state, mask, atRoot); result != DosError::None) {
        return result;
    }
    if (state->Directory.Fd.Valid()) {
        fileSystem.BeginDelivery(state->Directory);
    }
    record.Search = state;
    return FindNextEntry(record);
}

DosResult FindNextEntry(SearchRecord& record) {
    const std::shared_ptr<SearchState> state = std::static_pointer_cast<SearchState>(record.Search);
    if (!state) {
        return DosError::NoMoreFiles;
    }
    while (state->Next < state->Entries.size()) {
        const std::size_t index = state->Next++;
        const SnapshotEntry& entry = state->Entries[index];
        EntryInfo info;
        switch (entry.Kind) {
            case EntryKind::Label:
                info.Attribute = FileAttribute::VolumeLabel;
                Fill(record, entry.Dos, info);
                return DosError::None;
            case EntryKind::Dot:
                info = state->Dot;
                break;
            case EntryKind::DotDot:
                info = state->DotDot;
                break;
            case EntryKind::Plain: {
                const int error = state->FileSystem->Inspect(state->Directory, entry.Host, info);
                if (error == ENOENT) {
                    continue;  // gone since the search began
                }
                if (error != 0) {
                    record.Search.reset();
                    return DosResultOf(error, HostCall::Directory);
                }
                break;
            }
        }
        if (!Wanted(info.Attribute, state->Attributes)) {
            continue;
        }
        if (entry.Kind == EntryKind::Plain) {
            const FileIdentity identity{info.Device, info.Inode};
            const auto [earlier, first] = state->Delivered.try_emplace(identity, index);
            // The same file again: a second link to it is shown, a file
            // that moved here under a new name is not.
            if (!first && !StillNames(*state, state->Entries[earlier->second].Host, identity)) {
                continue;
            }
        }
        if (entry.Kind == EntryKind::Plain) {
            state->FileSystem->Delivered(state->Directory, entry.Dos, entry.Host);
        }
        Fill(record, entry.Dos, info);
        return DosError::None;
    }
    record.Search.reset();
    return DosError::NoMoreFiles;
}

}  // namespace korax::platform
