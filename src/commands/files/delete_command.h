// DEL (also ERASE) deletes the files that match a drive/path/filespec.
// Hidden, system and read-only files are never deleted; "*.*" asks first.
#pragma once

#include <string_view>

namespace korax::files {

void DeleteCommand(std::string_view argument);

}  // namespace korax::files
