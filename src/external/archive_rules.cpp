/*
 * Settles what must be known about an archive before an archiver starts: its slot in the archive
 * table, a host command that can list it, and how typed UNZIP text splits into archive, members
 * and destination. ReadUnzipArgument asks the file search whether a word is a directory, so its
 * answer depends on the current drive and directory and on what exists there. MemberWords then
 * turns the file list it leaves into words for the archiver.
 */
#include "external/archive_rules.h"

#include <array>

#include "commands/files/paths.h"
#include "external/child_frame.h"
#include "platform/dos/dos_names.h"
#include "startup/host_files.h"
#include "util/text.h"

namespace korax::external {

namespace {

struct FixedList {
    std::string_view Archiver;  // upper case, looked for in the extract command
    std::string_view Command;   // empty: no list command is known
};

// In the order tested; the first match wins.
constexpr std::array<FixedList, 5> FixedListCommands = {{
    {"PKUNZIP", "unzip -v ~AF"},
    {"UNZIP", "unzip -v ~AF"},
    {"ARJ", "arj l ~AF"},
    {"LHA", "lha l ~AF"},
    {"PKXARC", ""},
}};

bool IsDirectory(const std::string& pattern) {
    platform::SearchRecord record;
    return files::FindFirst(pattern, files::AllEntries, record) == 0 &&
           (record.Attribute & platform::FileAttribute::Directory) != 0;
}

// A lone destination: a directory the search finds, or a word written as
// a directory (ending in a backslash, a drive alone), which need not be
// there yet.
bool NamesDirectory(const std::string& rest) {
    if (IsDirectory(rest)) {
        return true;
    }
    // Only a single word is judged here. Wildcards are ruled out before the mask is read, so that
    // a typed pattern stays a member list.
    return rest.find(' ') == std::string::npos && !platform::HasWildcards(rest) &&
           files::ResolvePath(rest).Mask == "*.*";
}

}  // namespace

int ArchiveTypeOf(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : fileName.substr(dot + 1);
    bool disabled = false;
    for (int slot = 0; slot < static_cast<int>(startup::ArchiveTable.size()); ++slot) {
        const startup::ArchiveRecord& record = startup::ArchiveTable[slot];
        if (record.Extension != extension) {
            continue;
        }
        if (record.Active) {
            return slot;
        }
        // An inactive match does not end the search: with ZIP inactive in slot 2 and active in
        // slot 5, the answer is 5.
        disabled = true;
    }
    return disabled ? ArchiveType::Disabled : ArchiveType::Undefined;
}

std::string FixedListCommand(std::string_view extractCommand) {
    const std::string upper = util::UpperCase(extractCommand);
    for (const FixedList& fixed : FixedListCommands) {
        // The name may stand anywhere in the command, so "C:\UTIL\PKUNZIP.EXE ~AF" matches
        // PKUNZIP. A PKXARC match returns the same empty text as no match at all.
        if (upper.find(fixed.Archiver) != std::string::npos) {
            return std::string(fixed.Command);
        }
    }
    return {};
}

UnzipRequest ReadUnzipArgument(std::string_view argument) {
    std::string text(argument);
    if (text.find(' ') == std::string::npos) {
        text += " *.*";  // extract everything
    }
    UnzipRequest request;
    const std::size_t space = text.find(' ');
    request.ArchiveArg = text.substr(0, space);
    std::string rest = util::Trim(std::string_view(text).substr(space + 1));
    if (NamesDirectory(rest)) {
        // "A.ZIP C:\OUT\" leaves "*.* C:\OUT\" here, which gives the last-word step below the
        // blank it looks for and leaves "*.*" as the member list.
        rest = "*.* " + rest;  // a lone destination: everything into it
    }
    request.DestDrive = files::CurrentDrive;
    request.DestDir = files::CurrentDirectory;
    if (request.DestDir.empty() || request.DestDir.back() != '\\') {
        request.DestDir += '\\';
    }
    const std::size_t lastSpace = rest.rfind(' ');
    if (lastSpace != std::string::npos) {
        const std::string lastWord = rest.substr(lastSpace + 1);
        const files::ResolvedPath last = files::ResolvePath(lastWord);
        bool destination = false;
        if (last.Mask == "*.*") {
            request.DestDrive = last.Drive;
            request.DestDir = last.Directory;
            destination = true;
        } else if (IsDirectory(last.DriveAndDirectory() + last.Mask)) {
            // With an existing directory OUT, "*.TXT OUT" ends up here: DestDir ends in "OUT\" and
            // the list keeps "*.TXT".
            request.DestDrive = last.Drive;
            request.DestDir = last.Directory + last.Mask + "\\";
            destination = true;
        }
        if (destination) {
            rest.erase(lastSpace);
        }
    }
    request.FileList = rest;
    return request;
}

std::optional<std::vector<std::string>> MemberWords(std::string_view fileList) {
    std::vector<std::string> words = BlankSeparatedWords(fileList);
    for (std::string& word : words) {
        // BlankSeparatedWords yields no empty word, so front() has a character to read. One word
        // with a leading "-" refuses the whole list.
        if (word.front() == '-') {
            return std::nullopt;
        }
        if (word == "*.*") {
            word.assign(1, '*');
        }
    }
    return words;
}

}  // namespace korax::external
