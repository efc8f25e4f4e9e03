// The local ANSI emulation against whole expected screens, the sequence
// builders and parameter readers, and the colour operations of the link.
#include <gtest/gtest.h>

#include <string>

#include "door/ansi_sequences.h"
#include "door/door_link.h"
#include "support/local_door.h"
#include "support/screens.h"

namespace korax::door {
namespace {

using platform::CellScreen;
using testing::MainWindowScreen;
using testing::Put;

// Prepare works on the screen that receives the input, but Expect starts from a fresh one.
// Whatever Prepare drew and the input should leave alone must be drawn again by Expect, as
// StatusRow is in the first case.
struct EmulationCase {
    const char* Name;
    void (*Prepare)(CellScreen& screen);
    std::string Input;
    void (*Expect)(CellScreen& screen);  // given a fresh main-window screen
};

void At(CellScreen& s, int column, int row) {
    s.GotoXY(column, row);
}
void StatusRow(CellScreen& s) {
    Put(s, 1, 25, "status", 0x70);
}
// As Prepare it keeps the fresh screen; as Expect it says that the result is an empty window with
// the cursor at home.
void Nothing(CellScreen&) {}

// Horizontal moves count cells across row ends: three forward from column 79 of row 3 pass column
// 80 and columns 1 and 2 of row 4. A move whose target lies outside columns 1 to 80 or rows 1 to
// 24 is not made at all, rather than stopped at the edge. Cases about colour print an X
// afterwards, so that the attribute shows in a cell.
const EmulationCase EmulationCases[] = {
    {"ClearScreenClearsTheWindowAndHomes",
     [](CellScreen& s) {
         Put(s, 1, 1, "old text");
         Put(s, 1, 24, "more");
         // Row 25 lies outside the main window, so clearing must leave it as it is.
         StatusRow(s);
         At(s, 5, 5);
     },
     "\x1b[2J", StatusRow},
    {"ClearScreenIgnoresItsParameters", [](CellScreen& s) { Put(s, 1, 3, "old"); }, "\x1b[1J",
     Nothing},
    {"PositionRowThenColumn", Nothing, "\x1b[5;10H", [](CellScreen& s) { At(s, 10, 5); }},
    {"PositionWithoutParametersHomes", [](CellScreen& s) { At(s, 5, 5); }, "\x1b[H", Nothing},
    {"LowerFHomesToo", [](CellScreen& s) { At(s, 5, 5); }, "\x1b[f", Nothing},
    {"PositionWithoutRow", Nothing, "\x1b[;5H", [](CellScreen& s) { At(s, 5, 1); }},
    {"PositionWithoutColumn", Nothing, "\x1b[5H", [](CellScreen& s) { At(s, 1, 5); }},
    {"PositionWithEmptyColumnStays", [](CellScreen& s) { At(s, 7, 7); }, "\x1b[5;H",
     [](CellScreen& s) { At(s, 7, 7); }},
    {"PositionOnTheStatusRowStays", [](CellScreen& s) { At(s, 7, 7); }, "\x1b[25;1H",
     [](CellScreen& s) { At(s, 7, 7); }},
    {"PositionBeyondColumnEightyStays", [](CellScreen& s) { At(s, 7, 7); }, "\x1b[1;81H",
     [](CellScreen& s) { At(s, 7, 7); }},
    {"ForwardFromColumnEightyWraps", [](CellScreen& s) { At(s, 80, 3); }, "\x1b[C",
     [](CellScreen& s) { At(s, 1, 4); }},
    {"BackFromColumnOneWraps", [](CellScreen& s) { At(s, 1, 4); }, "\x1b[D",
     [](CellScreen& s) { At(s, 80, 3); }},
    {"ThreeForwardFromColumn79", [](CellScreen& s) { At(s, 79, 3); }, "\x1b[3C",
     [](CellScreen& s) { At(s, 2, 4); }},
    {"ThreeBackFromColumnTwo", [](CellScreen& s) { At(s, 2, 4); }, "\x1b[3D",
     [](CellScreen& s) { At(s, 79, 3); }},
    {"BackBeforeTheFirstCellStays", [](CellScreen& s) { At(s, 2, 1); }, "\x1b[2D",
     [](CellScreen& s) { At(s, 2, 1); }},
    {"ForwardPastTheWindowStays", [](CellScreen& s) { At(s, 80, 24); }, "\x1b[C",
     [](CellScreen& s) { At(s, 80, 24); }},
    {"UpOnRowOneStays", [](CellScreen& s) { At(s, 6, 1); }, "\x1b[A",
     [](CellScreen& s) { At(s, 6, 1); }},
    {"DownOnRow24Stays", [](CellScreen& s) { At(s, 6, 24); }, "\x1b[B",
     [](CellScreen& s) { At(s, 6, 24); }},
    {"UpAndDownByN", [](CellScreen& s) { At(s, 6, 10); }, "\x1b[3A\x1b[10B",
     [](CellScreen& s) { At(s, 6, 17); }},
    {"BrightYellowOnBlue", Nothing, "\x1b[1;33;44mX",
     [](CellScreen& s) {
         // The 1 sets the bright bit 0x08, 33 gives colour 6 and 44 gives background 1, which
         // together make 0x1E.
         Put(s, 1, 1, "X", 0x1E);
         At(s, 2, 1);
     }},
    {"ResetIsLightGreyOnBlack", [](CellScreen& s) { s.SetTextAttribute(0x1E); }, "\x1b[0mX",
     [](CellScreen& s) {
         Put(s, 1, 1, "X", 0x07);
         At(s, 2, 1);
     }},
    {"ColourKeepsTheBrightBit", [](CellScreen& s) { s.SetTextAttribute(0x0E); }, "\x1b[31mX",
     [](CellScreen& s) {
         // A colour number replaces only the low three bits: 0x0E keeps its 0x08, red is 4, and
         // the result is 0x0C.
         Put(s, 1, 1, "X", 0x0C);
         At(s, 2, 1);
     }},
    {"EmptyRenditionChangesNothing", [](CellScreen& s) { s.SetTextAttribute(0x1E); }, "\x1b[mX",
     [](CellScreen& s) {
         // No parameters at all is not the same as a 0 here: the attribute stays 0x1E and is not
         // reset.
         Put(s, 1, 1, "X", 0x1E);
         At(s, 2, 1);
     }},
    {"BlinkSetsBitSeven", Nothing, "\x1b[5;31;47mX",
     [](CellScreen& s) {
         // Blink is 0x80, background 7 is 0x70 and red is 4, which add up to 0xF4.
         Put(s, 1, 1, "X", 0xF4);
         At(s, 2, 1);
     }},
    {"UnknownFinalShowsAsText", [](CellScreen& s) { At(s, 3, 2); }, "\x1b[6n",
     [](CellScreen& s) {
         // Only ESC and the bracket are swallowed. The parameters and the unknown final letter
         // take columns 3 and 4, which leaves the cursor in column 5.
         Put(s, 3, 2, "6n");
         At(s, 5, 2);
     }},
    {"UnterminatedSequenceShowsItsParameters", Nothing, "ab\x1b[12;3",
     [](CellScreen& s) {
         // The input ends before a final letter comes, so the parameters collected so far are
         // shown as text after "ab".
         Put(s, 1, 1, "ab12;3");
         At(s, 7, 1);
     }},
    {"LoneEscapeAtTheEndIsDropped", Nothing, "ab\x1b",
     [](CellScreen& s) {
         Put(s, 1, 1, "ab");
         At(s, 3, 1);
     }},
    {"CharacterAfterEscapeIsTakenUnseen", Nothing, "\x1b\x1b[2J",
     [](CellScreen& s) {
         // The second ESC is consumed as the character after the first and starts no sequence of
         // its own, so the remaining three characters are plain text.
         Put(s, 1, 1, "[2J");
         At(s, 4, 1);
     }},
    {"SaveMoveRestore", [](CellScreen& s) { At(s, 5, 6); }, "\x1b[s\x1b[10;20H\x1b[u",
     [](CellScreen& s) { At(s, 5, 6); }},
    {"ClearToEndOfLineWithTheCurrentAttribute",
     [](CellScreen& s) {
         Put(s, 1, 3, "abcdefgh");
         Put(s, 1, 4, "next");
         At(s, 4, 3);
     },
     "\x1b[1;44m\x1b[K",
     [](CellScreen& s) {
         Put(s, 1, 3, "abc");
         // From column 4 to column 80 there are 77 cells. They take the new attribute 0x1F, which
         // is bright, background 1 and the foreground 7 of the fresh screen, while the cursor and
         // the next row stay unchanged.
         Put(s, 4, 3, std::string(77, ' '), 0x1F);
         Put(s, 1, 4, "next");
         At(s, 4, 3);
     }},
    {"TextAroundSequences", Nothing, "one\x1b[2;3Htwo\x1b[1;32m!\x1b[0m",
     [](CellScreen& s) {
         Put(s, 1, 1, "one");
         Put(s, 3, 2, "two");
         // "two" starts in column 3 and ends in column 5, so the mark lands in column 6. The reset
         // after it draws nothing.
         Put(s, 6, 2, "!", 0x0A);
         At(s, 7, 2);
     }},
    {"HugeCountMovesNowhere", [](CellScreen& s) { At(s, 9, 9); },
     "\x1b[" + std::string(40, '9') + "C\x1b[" + std::string(40, '9') + "A",
     [](CellScreen& s) { At(s, 9, 9); }},
    {"HugePositionMovesNowhere", [](CellScreen& s) { At(s, 9, 9); },
     "\x1b[" + std::string(3000, '7') + ";" + std::string(3000, '1') + "H",
     [](CellScreen& s) { At(s, 9, 9); }},
    {"ThousandsOfSemicolonsReset", [](CellScreen& s) { s.SetTextAttribute(0x1E); },
     "\x1b[" + std::string(5000, ';') + "mX",
     [](CellScreen& s) {
         // Each empty item before a semicolon counts as 0, so the text is one long run of resets
         // and 0x1E becomes 0x07.
         Put(s, 1, 1, "X", 0x07);
         At(s, 2, 1);
     }},
    {"UnknownRenditionsAreIgnored", Nothing, "\x1b[4;7;38;2;196;300mX",
     [](CellScreen& s) {
         // None of the numbers has an effect, and 38 does not start a longer colour form. The 300
         // must not be cut to a byte, where it would turn into 44 and give a blue background.
         Put(s, 1, 1, "X", 0x07);
         At(s, 2, 1);
     }},
    {"NulAndFFAreGlyphs", Nothing, std::string("\0\xFF", 2),
     [](CellScreen& s) {
         // The length is given because a NUL would otherwise end the string before its first
         // character.
         Put(s, 1, 1, std::string("\0\xFF", 2));
         At(s, 3, 1);
     }},
};

class EmulationTest : public ::testing::TestWithParam<EmulationCase> {};

// Both screens start alike: one goes through Prepare and the emulation, the other only through
// Expect.
TEST_P(EmulationTest, GivesTheExpectedScreen) {
    const EmulationCase& c = GetParam();
    CellScreen actual = MainWindowScreen();
    c.Prepare(actual);
    CursorPosition saved;
    EmulateAnsi(actual, saved, c.Input);
    CellScreen expected = MainWindowScreen();
    c.Expect(expected);
    EXPECT_EQ(actual, expected);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, EmulationTest, ::testing::ValuesIn(EmulationCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The saved position lives with the caller of EmulateAnsi, not inside it. That is why a restore in
// a later text still finds column 20, row 10, although the first text went home after saving.
TEST(EmulationTest, SavedCursorOutlivesOneText) {
    CellScreen screen = MainWindowScreen();
    CursorPosition saved;
    EmulateAnsi(screen, saved, "\x1b[10;20H\x1b[s\x1b[H");
    EXPECT_EQ(saved.Column, 20);
    EXPECT_EQ(saved.Row, 10);
    EmulateAnsi(screen, saved, "\x1b[u");
    EXPECT_EQ(screen.CursorColumn(), 20);
    EXPECT_EQ(screen.CursorRow(), 10);
}

struct ColourCase {
    std::uint8_t Foreground;
    std::uint8_t Background;
    const char* Sequence;
};

// ANSI numbers colours with the red and blue bits swapped, so background 1 becomes 44 and
// background 3 becomes 46. A foreground with bit 3 set adds 1; one with bit 4 or bit 7 set adds 5.
// If it has none of these, a leading 0 clears what was set before. For example, 31 is 16 + 8 + 7
// and gives 5;1;37.
TEST(ColourSequenceTest, BuildsForegroundThenBackground) {
    const ColourCase cases[] = {
        {7, 0, "\x1b[0;37;40m"},      {14, 1, "\x1b[1;33;44m"},   {20, 0, "\x1b[5;31;40m"},
        {0, 7, "\x1b[0;30;47m"},      {15, 4, "\x1b[1;37;41m"},   {31, 6, "\x1b[5;1;37;43m"},
        {0x8E, 0, "\x1b[5;1;33;40m"}, {0x84, 2, "\x1b[5;31;42m"}, {6, 3, "\x1b[0;33;46m"},
    };
    for (const ColourCase& c : cases) {
        // The casts make a failure print numbers; a std::uint8_t would be printed as a character.
        EXPECT_EQ(ColourSequence(c.Foreground, c.Background), c.Sequence)
            << int(c.Foreground) << " on " << int(c.Background);
    }
}

// The row comes first, unlike in GotoXY, which takes the column first. The last case shows that
// values outside the screen are written as they are.
TEST(CursorPositionSequenceTest, RowThenColumnInDecimal) {
    EXPECT_EQ(CursorPositionSequence(5, 10), "\x1b[5;10H");
    EXPECT_EQ(CursorPositionSequence(1, 1), "\x1b[1;1H");
    EXPECT_EQ(CursorPositionSequence(24, 80), "\x1b[24;80H");
    EXPECT_EQ(CursorPositionSequence(255, 0), "\x1b[255;0H");
}

// Foreground carries the bright bit 0x08 and the blink bit 0x80 along with the colour; Background
// is the bare colour number.
struct SgrCase {
    const char* Parameters;
    std::uint8_t Attribute;
    std::uint8_t Foreground;
    std::uint8_t Background;
};

// A 0 drops the bright bit of the current attribute but not one set earlier in the same
// parameters: "0" on 0x1E gives 0x07, while "1;0" gives 0x0F. Numbers too large for a byte are
// ignored, so 256 must not wrap round to 0 and act as a reset.
TEST(ParseSgrTest, ReadsAgainstTheCurrentAttribute) {
    const SgrCase cases[] = {
        {"", 0x1E, 0x0E, 1},   // nothing changes
        {"0", 0x1E, 0x07, 0},  // reset
        {"1;33;44", 0x07, 0x0E, 1},
        {"31", 0x0E, 0x0C, 0},  // the bright bit stays
        {"32", 0x9E, 0x8A, 1},  // the blink bit stays
        {"5", 0x07, 0x87, 0},
        {"1;0", 0x1E, 0x0F, 0},  // bright set before the reset stays
        {"5;0", 0x1E, 0x87, 0},
        {";", 0x1E, 0x07, 0},   // an empty item before ';' is 0
        {"1;", 0x07, 0x0F, 0},  // an empty last item is skipped
        {"47;30", 0x07, 0x00, 7},
        {"99;256;4", 0x1E, 0x0E, 1},
        {"99999999999999999999", 0x1E, 0x0E, 1},
    };
    for (const SgrCase& c : cases) {
        // No case expects 0xAA, so an output that the parser left unwritten would show, even for
        // empty parameters.
        std::uint8_t foreground = 0xAA;
        std::uint8_t background = 0xAA;
        ParseSgr(c.Parameters, c.Attribute, foreground, background);
        EXPECT_EQ(foreground, c.Foreground) << '"' << c.Parameters << '"';
        EXPECT_EQ(background, c.Background) << '"' << c.Parameters << '"';
    }
}

struct PairCase {
    const char* Parameters;
    long First;
    long Second;
};

// What a missing number becomes depends on its place. It is 1 before a semicolon or when there is
// no second item, but 0 after a semicolon or when the whole text is empty. So "5;" gives 5 and 0,
// and column 0 matches the emulation case where an empty column moves nothing.
TEST(ParseNumberPairTest, ReadsFirstAndSecond) {
    const PairCase cases[] = {
        {"5;10", 5, 10}, {"5", 5, 1},        {"", 0, 1},    {";5", 1, 5},    {"5;", 5, 0},
        {";", 1, 0},     {"5;10;20", 5, 10}, {";;7", 1, 0}, {"12a;3", 0, 3}, {"7;8x", 7, 8},
    };
    for (const PairCase& c : cases) {
        long first = -1;
        long second = -1;
        ParseNumberPair(c.Parameters, first, second);
        EXPECT_EQ(first, c.First) << '"' << c.Parameters << '"';
        EXPECT_EQ(second, c.Second) << '"' << c.Parameters << '"';
    }
}

class LinkOutputTest : public ::testing::Test {
  protected:
    testing::LocalDoor door;
    // This refers into door, so door must be declared before it: members are initialised in the
    // order of their declaration.
    CellScreen& screen = door.Platform.Screen;
};

// The sequence comes in a second Write and still clears what the first one drew, while the status
// row survives.
TEST_F(LinkOutputTest, WriteDrawsThroughTheEmulationInTheMainWindow) {
    door.Link.Write("old");
    door.Link.Write("\x1b[2J");
    EXPECT_EQ(testing::RowText(screen, 1), "");
    EXPECT_EQ(screen.CursorColumn(), 1);
    EXPECT_EQ(screen.CursorRow(), 1);
    EXPECT_EQ(screen.RowText(25).substr(0, 18), "User:  Test Caller");
}

TEST_F(LinkOutputTest, WriteLineEndsTheLocalLine) {
    door.Link.Write("ab");
    door.Link.WriteLine("cd");
    door.Link.Write("e");
    EXPECT_EQ(testing::RowText(screen, 1), "abcd");
    EXPECT_EQ(testing::RowText(screen, 2), "e");
}

TEST_F(LinkOutputTest, LinesWrittenTogetherLookAsWrittenOneByOne) {
    // Plain lines, lines longer than a row, and lines whose sequences are
    // whole, cut off or a lone ESC at the end, which WriteLine drops with
    // its line.
    const std::vector<std::vector<std::string>> texts = {
        {"one", "", std::string(170, 'x'), "two"},
        {"\x1b[1;31mred", "still red\x1b[0m", "\x1b[s", "moved\x1b[u back"},
        {"\x1b[2J", "ends in ESC\x1b", "next", "cut \x1b[12", "after"},
    };
    for (const std::vector<std::string>& lines : texts) {
        // The saved cursor belongs to the link and not to the screen, so both are kept. Otherwise
        // a restore in the second run could use a position saved in the first.
        const CellScreen before = screen;
        const CursorPosition savedBefore = door.Link.SavedCursor;
        for (const std::string& line : lines) {
            door.Link.WriteLine(line);
        }
        const CellScreen oneByOne = screen;
        // Both runs must start from the same state. The next text then goes on from where this one
        // ended.
        screen = before;
        door.Link.SavedCursor = savedBefore;
        std::string together;
        for (const std::string& line : lines) {
            together += line;
            // WriteLine ends each line by itself, so the joined text needs the same line end after
            // every line, the last one included.
            together += door::DoorLink::LineEnd;
        }
        door.Link.WriteLines(together);
        EXPECT_TRUE(screen == oneByOne) << lines.front() << "\n"
                                        << screen.Dump() << oneByOne.Dump();
        // The attribute is compared on its own, since it affects later text even when all cells
        // agree.
        EXPECT_EQ(screen.TextAttribute(), oneByOne.TextAttribute()) << lines.front();
    }
}

TEST_F(LinkOutputTest, ColourOperationsSetTheLocalAttribute) {
    door.Link.SetColour(14, 1);
    EXPECT_EQ(screen.TextAttribute(), 0x1E);
    // A foreground of 20 is blink (16) plus red (4). Blink becomes 0x80 and background 1 stays,
    // which gives 0x94.
    door.Link.SetForeground(20);
    EXPECT_EQ(screen.TextAttribute(), 0x94);
    door.Link.SetForeground(0x8B);
    EXPECT_EQ(screen.TextAttribute(), 0x9B);
    // Only the background bits change: 0x9B loses 0x10, gains 0x70 and keeps blink and foreground,
    // which gives 0xFB.
    door.Link.SetBackground(7);
    EXPECT_EQ(screen.TextAttribute(), 0xFB);
    door.Link.SetColour(7, 0);
    EXPECT_EQ(screen.TextAttribute(), 0x07);
}

TEST_F(LinkOutputTest, WithoutAnsiColourOperationsChangeNothing) {
    // Without ANSI the colours are not applied on the local screen either, so it keeps the
    // attribute it had.
    door.Link.AnsiEnabled = false;
    screen.SetTextAttribute(0x07);
    door.Link.SetColour(14, 1);
    door.Link.SetForeground(12);
    door.Link.SetBackground(3);
    EXPECT_EQ(screen.TextAttribute(), 0x07);
}

}  // namespace
}  // namespace korax::door
