// The board's own data files as the door keeps them for the run: the
// configuration record from CONFIG.QX, the protocol table from PROTOCOL.DAT
// and the archive table from ARCHIVE.DAT. Read once during start-up, never
// written; see board_records.h for the record layouts.
#pragma once

#include <string>
#include <string_view>

#include "startup/board_records.h"

namespace korax::startup {

extern HostConfigRecord HostConfig;
extern ProtocolTableRecord ProtocolTable;  // slot 0 is letter A
extern ArchiveTableRecord ArchiveTable;    // slots 0 to 9

// True when the name exists and is neither a directory nor a volume label.
bool ExistsAsFile(std::string_view path);

// Reads the three files, hands the board's video settings to the local
// screen and empties the exit registrations. Ends the program when CONFIG.QX
// is missing or unreadable. Returns false when it stopped early after a
// failure in PROTOCOL.DAT or ARCHIVE.DAT (reported on the local screen):
// start-up then goes no further, and the shell starts with what was read.
bool LoadHostFiles(const std::string& configPath);

}  // namespace korax::startup
