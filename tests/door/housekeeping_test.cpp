// The status line, time charged in whole minutes, the output stall with its
// indicator and overflow, screen save and restore, and leaving.
#include <gtest/gtest.h>

#include "door/door_link.h"
#include "platform/system/end_of_run.h"
#include "startup/settings.h"
#include "support/door_sys.h"
#include "support/fake_fossil.h"
#include "support/fakes.h"
#include "support/temp_tree.h"

namespace korax::door {
namespace {

// Drives a DoorLink that Init has filled from a generated DOOR.SYS, with a fake clock, a recording
// fossil driver and a screen held in memory. The tests move the clock, set the driver's Takes or
// Carrier, or change the link's fields, then call a link operation and compare the local screen
// with driver.Sent, because some messages go to both sides while the status line and stall
// indicator stay local. Where the door would end, ProgramEnded is thrown, so the screen can still
// be inspected afterwards. The fakes must be installed before Init runs.
constexpr std::uint8_t BlackOnGrey = 0x70;
constexpr std::uint8_t LightBlueOnGrey = 0x79;

class HousekeepingTest : public ::testing::Test {
protected:
    HousekeepingTest() {
        platform::Installed().Fossil = &driver;
        platform::Installed().Waiter = &waiter;
        // Entries 4 and 19 supply the node and the minutes, which the status line later shows as 7
        // and 60.
        directory.File("DOOR.SYS", testing::DoorSysText({{4, "7"}, {19, "60"}}));
        EXPECT_TRUE(link.Init("DOOR.SYS"));
    }
    // Settings is global and one test lowers OverflowWait, so the copy taken at construction goes
    // back here; otherwise later tests would inherit that limit.
    ~HousekeepingTest() override { startup::Settings = saved; }

    std::string Row(int row) const { return platform.Screen.RowText(row); }

