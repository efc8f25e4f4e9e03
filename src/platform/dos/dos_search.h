// find-first and find-next over the host file system.
//
// A search works on a snapshot of its directory taken at find-first: the
// directory is read once, its entries are matched against the pattern by
// their 8.3 names and put in the order of their host names, and find-next
// walks that list, looking at each entry as it comes. An entry that has
// vanished since is skipped, and no entry comes twice: a file renamed during
// the search is not met again under its new name. "." and ".." come first in
// a subdirectory; the volume label comes from the drive's settings.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/dos_services.h"
#include "platform/dos/host_file_system.h"

namespace korax::platform {

DosResult FindFirstEntry(HostFileSystem& fileSystem, std::string_view pattern,
                         std::uint16_t attributes, SearchRecord& record);
DosResult FindNextEntry(SearchRecord& record);

}  // namespace korax::platform
