/*
 * Converts dates between separate fields and the packed 32-bit DOS form, and does the calendar
 * arithmetic on them. SecondsBetween unpacks both values and builds on the day-of-year, leap-year
 * and seconds-of-day helpers. Nothing is kept between calls; only CurrentDateTime reads anything
 * from outside, the system clock.
 */
#include "util/calendar.h"

#include "platform/system/services.h"

namespace korax::util {

// Fields are masked, not checked, and odd seconds lose one. 14 March 1995, 12:34:56 gives the date
// 15 * 512 + 3 * 32 + 14 = 7790 and the time 12 * 2048 + 34 * 32 + 28 = 25692.
PackedDateTime PackDateTime(const DateTime& value) {
    const std::uint32_t date = (static_cast<std::uint32_t>(value.Year - 1980) & 0x7F) << 9 |
                               (value.Month & 0x0F) << 5 | (value.Day & 0x1F);
    const std::uint32_t time = (value.Hour & 0x1F) << 11 | (value.Min & 0x3F) << 5 |
                               ((value.Sec / 2) & 0x1F);
    return date << 16 | time;
}

DateTime UnpackDateTime(PackedDateTime value) {
    const std::uint32_t date = value >> 16;
    const std::uint32_t time = value & 0xFFFF;
    DateTime result;
    result.Year = static_cast<std::uint16_t>(1980 + (date >> 9));
    result.Month = static_cast<std::uint16_t>((date >> 5) & 0x0F);
    result.Day = static_cast<std::uint16_t>(date & 0x1F);
    result.Hour = static_cast<std::uint16_t>(time >> 11);
    result.Min = static_cast<std::uint16_t>((time >> 5) & 0x3F);
    result.Sec = static_cast<std::uint16_t>(2 * (time & 0x1F));
    // Year fields 98 to 127 stand for 1950 to 1979: 1979 is packed as 127, read as 2107 and
    // brought back by 128.
    if (result.Year >= 2078) {
        result.Year = static_cast<std::uint16_t>(result.Year - 128);
    }
    return result;
}

bool IsLeapYear(std::uint16_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

std::uint8_t DaysInMonth(std::uint16_t month, std::uint16_t year) {
    static constexpr std::uint8_t Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Keeps the table index in range; callers get 0 days for a month that does not exist.
    if (month < 1 || month > 12) {
        return 0;
    }
    if (month == 2 && IsLeapYear(year)) {
        return 29;
    }
    return Days[month - 1];
}

std::uint16_t DayOfYear(std::uint16_t month, std::uint16_t day, std::uint16_t year) {
    std::uint16_t result = day;
    // Adds the full months before this one: 1 March 2000 is 31 + 29 + 1 = 61.
    for (std::uint16_t m = 1; m < month && m <= 12; ++m) {
        result = static_cast<std::uint16_t>(result + DaysInMonth(m, year));
    }
    return result;
}

std::int32_t SecondsOfDay(std::uint16_t hour, std::uint16_t minute, std::uint16_t second) {
    return static_cast<std::int32_t>(hour) * 3600 + static_cast<std::int32_t>(minute) * 60 +
           second;
}

std::int32_t SecondsBetween(PackedDateTime earlier, PackedDateTime later) {
    const DateTime a = UnpackDateTime(earlier);
    const DateTime b = UnpackDateTime(later);
    const std::int32_t dayA = DayOfYear(a.Month, a.Day, a.Year);
    const std::int32_t dayB = DayOfYear(b.Month, b.Day, b.Year);
    std::int32_t days = 0;
    // Counts only whole years strictly between the two dates.
    for (std::int32_t year = a.Year + 1; year < b.Year; ++year) {
        days += IsLeapYear(static_cast<std::uint16_t>(year)) ? 366 : 365;
    }
    if (dayB < dayA || a.Year < b.Year) {
        // The rest of the first year plus the days into the last: 30 December 1999 to 2 January
        // 2000 is 365 - 364 + 2 = 3.
        days += (IsLeapYear(a.Year) ? 366 : 365) - dayA + dayB;
    } else {
        days += dayB - dayA;
    }
    // The count is a 32-bit number: a span too long for it (a date set a
    // century away) wraps instead of overflowing.
    const std::int64_t seconds = static_cast<std::int64_t>(days) * 86400 +
                                 SecondsOfDay(b.Hour, b.Min, b.Sec) - SecondsOfDay(a.Hour, a.Min, a.Sec);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds));
}

DateTime CurrentDateTime() {
    const platform::ClockReading now = platform::SystemTime().Now();
    return DateTime{now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second};
}

}  // namespace korax::util
