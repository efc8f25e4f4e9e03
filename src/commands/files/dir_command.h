// DIR and DIRD: the entries of a directory that match a mask, in the long
// form (name, extension, size or <DIR>, date, time) or the wide form (five
// names a line), with an optional pause after each screenful, the volume
// line, the "Directory of" line and the totals with the drive's free space.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korax::files {

// Search attribute 63 for DIR (every kind of entry), 16 for DIRD.
void DirCommand(std::string_view argument, std::uint16_t searchAttribute);

// Value in decimal with a comma before every group of three digits from the
// right, padded in front with spaces to Width; longer text is not cut.
// Sizes, totals and free space are 64-bit: files over 2 GiB exist.
std::string FormatNumber(std::int64_t value, std::uint8_t width);

}  // namespace korax::files
