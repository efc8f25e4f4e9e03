// TYPE shows one text file line by line, optionally pausing after each
// screenful; the space bar stops it.
#pragma once

#include <string_view>

namespace korax::files {

void TypeCommand(std::string_view argument);

}  // namespace korax::files
