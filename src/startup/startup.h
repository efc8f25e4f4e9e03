// Start-up: banner, usage text, switches, the configuration file, the
// DoorLink from DOOR.SYS, the board's data files and the exit handler.
//
// Everything start-up writes goes to the local screen, never to the caller
// (the line is not open yet); its messages go to standard error too, where
// they outlast the local screen. Every start-up error ends the program
// (exit code 0).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korax::startup {

// The names start-up hands on rather than keeps (DOS paths).
struct StartUpPaths {
    std::string DoorSysPath;        // for the DoorLink
    std::string ConfigPath;         // for LoadHostFiles
    std::string ConfigurationFile;  // the @ file as found; empty when none was given
    // The host paths of every file start-up read (DOOR.SYS, CONFIG.QX,
    // PROTOCOL.DAT, ARCHIVE.DAT, the configuration file), noted before the
    // caller's start directory is taken.
    std::vector<std::string> HostFiles;
};

// Returns with everything set up, or ends the program. The arguments are
// the program's own (argv[0] is the program name and is not looked at).
// Gives the names of the files start-up read: the door's own files, which
// no child may reach.
StartUpPaths StartUp(int argc, char** argv);

// Steps 2 to 5 of start-up: the usage text, the defaults, the first @
// configuration file and the switches. Sets the ShellSettings (SavedPath
// must already be set) and gives the two names; ends the program on every
// error and after the usage text.
StartUpPaths ReadSettings(std::span<const std::string> arguments);

// Directory + Name with one backslash between them; "" gives "\" + Name.
std::string JoinPath(std::string_view directory, std::string_view name);

// The name as written, then in each directory of a ';'-separated list: the
// first candidate that exists as a file, or the empty text.
std::string SearchFile(std::string_view name, std::string_view directoryList);

// The overflow wait of a text: a signed 32-bit number (optional sign,
// decimal digits or '$' and hex digits), its low eight bits, 0 read as 1.
// Nothing when the text is not such a number.
std::optional<std::uint8_t> OverflowWaitFrom(std::string_view text);

}  // namespace korax::startup
