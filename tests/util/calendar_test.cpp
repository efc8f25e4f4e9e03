// Elapsed seconds between packed DOS date-times, and the calendar functions.
#include "util/calendar.h"

#include <gtest/gtest.h>

namespace korax::util {
namespace {

struct SecondsCase {
    DateTime Earlier;
    DateTime Later;
    std::int32_t Seconds;
};

TEST(SecondsBetweenTest, CountsAcrossDaysMonthsAndYears) {
    const SecondsCase cases[] = {
        {{1997, 12, 31, 23, 59, 58}, {1998, 1, 1, 0, 0, 0}, 2},
        {{1999, 3, 1, 23, 59, 58}, {1999, 3, 2, 0, 0, 2}, 4},
        {{2000, 2, 28, 12, 0, 0}, {2000, 3, 1, 12, 0, 0}, 2 * 86400},
        {{1999, 2, 28, 12, 0, 0}, {1999, 3, 1, 12, 0, 0}, 86400},
        {{1999, 6, 1, 0, 0, 0}, {2001, 6, 1, 0, 0, 0}, 731 * 86400},
        {{2026, 5, 4, 10, 0, 0}, {2026, 5, 4, 9, 0, 0}, -3600},
        // A Later day of the year before Earlier's is read as the next year.
        {{1997, 3, 10, 0, 0, 0}, {1997, 3, 9, 0, 0, 0}, 364 * 86400},
        {{2026, 1, 1, 0, 0, 0}, {2026, 1, 1, 0, 1, 0}, 60},
        // Packed 2078 reads as 1950, which lies "after" 2077 by this rule.
        {{2077, 12, 31, 23, 59, 58}, {2078, 1, 1, 0, 0, 0}, 2},
        // Ninety-eight years do not fit: the count wraps as a 32-bit number.
        {{1980, 1, 1, 0, 0, 0}, {2077, 12, 31, 23, 59, 58}, -1202279298},
    };
    for (const SecondsCase& c : cases) {
        EXPECT_EQ(SecondsBetween(PackDateTime(c.Earlier), PackDateTime(c.Later)), c.Seconds)
            << c.Earlier.Year << "-" << c.Earlier.Month << "-" << c.Earlier.Day << " to "
            << c.Later.Year << "-" << c.Later.Month << "-" << c.Later.Day;
    }
}

TEST(UnpackDateTimeTest, SplitsTheFieldsAndReadsLateYearsAs1950s) {
    EXPECT_EQ(UnpackDateTime(PackDateTime({1998, 7, 15, 13, 45, 58})),
              (DateTime{1998, 7, 15, 13, 45, 58}));
    // Year field 97 is 2077, 98 (2078) reads as 1950, 127 (2107) as 1979.
    EXPECT_EQ(UnpackDateTime(97u << 25 | 1u << 21 | 1u << 16).Year, 2077);
    EXPECT_EQ(UnpackDateTime(98u << 25 | 1u << 21 | 1u << 16).Year, 1950);
    EXPECT_EQ(UnpackDateTime(127u << 25 | 12u << 21 | 31u << 16).Year, 1979);
    // Seconds are stored in two-second units.
    EXPECT_EQ(UnpackDateTime(PackDateTime({2026, 1, 1, 0, 0, 59})).Sec, 58);
}

TEST(DaysInMonthTest, GregorianMonthsAndNothingElse) {
    const struct {
        std::uint16_t Month;
        std::uint16_t Year;
        int Days;
    } cases[] = {
        {1, 2001, 31},  {2, 2001, 28}, {2, 2024, 29}, {2, 2000, 29}, {2, 1900, 28},
        {3, 1999, 31},  {4, 1999, 30}, {6, 1999, 30}, {9, 1999, 30}, {11, 1999, 30},
        {12, 1999, 31}, {0, 1999, 0},  {13, 1999, 0}, {15, 2000, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DaysInMonth(c.Month, c.Year), c.Days) << c.Month << "/" << c.Year;
    }
}

TEST(DayOfYearTest, CountsFromFirstJanuary) {
    EXPECT_EQ(DayOfYear(1, 1, 1999), 1);
    EXPECT_EQ(DayOfYear(3, 1, 1999), 60);
    EXPECT_EQ(DayOfYear(3, 1, 2000), 61);
    EXPECT_EQ(DayOfYear(12, 31, 2000), 366);
}

}  // namespace
}  // namespace korax::util
