// Debian's archivers as the archive tests use them beside the door: running
// a program to make an archive or look into one, and LZH archives written
// here, since lhasa cannot make any.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace korax::e2e {

using Lines = std::vector<std::string>;

// The demo node's archivers, slots 0 to 2 of its board description (ZIP
// through zip and unzip, ARJ through arj, LZH through lhasa), as sections
// of a board description.
std::string DemoArchivers();

// Runs a program with its words (no shell) in a directory, its output
// discarded or captured; its exit code.
int Program(const std::vector<std::string>& words, const std::string& directory,
            std::string* output = nullptr);

// The member names of a ZIP archive, as unzip lists them, sorted.
Lines ZipMembers(const std::string& archive);

// An LZH archive of stored members (method -lh0-, level 0 headers), links
// among them.
struct LzhMember {
    std::string Name;
    std::string Data;
    std::string LinkTarget;  // not empty: the member is a link to it
};
std::string LzhArchive(const std::vector<LzhMember>& members);

// True when a line holds the text.
bool Shows(const Lines& lines, const std::string& text);
// The lines, each ended with a line feed, for a failure's message.
std::string Joined(const Lines& lines);

}  // namespace korax::e2e
