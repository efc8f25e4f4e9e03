// DOOR.SYS files for tests, as a board writes them.
#pragma once

#include <map>
#include <string>

namespace korax::testing {

// A DOOR.SYS of 27 lines ending in `lineEnd`: COM1 at 9600, eight data
// bits, node 3, caller "Ann Caller", 45 minutes, ANSI, protocol Z; `lines`
// replaces lines by number (1-based).
std::string DoorSysText(const std::map<int, std::string>& lines = {},
                        const std::string& lineEnd = "\r\n");

}  // namespace korax::testing
