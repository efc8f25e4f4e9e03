// Reserves a name for a temporary file.
#pragma once

#include <string>
#include <string_view>

namespace korax::util {

// Creates a unique file in Directory (TEMP when empty; the current directory
// when that is empty too), closes and deletes it again, and returns its full
// name; the empty text when any of the three steps fails.
std::string MakeTempName(std::string_view directory);

}  // namespace korax::util
