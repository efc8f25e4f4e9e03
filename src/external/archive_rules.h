// What the archive commands decide before any archiver runs: the archive
// type of a file name, the list command IFL falls back on, and how UNZIP
// reads its argument into an archive, a member list and a destination.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korax::external {

// ArchiveTypeOf's answers besides a slot number 0 to 9.
namespace ArchiveType {
constexpr int Undefined = -1;  // no slot has the extension
constexpr int Disabled = -2;   // only inactive slots have it
}  // namespace ArchiveType

// The archive type of a file name (the name part with its extension): the
// first active slot of the archive table whose extension is the name's, byte
// for byte. Empty slots are inactive with an empty extension, so a name
// without an extension is disabled while the table has an empty slot.
int ArchiveTypeOf(std::string_view fileName);

// The list command for a type without one of its own, chosen by the archiver
// its extract command names, without regard to case; empty when none is
// known. These are the programs of this host, not of DOS.
std::string FixedListCommand(std::string_view extractCommand);

// UNZIP's argument read into its parts (the argument as the parser gives it,
// not empty).
struct UnzipRequest {
    std::string ArchiveArg;  // the archive as typed
    std::string FileList;    // the members, as typed, for the confirmation
    char DestDrive = 'C';
    std::string DestDir;  // begins and ends with a backslash
};
UnzipRequest ReadUnzipArgument(std::string_view argument);

// The member words of UNZIP's file list as they reach the archiver: "*.*",
// which means every member to a DOS caller, becomes "*" (to the archivers of
// this host "*.*" matches only names with a dot). Nothing when a word begins
// with "-": quoted or not, an archiver reads it as an option.
std::optional<std::vector<std::string>> MemberWords(std::string_view fileList);

}  // namespace korax::external
