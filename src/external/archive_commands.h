// IFL, ZIP and UNZIP: archives listed, filled and extracted by the board's
// own archivers (ARCHIVE.DAT), whose output and error messages are captured
// in a temporary file and shown to the caller with paging.
//
// A template is the sysop's shell text; what the door puts into it is
// quoted: the archive (~AF) and the destination (~AP) as host paths, ZIP's
// files (~AI) as the host paths of the files the caller's name matches,
// UNZIP's members (~AI) as the words the caller typed.
#pragma once

#include <string_view>

namespace korax::external {

void IflCommand(std::string_view argument);
void ZipCommand(std::string_view argument);
void UnzipCommand(std::string_view argument);

}  // namespace korax::external
