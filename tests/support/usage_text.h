// The door's usage text as a sysop reads it, line by line: what the unit and
// the end-to-end tests of start-up expect after the banner.
#pragma once

#include <string>
#include <vector>

namespace korax::testing {

inline const std::vector<std::string> UsageText = {
    "KORAX [/E+|-] [/W+|-] [/C+|-] [/D:path] [/T:path] [/O:n] [@cfg]",
    "",
    "/E      Causes KORAX to enable (+) or disable (-) the EXTernal command.",
    "/W      Causes KORAX to enable (+) the FOSSIL Watchdog when executing EXTernal",
    "        commands.  This may be useful if the EXTernal command asks for user",
    "        input.  The Watchgood causes the FOSSIL driver to reboot the system",
    "        when it detects a loss of carrier.  A - disables the Watchdog.",
    "/C      Careful mode (+) -- KORAX will ask you to confirm all system-critical",
    "        commands (DEL, COPY, MOVE, etc.)  A - disables careful mode.",
    "/D:path The path to the DOOR.SYS to use.  If excluded, defaults to the current",
    "        directory.",
    "/T:path The path to CONFIG.QX.  If excluded, KORAX will look for CONFIG.QX in",
    "        the current directory and in the PATH.",
    "/O:n    Wait n minutes in case the output buffer is full.  If the buffer does",
    "        not free up within this time, KORAX terminates.  The range is 1 - 255.",
    "@cfg    Full path and name of the configuration file to use.  Command",
    "        line parameters override options in the configuration file.",
};

}  // namespace korax::testing
