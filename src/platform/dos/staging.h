// Staging directories: where an archiver extracts before the door brings
// the results into place, so that nothing is replaced by a file that is not
// complete, and nothing an archive holds can lead the door out of the
// destination.
//
// A staging directory is made fresh inside the destination directory,
// exclusively and for its owner only, under a host name that begins with
// StagingPrefix (which the DOS view never shows). Everything in it is
// reached through descriptors, one name at a time and without following a
// link: a link an archive made is a name like any other, never a way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_services.h"
#include "platform/system/unique_fd.h"

namespace korax::platform {

constexpr std::string_view StagingPrefix = ".korax-staging-";
// A host name the DOS view never shows.
bool IsStagingName(std::string_view hostName);

// Makes a fresh staging directory in the opened directory `parent`: its
// name there and an open descriptor of it (invalid, with `error` the errno,
// when none could be made).
UniqueFd MakeStagingDirectory(int parent, std::string& name, int& error);

// A member that was not brought into place: its host path below the
// destination ('/'-separated) and why.
struct StagedLeftOut {
    std::string Below;
    Placement Result = Placement::NotExtracted;
};

// Brings what `staging` holds into `destination`, name by name in host-name
// order: a directory is made where nothing has its name (or entered where a
// directory has it) and its contents brought in the same way; a regular
// file with one link is renamed into place, over a regular file that is
// not read-only. Everything else in the way is kept (NotReplaced); links,
// devices, pipes, sockets, hard-linked files, names the DOS view would not
// show and directories deeper than `maxDepth` are left out (NotExtracted).
// What is left out stays in the staging directory.
std::vector<StagedLeftOut> PlaceStaged(int staging, int destination, int maxDepth);

// Removes everything inside the opened directory, however deep, holding
// only a few descriptors at a time; false when something could not be
// removed.
bool EmptyDirectory(int directory);

// Removes the staging directory `name` of `parent` with everything in it,
// when `name` still is the directory `staging` is open on.
bool RemoveStaging(int parent, const std::string& name, int staging);

}  // namespace korax::platform
