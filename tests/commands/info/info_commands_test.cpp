// HELP, VER and CLS: their texts, colours and rows on the local screen.
#include "commands/info/info_commands.h"

#include <gtest/gtest.h>

#include "shell/shell.h"
#include "support/local_door.h"
#include "support/screens.h"
#include "util/windows.h"

namespace korax::info {
namespace {

using platform::CellScreen;
using testing::Put;

// Screen colours are attribute bytes with the background in the high four bits and the foreground
// in the low four, so 0x0E is bright yellow on black.
constexpr std::uint8_t Yellow = 0x0E;
constexpr std::uint8_t Cyan = 0x03;
constexpr std::uint8_t White = 0x0F;

constexpr const char* VerDescription =
    "Display KORAX version and copyright information and environment information";

// Each test runs a command against a fresh local door and compares the whole screen with one built
// by hand. A stray character or a wrong row therefore fails the test as surely as a missing text.
class InfoCommandsTest : public ::testing::Test {
protected:
    // The status row is taken from the door's own screen, so a case draws only the main window.
    // Tests call this after the command has run.
    CellScreen Expected() const { return testing::ScreenWithStatusRowOf(door.Platform.Screen); }
    const CellScreen& Actual() const { return door.Platform.Screen; }
    // Back to an empty light grey main window between cases.
    void Reset() {
        // The colour goes back first, so the window is not cleared under one left by the previous
        // case.
        door.Platform.Screen.SetTextAttribute(0x07);
        door.Platform.Screen.ClearWindow();
    }

    // The version block from a given row on: empty line, banner, copyright,
    // empty line, the DOS line.
    static void PutVersionBlock(CellScreen& s, int row, const std::string& dosLine) {
        Put(s, 1, row + 1, "KORAX v1.2 -- command shell door for Palisade", Yellow);
        Put(s, 1, row + 2, "Copyright (C) 2026 The KORAX authors", Yellow);
        Put(s, 1, row + 4, dosLine, Yellow);
    }

    // With row 2 the name stands on row 3, the description on row 5, and the cursor ends on row 6.
    static void PutCommandHelp(CellScreen& s, int row, const char* name, const char* description) {
        Put(s, 1, row + 1, name, White);
        Put(s, 1, row + 3, description, Cyan);
        s.GotoXY(1, row + 4);
    }

    static void PutFullHelp(CellScreen& s) {
        PutVersionBlock(s, 1, "Running under DOS v5.0");
        // The sentence changes colour midway, so it is put in pieces. The first has 50 characters,
        // which puts " CMD /? " at column 51, and its 8 characters put the rest at column 59.
        Put(s, 1, 7, "Following is a list of valid KORAX commands.  Type", Cyan);
        Put(s, 51, 7, " CMD /? ", White);
        Put(s, 59, 7, "for help on a", Cyan);
        Put(s, 1, 8, "specific command.", Cyan);
        // Every word is padded to 8 columns, nine words to a full row. The padding after the last
        // word is expected too, because it is written in white like the words.
        Put(s, 1, 10, "CD      CHDIR   MD      MKDIR   RD      RMDIR   DIRD    DIR     DEL     ",
            White);
        Put(s, 1, 11, "ERASE   COPY    MOVE    CLS     EXIT    REN     RENAME  DATE    TIME    ",
            White);
        Put(s, 1, 12, "VOL     HELP    VER     EXT     SEND    TYPE    IFL     ZIP     UNZIP   ",
            White);
        Put(s, 1, 13, "?       ", White);
        s.GotoXY(1, 14);
    }

    testing::LocalDoor door;
};

TEST_F(InfoCommandsTest, VerInLocalModeEndsAfterTheDosLine) {
    VerCommand("");
    CellScreen expected = Expected();
    PutVersionBlock(expected, 1, "Running under DOS v5.0");
    expected.GotoXY(1, 6);
    EXPECT_EQ(Actual(), expected);
}

// Only "/?" asks for help; a bare question mark is an ordinary argument.
TEST_F(InfoCommandsTest, VerWithAQuestionMarkButNoSlashDoesItsWork) {
    VerCommand("?");
    CellScreen expected = Expected();
    PutVersionBlock(expected, 1, "Running under DOS v5.0");
    expected.GotoXY(1, 6);
    EXPECT_EQ(Actual(), expected);
}

TEST_F(InfoCommandsTest, VerNamesTheWindowsVersionWhenWindowsRuns) {
    const struct {
        util::WindowsInfoRecord Info;
        const char* Line;
    } cases[] = {
        {{true, 3, 10}, "Running under DOS v5.0, Windows v3.10"},
        {{true, 2, -1}, "Running under DOS v5.0, Windows v2.-1"},
    };
    for (const auto& c : cases) {
        Reset();
        // The command reads this global when it runs, so it is set before the call. The second
        // case shows that a minor version of -1 is printed as it is.
        util::WindowsInfo = c.Info;
        VerCommand("");
        CellScreen expected = Expected();
        PutVersionBlock(expected, 1, c.Line);
        expected.GotoXY(1, 6);
        EXPECT_EQ(Actual(), expected) << c.Line;
    }
}

TEST_F(InfoCommandsTest, SlashQuestionMarkAnywhereShowsOnlyTheHelp) {
    const struct {
        const char* Line;
        const char* Name;
        const char* Description;
    } cases[] = {
        {"VER /?", "VER", VerDescription},        {"ver x/?y", "VER", VerDescription},
        {"HELP VER", "VER", VerDescription},      {"CLS /?", "CLS", "Clear the screen."},
        {"help cls", "CLS", "Clear the screen."},
    };
    for (const auto& c : cases) {
        Reset();
        // A line already on the screen proves that the help is added below it and clears nothing.
        door.Link.WriteLine("before");
        shell::ExecuteLine(c.Line);
        CellScreen expected = Expected();
        Put(expected, 1, 1, "before");
        PutCommandHelp(expected, 2, c.Name, c.Description);
        EXPECT_EQ(Actual(), expected) << c.Line;
    }
}

TEST_F(InfoCommandsTest, HelpShowsTheVersionBlockAndFourRowsOfWords) {
    // A word that is no command falls back to the full list, just as HELP alone gives it.
    for (const char* line : {"HELP", "HELP /?", "?", "help nonsense"}) {
        Reset();
        shell::ExecuteLine(line);
        CellScreen expected = Expected();
        PutFullHelp(expected);
        EXPECT_EQ(Actual(), expected) << line;
    }
}

TEST_F(InfoCommandsTest, ClsClearsTheMainWindowOnly) {
    for (const bool ansi : {true, false}) {
        Reset();
        door.Link.AnsiEnabled = ansi;
        door.Link.WriteLine("some text");
        // The unfinished line leaves the cursor away from column 1, so the comparison also shows
        // that CLS brings it home, with ANSI on or off.
        door.Link.Write("more");
        ClsCommand("?");
        EXPECT_EQ(Actual(), Expected()) << "ANSI " << ansi;
    }
}

}  // namespace
}  // namespace korax::info
