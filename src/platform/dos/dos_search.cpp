/*
 * Runs a DOS directory search in two stages. FindFirstEntry parses the path and mask, opens the
 * directory and has TakeSnapshot list the matching entries; FindNextEntry then walks that list and
 * looks at each host file only when its turn comes. Both work on one SearchState, which travels in
 * the caller's SearchRecord, so the same record has to be passed back for each further entry.
 * Names are matched while the list is built, attributes only at delivery.
 */
#include "platform/dos/dos_search.h"

#include <errno.h>
#include <fcntl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos_names.h"
#include "platform/dos/host_errors.h"
#include "platform/dos/search_snapshot.h"

namespace korax::platform {

namespace {

// Read-only and archive are left out, so those bits never keep an entry from being shown.
constexpr std::uint8_t SearchedBits =
    FileAttribute::Hidden | FileAttribute::System | FileAttribute::Directory;

// What a search keeps between calls. FileSystem is a plain pointer, so the file system has to
// outlive the search; Dot and DotDot hold what was read at find-first.
struct SearchState {
    HostFileSystem* FileSystem = nullptr;
    HostDirectory Directory;
    std::shared_ptr<SearchSnapshot> Snapshot = std::make_shared<SearchSnapshot>();
    std::size_t Next = 0;
    std::uint16_t Attributes = 0;
    std::string Label;
    EntryInfo Dot;
    EntryInfo DotDot;
};

SnapshotEntry EntryOf(EntryKind kind, std::uint32_t name = 0) {
    SnapshotEntry entry;
    entry.Kind = kind;
    entry.Name = name;
    return entry;
}

// Normal entries always; hidden, system and directory entries only when the
// search attribute asks for each of their bits.
bool Wanted(std::uint8_t attribute, std::uint16_t search) {
    // A hidden directory (0x12) in a search for directories (0x10) leaves 0x02 and is refused; a
    // read-only archive file (0x21) leaves 0 even for search 0.
    return (attribute & ~search & SearchedBits) == 0;
}

// A label holds up to 11 characters; it is matched as 8 and 3.
bool LabelMatches(const std::string& label, const std::string& pattern) {
    // "MYDISKLABEL" is matched as "MYDISKLA.BEL"; a label of 8 characters or fewer gets no dot and
    // so counts as having no extension.
    const std::string dotted =
        label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8) : label;
    return WildcardPattern(pattern).Matches(dotted);
}

std::string ParentHost(const std::string& host) {
    const std::size_t slash = host.rfind('/');
    // "WORK/SUB" gives "WORK". Without a slash, substr would return the whole name, so that case
    // gives empty text instead.
    return slash == std::string::npos ? std::string() : host.substr(0, slash);
}

void Fill(SearchRecord& record, const std::string& name, const EntryInfo& info) {
    record.Name = name;
    record.Attribute = info.Attribute;
    record.PackedTime = info.PackedTime;
    record.Size = info.Size;
}

// True when the entry named `host` still is the file it was when delivered.
bool StillNames(SearchState& state, std::string_view host, dev_t device, ino_t inode) {
    // Inode numbers are unique only within one file system, hence the device is compared too. A
    // name that cannot be inspected counts as no longer the same file.
    EntryInfo info;
    return state.FileSystem->Inspect(state.Directory, std::string(host), info) == 0 &&
           info.Device == device && info.Inode == inode;
}

// Fills the snapshot in delivery order: label, ".", "..", then directory entries. Finding nothing
// is no error here; the list just stays empty and FindNextEntry reports NoMoreFiles.
DosResult TakeSnapshot(SearchState& state, const std::string& pattern, bool atRoot) {
    HostDirectory& directory = state.Directory;
    SearchSnapshot& snapshot = *state.Snapshot;
    const bool wildcards = HasWildcards(pattern);
    if (!state.Label.empty() && (state.Attributes & FileAttribute::VolumeLabel) && atRoot &&
        LabelMatches(state.Label, pattern)) {
        snapshot.Label = ToDosName(state.Label);
        snapshot.Entries.push_back(EntryOf(EntryKind::Label));
    }
    // Equality, not a bit test: 0x08 stops here, while 0x18 goes on to the files after the label.
    // At the root the directory was not even opened for 0x08, so nothing below may run.
    if (state.Attributes == FileAttribute::VolumeLabel) {
        return DosError::None;  // the label alone was asked for
    }
    if (!atRoot) {
        const WildcardPattern matcher(pattern);
        const bool dot = wildcards ? matcher.Matches(".") : pattern == ".";
        const bool dotDot = wildcards ? matcher.Matches("..") : pattern == "..";
        if (dot && state.FileSystem->InspectDirectory(directory.Fd.Get(), state.Dot) == 0) {
            snapshot.Entries.push_back(EntryOf(EntryKind::Dot));
        }
        int error = 0;
        // O_PATH is enough to inspect the parent and needs no read permission on it. If this
        // fails, ".." is left out and the search goes on.
        const UniqueFd parent = state.FileSystem->OpenBeneath(
            directory.Drive, ParentHost(directory.Host), O_PATH | O_DIRECTORY, error);
        if (dotDot && parent.Valid() &&
            state.FileSystem->InspectDirectory(parent.Get(), state.DotDot) == 0) {
            snapshot.Entries.push_back(EntryOf(EntryKind::DotDot));
        }
    }
    if (!wildcards) {
        if (pattern != "." && pattern != "..") {
            // An exact name needs one lookup instead of reading the whole directory. Its host and
            // DOS names both land at index 0, which is the default index EntryOf gives the entry.
            if (std::optional<HostDirectory::Found> found =
                    state.FileSystem->Find(directory, pattern)) {
                snapshot.Names.Add(found->HostName);
                snapshot.DosNames.push_back(ToDosName(found->DosName));
                snapshot.Entries.push_back(EntryOf(EntryKind::Plain));
            }
        }
        return DosError::None;
    }
    // The names are read once, straight into the snapshot. The entries come
    // out in host-name order, the order in which the aliases are numbered.
    if (!state.FileSystem->ReadNames(directory, snapshot.Names)) {
        return DosError::AccessDenied;
    }
    snapshot.Names.ShrinkToFit();
    const std::vector<std::uint32_t> order = SortedOrder(snapshot.Names);
    snapshot.DosNames = DirectoryNames(snapshot.Names, order);
    const std::vector<DosName>& views = snapshot.DosNames;
    const WildcardPattern matcher(pattern);
    // Room for every name at once: growing by doubling would hold the old
    // and the new array together.
    snapshot.Entries.reserve(snapshot.Entries.size() + order.size());
    for (const std::uint32_t i : order) {
        const std::string_view view = views[i].View();
        // An entry left without a DOS name has an empty view and is never listed.
        if (!view.empty() && matcher.Matches(view)) {
            snapshot.Entries.push_back(EntryOf(EntryKind::Plain, i));
        }
    }
    snapshot.Entries.shrink_to_fit();
    return DosError::None;
}

}  // namespace

