// The screen dump a sysop or a test asks for with KORAX_SCREEN_DUMP: the
// local 80 x 25 screen when the door ends, and whenever SIGUSR1 asks while
// it runs, as 25 lines of 80 characters (code page 437 shown as UTF-8), then
// 25 lines of 160 hex digits (the attribute byte of each cell).
#pragma once

#include <string>

#include "platform/console/local_console.h"

namespace korax::platform {

std::string FormatScreenDump(const CellScreen& screen);
// Writes the dump to the file KORAX_SCREEN_DUMP names, when it is set.
void WriteScreenDumpIfAsked(const CellScreen& screen);

}  // namespace korax::platform
