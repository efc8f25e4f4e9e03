// DATE and TIME: the argument readers' rules as one table each, the shown
// forms on a fake clock, the careful-mode texts, and setting the clock only
// where it is allowed.
#include "commands/info/date_time_commands.h"

#include "commands/files/command_fixture.h"

namespace korax::testing {
namespace {

using info::DateCommand;
using info::TimeCommand;
using Lines = std::vector<std::string>;

TEST(ReadDateArgument, FollowsTheRules) {
    struct Case {
        const char* Argument;
        // Refused cases give only this 0, and the language sets the month and day they leave out
        // to 0 too.
        int Year;  // 0: refused
        int Month;
        int Day;
    };
    for (const Case& c : {
             // Years up to 80 belong to 2000 and those from 81 to 1900, so 80 gives 2080 and 81
             // gives 1981. The value counts, not the number of digits: 0003 is accepted as 2003,
             // while 1995 is refused. Blanks may lead a number but not follow the last one. The
             // twenty nines do not fit in 64 bits and must be refused, not wrapped round to some
             // valid year.
             Case{"12/25/95", 1995, 12, 25},
             Case{"1/5/00", 2000, 1, 5},
             Case{"2/29/96", 1996, 2, 29},
             Case{"2/29/00", 2000, 2, 29},
             Case{"1/1/80", 2080, 1, 1},
             Case{"1/1/81", 1981, 1, 1},
             Case{" 5/ 6/ 7", 2007, 5, 6},
             Case{"01/02/0003", 2003, 1, 2},
             Case{"2/29/97", 0},
             Case{"4/31/95", 0},
             Case{"12/25/1995", 0},
             Case{"123/1/95", 0},
             Case{"0/1/95", 0},
             Case{"13/1/95", 0},
             Case{"1/32/95", 0},
             Case{"1/0/95", 0},
             Case{"12-25-95", 0},
             Case{"12/25/", 0},
             Case{"12/25/9X", 0},
             Case{"12/25", 0},
             Case{"/1/95", 0},
             Case{"1//95", 0},
             Case{"1/1/ ", 0},
             Case{"1/1/95 ", 0},
             Case{"+1/1/95", 0},
             Case{"1/1/99999999999999999999", 0},
         }) {
        const std::optional<info::DateSetting> date = info::ReadDateArgument(c.Argument);
        // The loop moves on here because a refused argument leaves no date to look into.
        if (c.Year == 0) {
            EXPECT_FALSE(date) << c.Argument;
            continue;
        }
        // An ASSERT, not an EXPECT, as the lines below read through the optional, which must not
        // be empty. A failure here ends the whole table.
        ASSERT_TRUE(date) << c.Argument;
        EXPECT_EQ(date->Year, c.Year) << c.Argument;
        EXPECT_EQ(date->Month, c.Month) << c.Argument;
        EXPECT_EQ(date->Day, c.Day) << c.Argument;
    }
}

TEST(ReadTimeArgument, FollowsTheRules) {
    struct Case {
        const char* Argument;
        // Time needs a flag of its own, since 0:0:0 is a valid time and no field can stand for
        // "refused".
        bool Valid;
        int Hour = 0;
        int Minute = 0;
        int Second = 0;
    };
    for (const Case& c : {
             // Here a third digit is refused even when the value would fit, as in 12:000:00,
             // unlike the 0003 that a date takes for its year. All three parts have to be there,
             // so 13:05 is refused.
             Case{"13:05:00", true, 13, 5, 0},
             Case{"9:5:0", true, 9, 5, 0},
             Case{"0:0:0", true, 0, 0, 0},
             Case{"23:59:59", true, 23, 59, 59},
             Case{" 1: 2: 3", true, 1, 2, 3},
             Case{"13:05", false},
             Case{"24:00:00", false},
             Case{"12:60:00", false},
             Case{"12:00:60", false},
             Case{"123:00:00", false},
             Case{"12:000:00", false},
             Case{"12.00.00", false},
             Case{"1a:00:00", false},
             Case{"12:00:", false},
             Case{":00:00", false},
             Case{"", false},
         }) {
        const std::optional<info::TimeSetting> time = info::ReadTimeArgument(c.Argument);
        // Once this holds, `time` has a value exactly in the valid cases, so the `if` below can
        // ask it instead of c.Valid.
        ASSERT_EQ(time.has_value(), c.Valid) << c.Argument;
        if (time) {
            EXPECT_EQ(time->Hour, c.Hour) << c.Argument;
            EXPECT_EQ(time->Minute, c.Minute) << c.Argument;
            EXPECT_EQ(time->Second, c.Second) << c.Argument;
        }
    }
}

class DateTimeTest : public FileCommandTest {
  protected:
    // Moves the fake clock; the caller's minutes are counted from there.
    void SetClock(int year, int month, int day, int hour, int minute, int second) {
        platform.Clock.Set(year, month, day, hour, minute, second);
        // This has to follow the Set, so that the reference is the new time. Taken before it, the
        // jump between the two clock settings would count as time the caller had used.
        door::Link().ReferenceTime = util::CurrentDateTime();
    }
};

TEST_F(DateTimeTest, ShowsTheDateInWords) {
    SetClock(1995, 6, 5, 10, 0, 0);
    EXPECT_EQ(ShownAfter(DateCommand, ""), Lines{"Monday, 5 June 1995"});
    EXPECT_EQ(AttributeAt(1, 1), 0x0A);
    SetClock(2026, 12, 22, 0, 0, 0);
    EXPECT_EQ(ShownAfter(DateCommand, ""), Lines{"Tuesday, 22 December 2026"});
}

TEST_F(DateTimeTest, ShowsTheTimeOnTwelveHours) {
    struct Case {
        int Hour, Minute, Second;
        const char* Shown;
    };
    // Hour 0 is shown as 12 AM and hour 12 as 12 PM, and 13 becomes 1. The hour has no leading
    // zero, while minutes and seconds keep two digits: 9, 5, 7 gives 9:05:07.
    for (const Case& c : {Case{9, 5, 7, "9:05:07 AM"}, Case{12, 0, 0, "12:00:00 PM"},
                          Case{0, 30, 0, "12:30:00 AM"}, Case{13, 15, 0, "1:15:00 PM"},
                          Case{0, 0, 30, "12:00:30 AM"}, Case{23, 59, 59, "11:59:59 PM"}}) {
        SetClock(2000, 1, 1, c.Hour, c.Minute, c.Second);
        EXPECT_EQ(ShownAfter(TimeCommand, ""), Lines{c.Shown});
    }
}

TEST_F(DateTimeTest, AMalformedArgumentChangesNothing) {
    // With setting allowed, only the check of the argument can keep the clock as it is.
    platform.Clock.SettingAllowed = true;
    SetClock(2000, 1, 1, 0, 0, 0);
    EXPECT_EQ(ShownAfter(DateCommand, "2/29/97"), Lines{"Invalid parameter format"});
    EXPECT_EQ(AttributeAt(1, 1), 0x0C);
    EXPECT_EQ(ShownAfter(TimeCommand, "13:05"), Lines{"Invalid parameter format"});
    EXPECT_EQ(platform.Clock.Now().Year, 2000);
    EXPECT_EQ(platform.Clock.Now().Hour, 0);
}

TEST_F(DateTimeTest, SetsTheClockWhereAllowed) {
    platform.Clock.SettingAllowed = true;
    SetClock(2026, 12, 22, 10, 11, 12);
    // A setting that succeeds shows nothing at all.
    EXPECT_EQ(ShownAfter(DateCommand, "12/25/95"), Lines{});
    platform::ClockReading now = platform.Clock.Now();
    EXPECT_EQ(now.Year, 1995);
    EXPECT_EQ(now.Month, 12);
    EXPECT_EQ(now.Day, 25);
    // DATE replaces the day only; the time of day runs on from where it was. TIME below does the
    // reverse and leaves the 25th in place.
    EXPECT_EQ(now.Hour, 10);
    EXPECT_EQ(ShownAfter(TimeCommand, "13:05:00"), Lines{});
    now = platform.Clock.Now();
    EXPECT_EQ(now.Day, 25);
    EXPECT_EQ(now.Hour, 13);
    EXPECT_EQ(now.Minute, 5);
    // The jump is not charged to the caller.
    EXPECT_FALSE(door::Link().CheckTime());
    // From 10:11:12 to 13:05:00 is nearly 174 minutes, more than the 60 the caller has, so a jump
    // that was charged would have used them up.
    EXPECT_EQ(door::Link().MinutesLeft, 60);
}

TEST_F(DateTimeTest, ARefusedSettingIsAccessDeniedAfterTheQuestion) {
    SetClock(2026, 12, 22, 10, 11, 12);
    startup::Settings.CarefulMode = true;
    // One answer for each of the two commands. This test does not turn SettingAllowed on, so the
    // refusal comes from the clock and only after the Yes.
    platform.Keyboard.Type("yy");
    // The question repeats the value as it was understood, not as it was typed: 1/5/00 becomes
    // 01/05/2000, and 9:5:0 below becomes 09:05:00.
    EXPECT_EQ(ShownAfter(DateCommand, "1/5/00"),
              (Lines{"Confirm command:  DATE 01/05/2000  (Yes/No) [Yes] Yes", "Access denied"}));
    EXPECT_EQ(AttributeAt(1, 2), 0x0C);
    EXPECT_EQ(ShownAfter(TimeCommand, "9:5:0"),
              (Lines{"Confirm command:  TIME 09:05:00  (Yes/No) [Yes] Yes", "Access denied"}));
    EXPECT_EQ(platform.Clock.Now().Year, 2026);
    EXPECT_EQ(platform.Clock.Now().Hour, 10);
}

TEST_F(DateTimeTest, DeclinedInCarefulModeChangesNothing) {
    // Setting is allowed here, so the unchanged clock at the end is due to the two N answers
    // alone.
    platform.Clock.SettingAllowed = true;
    SetClock(2026, 12, 22, 10, 11, 12);
    startup::Settings.CarefulMode = true;
    platform.Keyboard.Type("nn");
    EXPECT_EQ(ShownAfter(DateCommand, "12/25/95"),
              (Lines{"Confirm command:  DATE 12/25/1995  (Yes/No) [Yes] No", "User abort"}));
    EXPECT_EQ(ShownAfter(TimeCommand, "13:05:00"),
              (Lines{"Confirm command:  TIME 13:05:00  (Yes/No) [Yes] No", "User abort"}));
    EXPECT_EQ(platform.Clock.Now().Year, 2026);
    EXPECT_EQ(platform.Clock.Now().Hour, 10);
}

TEST_F(DateTimeTest, Help) {
    EXPECT_EQ(ShownAfter(DateCommand, "/?"),
              (Lines{"", "DATE [mm/dd/yy]", "",
                     "Sets system date to mm/dd/yy.  If you omit the date, DATE displays today's",
                     "date."}));
    // Row 4 has "mm/dd/yy" in columns 21 to 28. Column 21 tests the highlighted form, column 29
    // the full stop right after it.
    EXPECT_EQ(AttributeAt(21, 4), 0x0F);
    EXPECT_EQ(AttributeAt(29, 4), 0x03);
    // The help switch wins over a valid time before it: the help is shown and no setting is tried,
    // which would have ended in "Access denied" here.
    EXPECT_EQ(ShownAfter(TimeCommand, "12:00:00 /?"),
              (Lines{"", "TIME [hh:mm:ss]", "",
                     "Sets system time to hh:mm:ss.  If you omit the time, TIME displays current",
                     "time."}));
}

}  // namespace
}  // namespace korax::testing
