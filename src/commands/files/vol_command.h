// VOL shows the volume label of a drive.
#pragma once

#include <string_view>

namespace korax::files {

void VolCommand(std::string_view argument);

}  // namespace korax::files
