// The shell settings chosen at start-up (switches and configuration file),
// and the files an interrupted command leaves for the exit handler.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dos/dos_services.h"

namespace korax::startup {

struct ShellSettingsRecord {
    bool ExternalCommandsDisabled = false;
    bool WatchdogEnabled = false;
    bool CarefulMode = false;
    std::uint8_t OverflowWait = 5;  // minutes, 1..255
    std::string SavedPath;          // PATH as the door found it, in DOS form (see SearchPath)
    // True while SavedPath is still to be made from the host's PATH: each
    // of its directories is shown by its DOS name, which lists the
    // directory's parent, and a session may never search the PATH.
    bool SavedPathPending = false;
    // KORAX_LINE_SPEED: the caller's real speed in bit/s for SEND's
    // estimate, where DOOR.SYS's is not the line's (a socket line).
    std::optional<std::int64_t> LineSpeed;
};

extern ShellSettingsRecord Settings;

// SavedPath, made from the host's PATH the first time something asks for
// it (a program search, a CONFIG.QX away from the current directory).
const std::string& SearchPath();

// A file registered while it must not survive an interrupted run: the exit
// handler closes PendingCloseFile and deletes PendingEraseFile.
struct PendingFile {
    bool Set = false;
    platform::FileHandle Handle = -1;
    std::string Path;
    // The Path is a host path: a temporary file, which may lie on no drive.
    bool TempFile = false;
};

struct ExitRegistrationsRecord {
    PendingFile PendingCloseFile;
    PendingFile PendingEraseFile;
    // The host path of UNZIP's staging directory while it exists, removed
    // with everything in it; empty when there is none.
    std::string PendingStagingDirectory;
};

extern ExitRegistrationsRecord ExitRegistrations;

}  // namespace korax::startup
