// REN (also RENAME) renames the files that match a name (wildcards allowed)
// in their own directory, the new names built from a second, possibly
// wildcarded, name.
#pragma once

#include <string_view>

namespace korax::files {

void RenameCommand(std::string_view argument);

}  // namespace korax::files
