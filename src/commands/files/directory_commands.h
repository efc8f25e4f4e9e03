// CD (CHDIR) shows or changes the current directory of the current drive;
// MD (MKDIR) and RD (RMDIR) make and remove directories.
#pragma once

#include <string_view>

namespace korax::files {

void ChangeDirCommand(std::string_view argument);
// Remove false for MD and MKDIR, true for RD and RMDIR.
void MakeRemoveDirCommand(std::string_view argument, bool remove);

}  // namespace korax::files
