// DATE and TIME show the host's date and time in words, or set them after
// validation and the careful-mode question.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace korax::info {

struct DateSetting {
    std::uint16_t Year = 0;  // four digits
    std::uint16_t Month = 0;
    std::uint16_t Day = 0;
};

struct TimeSetting {
    std::uint16_t Hour = 0;
    std::uint16_t Minute = 0;
    std::uint16_t Second = 0;
};

// The argument readers: month/day/year with a two-digit year (80 and below
// in the 2000s), and hours:minutes:seconds. None for anything that fails a
// rule ("Invalid parameter format").
std::optional<DateSetting> ReadDateArgument(std::string_view argument);
std::optional<TimeSetting> ReadTimeArgument(std::string_view argument);

void DateCommand(std::string_view argument);
void TimeCommand(std::string_view argument);

}  // namespace korax::info