    // Members are built in this order and destroyed in reverse: the driver needs the platform's
    // clock, the waiter needs both, and inDirectory needs the directory's root.
    testing::TestPlatform platform;
    testing::RecordingFossilDriver driver{&platform.Clock};
    testing::LineWaiter waiter{platform.Clock, driver};
    testing::TempTree directory;
    testing::CurrentDirectoryScope inDirectory{directory.Root()};
    DoorLink link;
    startup::ShellSettingsRecord saved = startup::Settings;
};

TEST_F(HousekeepingTest, TheStatusLineHasItsThreeFieldsAtColumns1_42And70) {
    platform.Screen.GotoXY(5, 6);
    platform.Screen.SetTextAttribute(0x1E);
    link.DrawStatusLine();
    const std::string row = Row(25);
    EXPECT_EQ(row.substr(0, 17), "User:  Ann Caller");
    // String offsets count from 0 and screen columns from 1, so offset 41 is column 42 and offset
    // 69 is column 70.
    EXPECT_EQ(row.substr(41, 14), "Time Left:  60");
    EXPECT_EQ(row.substr(69, 8), "Node:  7");
    for (int column = 1; column <= 80; ++column) {
        EXPECT_EQ(platform.Screen.At(column, 25).Attribute, BlackOnGrey) << column;
    }
    EXPECT_EQ(platform.Screen.CursorColumn(), 5);
    EXPECT_EQ(platform.Screen.CursorRow(), 6);
    EXPECT_EQ(platform.Screen.TextAttribute(), 0x07);  // light grey on black, whatever it was
    // The window must end at row 24, so that ordinary text scrolls above the status line without
    // moving it.
    EXPECT_EQ(platform.Screen.CurrentWindow(), (platform::Window{1, 1, 80, 24}));
    EXPECT_EQ(driver.Sent, "");
}

TEST_F(HousekeepingTest, ALongNameIsOverwrittenByTheTimeField) {
    link.CallerName = std::string(40, 'N');
    link.DrawStatusLine();
    // The label takes 7 columns, so 34 of the 40 letters fit before column 42; the time field
    // covers the other 6.
    EXPECT_EQ(Row(25).substr(0, 41), "User:  " + std::string(34, 'N'));
    EXPECT_EQ(Row(25).substr(41, 12), "Time Left:  ");
}

TEST_F(HousekeepingTest, MinutesAreChargedWholeAndOnlyAfterSixtySeconds) {
    struct Step {
        std::int64_t AdvanceSeconds;
        std::uint16_t MinutesLeft;
    };
    // 59 s: nothing; 60 s: one; 119 s: still one, and the next minute starts
    // there (to the two seconds of the clock's packed form).
    for (const std::vector<Step>& steps : {std::vector<Step>{{59, 60}}, std::vector<Step>{{60, 59}},
                                           std::vector<Step>{{119, 59}, {58, 59}, {2, 58}}}) {
        platform.Clock.Set(2026, 12, 22, 10, 0, 0);
        link.MinutesLeft = 60;
        // The clock has just been set anew, so the minute must be counted from this reading and
        // not from the one Init or the last pass left.
        link.ReferenceTime = util::CurrentDateTime();
        link.DrawStatusLine();
        // In the last sequence 119 s gives 10:01:59, kept as 10:01:58. After 58 s more only 59
        // have passed and nothing is charged; 2 s later it is 61 and the minute goes. Had the
        // reference moved to 10:01:00 instead, the 58 s step would already have charged.
        for (const Step& step : steps) {
            platform.Clock.Advance(step.AdvanceSeconds * 1000);
            EXPECT_FALSE(link.CheckTime());
            EXPECT_EQ(link.MinutesLeft, step.MinutesLeft);
            EXPECT_EQ(Row(25).substr(41, 14), "Time Left:  " + std::to_string(step.MinutesLeft));
        }
    }
}

TEST_F(HousekeepingTest, AChildThatOutlastsTheMinutesLeavesNone) {
    link.MinutesLeft = 2;
    // Three minutes pass with two left; the charge stops at 0 instead of going below it.
    platform.Clock.Advance(180000);
    EXPECT_TRUE(link.CheckTime());
    EXPECT_EQ(link.MinutesLeft, 0);
}

TEST_F(HousekeepingTest, NoMinutesLeftSaysOutOfTimeOnBothSides) {
    link.MinutesLeft = 0;
    // From row 3 the leading line end puts the message on row 4. Locally the cursor then drops two
    // rows, to 6, while the caller gets one line end after the text.
    platform.Screen.GotoXY(1, 3);
    EXPECT_TRUE(link.CheckTime());
    EXPECT_EQ(Row(4).substr(0, 12), "OUT OF TIME!");
    EXPECT_EQ(platform.Screen.At(1, 4).Attribute, 0x0C);
    EXPECT_EQ(platform.Screen.CursorRow(), 6);
    EXPECT_EQ(driver.Sent, "\x1b[1;31;40m\n\rOUT OF TIME!\n\r");
    driver.Sent.clear();
    // Without ANSI the caller gets the same text but no colour sequence in front.
    link.AnsiEnabled = false;
    EXPECT_TRUE(link.CheckTime());  // said again, even without a charge
    EXPECT_EQ(driver.Sent, "\n\rOUT OF TIME!\n\r");
}

TEST_F(HousekeepingTest, NoMinutesEndsTheDoorAtTheFirstOutput) {
    link.MinutesLeft = 0;
    EXPECT_THROW(link.Write("C:\\>"), platform::ProgramEnded);
    const std::string screen = platform.Screen.Dump();
    EXPECT_NE(screen.find("OUT OF TIME!"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Exiting KORAX. . ."), std::string::npos) << screen;
}

TEST_F(HousekeepingTest, AStallShowsObfAndItsEndPutsEverythingBack) {
    platform.Screen.GotoXY(12, 8);
    platform.Screen.SetTextAttribute(0x9E);  // blinking yellow on blue
    link.DrawStatusLine();
    // DrawStatusLine leaves the attribute at 0x07, so it is set again; the cursor needs no such
    // repeat because drawing keeps its position.
    platform.Screen.SetTextAttribute(0x9E);
    link.OutputStalled();
    EXPECT_EQ(Row(25).substr(59, 3), "OBF");
    for (int column = 60; column <= 62; ++column) {
        EXPECT_EQ(platform.Screen.At(column, 25).Attribute, LightBlueOnGrey);
    }
    link.OutputResumed();
    EXPECT_EQ(Row(25).substr(59, 3), "   ");
    for (int column = 60; column <= 62; ++column) {
        EXPECT_EQ(platform.Screen.At(column, 25).Attribute, BlackOnGrey);
    }
    EXPECT_EQ(platform.Screen.CurrentWindow(), (platform::Window{1, 1, 80, 24}));
    EXPECT_EQ(platform.Screen.CursorColumn(), 12);
    EXPECT_EQ(platform.Screen.CursorRow(), 8);
    EXPECT_EQ(platform.Screen.TextAttribute(), 0x9E);
    EXPECT_EQ(driver.Sent, "");  // nothing of this goes to the caller
}

TEST_F(HousekeepingTest, AShortStallGoesThroughTheStallOperations) {
    // The driver accepts 2 bytes, refuses twice, then has room for the rest: "he" goes out, the
    // door stalls, and "llo" follows with nothing lost or repeated.
    driver.Takes = {2, 0, 0, 100};
    platform.Screen.GotoXY(1, 2);
    link.Write("hello");
    EXPECT_EQ(driver.Sent, "hello");
    EXPECT_EQ(Row(2).substr(0, 5), "hello");
    EXPECT_EQ(Row(25).substr(59, 3), "   ");
}

TEST_F(HousekeepingTest, AStallOfOverflowWaitChargedMinutesEndsTheDoor) {
    // One minute charged during the stall is enough to end the door, which is why MinutesLeft
    // falls only from 60 to 59.
    startup::Settings.OverflowWait = 1;
    driver.Takes = std::deque<std::size_t>(2000, 0);  // the caller reads nothing
    platform.Screen.GotoXY(1, 5);
    EXPECT_THROW(link.Write("listing"), platform::ProgramEnded);
    const std::string screen = platform.Screen.Dump();
    EXPECT_NE(screen.find("OUTPUT BUFFER OVERFLOW!"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Exiting KORAX. . ."), std::string::npos) << screen;
    EXPECT_EQ(link.MinutesLeft, 59);
    // The overflow and exit messages reach the local screen only, since the line never took a
    // byte.
    EXPECT_EQ(driver.Sent, "");
    EXPECT_EQ(driver.Count(0x1D), 1);
}

TEST_F(HousekeepingTest, ACallLostDuringAStallEndsTheDoorWithoutOverflow) {
    driver.Takes = std::deque<std::size_t>(50, 0);
    // Dropped after Init, so the door has already seen a carrier and can treat this as a lost call
    // before the overflow limit matters.
    driver.Carrier = false;
    platform.Screen.GotoXY(1, 5);
    EXPECT_THROW(link.Write("listing"), platform::ProgramEnded);
    const std::string screen = platform.Screen.Dump();
    EXPECT_EQ(screen.find("OUTPUT BUFFER OVERFLOW!"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Exiting KORAX. . ."), std::string::npos) << screen;
    EXPECT_EQ(platform.Screen.At(1, 25).Character, ' ');
}

TEST_F(HousekeepingTest, RestoreScreenPutsBackWhatSaveScreenTook) {
    for (const bool direct : {true, false}) {
        platform.Screen.SetWindow(1, 1, 80, 24);
        platform.Screen.ClearWindow();
        platform.Screen.WriteText("the screen before");
        link.DrawStatusLine();
        platform.Screen.GotoXY(7, 9);
        link.SaveScreen();
        EXPECT_EQ(platform.Screen.CursorColumn(), 7);

        // A full copy of the screen, taken after SaveScreen, to compare cell by cell after the
        // restore.
        platform::CellScreen before = platform.Screen;
        // The window is opened to 25 rows so that the simulated child can wipe the status line
        // too.
        platform.Screen.SetWindow(1, 1, 80, 25);
        platform.Screen.ClearWindow();
        platform.Screen.GotoXY(1, 25);
        platform.Screen.WriteText("child's row 25");
        platform.Screen.SetWindow(1, 1, 80, 24);

        platform::Installed().Video.DirectVideo = direct;
        link.RestoreScreen();
        EXPECT_EQ(platform.Screen.RowText(1).substr(0, 17), "the screen before");
        EXPECT_EQ(platform.Screen.CursorColumn(), 7);
        EXPECT_EQ(platform.Screen.CursorRow(), 9);
        // Direct video brings back the whole screen, row 25 included; without it the last row
        // keeps what the child wrote.
        if (direct) {
            EXPECT_EQ(platform.Screen, before);
        } else {
            EXPECT_EQ(platform.Screen.RowText(25).substr(0, 14), "child's row 25");
        }
    }
}

TEST_F(HousekeepingTest, LeaveSaysGoodbyeReleasesTheLineAndEndsTheProgram) {
    link.DrawStatusLine();
    platform.Screen.GotoXY(1, 10);
    // Drops the calls Init made, so the counts below belong to Leave alone.
    driver.Calls.clear();
    EXPECT_THROW(link.Leave(), platform::ProgramEnded);
    EXPECT_EQ(Row(11).substr(0, 18), "Exiting KORAX. . .");
    EXPECT_EQ(platform.Screen.At(1, 11).Attribute, 0x0C);
    EXPECT_EQ(Row(25), std::string(80, ' '));
    EXPECT_EQ(platform.Screen.At(1, 25).Attribute, 0x0C);  // the status line went black
    EXPECT_EQ(driver.Sent, "\x1b[1;31;40m\n\rExiting KORAX. . .\n\r");
    EXPECT_EQ(driver.Count(0x1D), 1);
    EXPECT_EQ(driver.Count(0x06), 0);  // DTR stays up for the board
    EXPECT_FALSE(link.IsRemote());
}

}  // namespace
}  // namespace korax::door
