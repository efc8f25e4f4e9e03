// Dates and times: the unpacked form, the DOS packed form, and the
// elapsed-time arithmetic behind the caller's time accounting.
//
// The packed form holds the date in its high word (year - 1980 in bits 15-9,
// month in 8-5, day in 4-0) and the time in its low word (hour in 15-11,
// minute in 10-5, seconds / 2 in 4-0).
#pragma once

#include <cstdint>

namespace korax::util {

struct DateTime {
    std::uint16_t Year = 1980;
    std::uint16_t Month = 1;
    std::uint16_t Day = 1;
    std::uint16_t Hour = 0;
    std::uint16_t Min = 0;
    std::uint16_t Sec = 0;
    bool operator==(const DateTime&) const = default;
};

using PackedDateTime = std::uint32_t;

PackedDateTime PackDateTime(const DateTime& value);
// Packed years 2078 to 2107 read as 1950 to 1979.
DateTime UnpackDateTime(PackedDateTime value);
bool IsLeapYear(std::uint16_t year);
std::uint8_t DaysInMonth(std::uint16_t month, std::uint16_t year);
std::uint16_t DayOfYear(std::uint16_t month, std::uint16_t day, std::uint16_t year);
std::int32_t SecondsOfDay(std::uint16_t hour, std::uint16_t minute, std::uint16_t second);
// Seconds from Earlier to Later. A Later day of the year before Earlier's is
// read as lying in the following year.
std::int32_t SecondsBetween(PackedDateTime earlier, PackedDateTime later);

// The current date and time from the installed clock.
DateTime CurrentDateTime();

}  // namespace korax::util
