// What start-up reads before the platform takes its settings: the first @
// configuration file, whose KORAX_NAME = value lines are settings as the
// environment's are (which win over them), the /L: switch, and the drop
// file, whose DOOR32.SYS form names the caller's line. The line and the
// settings must be known before the door opens its line, its drives and its
// files, so this runs first of all. @cfg is found through the drives the
// environment sets; the drop file through those and the file's.
//
// Nothing is reported here: start-up shows what went wrong in its own
// order, after the banner.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "door/door_link.h"
#include "platform/dos/dos_services.h"

namespace korax::startup {

// A configuration file as read: each line with its number, comments taken
// off and trimmed (empty ones left out).
struct ConfigurationText {
    struct Line {
        int Number = 0;
        std::string Text;
    };
    std::string Name;  // as the @ argument gave it
    std::string Path;  // the file found (empty: none)
    std::string HostPath;
    platform::DosResult Error = 0;  // a failed open or read
    std::vector<Line> Lines;
};

// Finds the file and reads its lines, through the installed DOS services.
ConfigurationText ReadConfigurationText(const std::string& name);

// True for a line's keyword (upper-cased) that names one of the door's
// settings (KORAX_LOG, KORAX_DRIVE_X, KORAX_COMn, ...). Any other keyword,
// a misspelt setting among them, is the file's own, and unknown there.
bool IsSettingKeyword(const std::string& keyword);

// The drop file the door reads: DOOR.SYS where the directory has one,
// else a DOOR32.SYS there (door32.sys, DOOR32.SYS), or the DOOR32.SYS /D:
// names itself.
struct DropFileChoice {
    std::string Directory;  // the DOS directory looked in; empty: the current one
    std::string LookedIn;   // its host path, for the sysop
    bool Door32 = false;    // a DOOR32.SYS was found (and no DOOR.SYS)
    std::string Door32Path;
    std::string Door32HostPath;
    std::optional<door::Door32Sys> Door32File;  // nullopt when it could not be read
    int BadLine = 0;
    std::string Reason;
};

// What ReadStartSources found; StartUp uses it.
extern std::optional<ConfigurationText> ConfigurationRead;
extern DropFileChoice DropFile;

// Reads the configuration file's settings into the environment's place,
// takes the /L: switch and looks for the drop file; a DOOR32.SYS's line
// becomes COM1's (below KORAX_COM1 and /L:). The DOS services are made for
// the while from the environment's drives, then from those and the file's.
void ReadStartSources(std::span<const std::string> arguments);

// The DOS services ReadStartSources made last, from the drives the door
// will have, handed over once: the door's own are made from the same
// settings, and making them again would map the working directory again.
// Null when taken already or never made.
std::unique_ptr<platform::DosServices> TakeStartDrives();

}  // namespace korax::startup