DosResult FindFirstEntry(HostFileSystem& fileSystem, std::string_view pattern,
                         std::uint16_t attributes, SearchRecord& record) {
    // Dropping the old search first means that after a failed find-first, find-next answers
    // NoMoreFiles instead of continuing an earlier search.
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
    // Has to precede the first FindNextEntry, which already delivers an entry. A label-only search
    // at the root has no open directory to register.
    if (state->Directory.Fd.Valid()) {
        fileSystem.BeginDelivery(state->Directory, state->Snapshot);
    }
    // Copies of the record share this state, so advancing one advances the other.
    record.Search = state;
    // The first entry passes the same checks as later ones; a search without a match therefore
    // ends in NoMoreFiles, not FileNotFound.
    return FindNextEntry(record);
}

DosResult FindNextEntry(SearchRecord& record) {
    // The cast is unchecked: Search must hold what FindFirstEntry put there. This local pointer
    // also keeps the state alive when record.Search is reset below.
    const std::shared_ptr<SearchState> state = std::static_pointer_cast<SearchState>(record.Search);
    if (!state) {
        return DosError::NoMoreFiles;
    }
    SearchSnapshot& snapshot = *state->Snapshot;
    while (state->Next < snapshot.Entries.size()) {
        // Next moves on before the entry is examined, so each `continue` below goes to the
        // following entry.
        const auto index = static_cast<std::uint32_t>(state->Next++);
        const SnapshotEntry& entry = snapshot.Entries[index];
        EntryInfo info;
        switch (entry.Kind) {
            case EntryKind::Label:
                info.Attribute = FileAttribute::VolumeLabel;
                Fill(record, std::string(snapshot.DosNameOf(entry)), info);
                return DosError::None;
            case EntryKind::Dot:
                info = state->Dot;
                break;
            case EntryKind::DotDot:
                info = state->DotDot;
                break;
            case EntryKind::Plain: {
                const int error = state->FileSystem->Inspect(
                    state->Directory, std::string(snapshot.HostName(entry)), info);
                if (error == ENOENT) {
                    continue;  // gone since the search began
                }
                // Any error but a vanished file ends the whole search.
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
            // The same file again: a second link to it is shown, a file
            // that moved here under a new name is not.
            const std::optional<std::uint32_t> earlier =
                snapshot.DeliveredBefore(info.Device, info.Inode);
            // If A.TXT was delivered and then renamed over a listed Z.TXT, Z.TXT now shows the
            // same inode while A.TXT no longer does, so it is skipped. If both names still reach
            // the file, both are shown.
            if (earlier && !StillNames(*state, snapshot.HostName(snapshot.Entries[*earlier]),
                                       info.Device, info.Inode)) {
                continue;
            }
            // Recorded only after the attribute check, so a refused entry never counts as
            // delivered.
            snapshot.Deliver(index, info.Device, info.Inode, !earlier.has_value());
        }
        Fill(record, std::string(snapshot.DosNameOf(entry)), info);
        return DosError::None;
    }
    // Releases this record's hold on the state; further calls keep answering NoMoreFiles.
    record.Search.reset();
    return DosError::NoMoreFiles;
}

}  // namespace korax::platform
