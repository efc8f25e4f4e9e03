// The cell screen: teletype rules, wrapping and scrolling inside the window,
// clearing, the 4000-byte image, the BIOS cell write, equality and dump, and
// a block written in one call against the same bytes one at a time.
#include "platform/console/local_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include "support/screens.h"

namespace korax::platform {
namespace {

using testing::MainWindowScreen;
using testing::Put;

struct TeletypeCase {
    const char* Name;
    void (*Prepare)(CellScreen& screen);
    std::string Input;
    void (*Expect)(CellScreen& screen);  // given a fresh main-window screen
};

void StatusRow(CellScreen& screen) {
    Put(screen, 1, 25, "status", 0x70);
}

// "line N\r\n" for N from first to last.
std::string NumberedLines(int first, int last) {
    std::string text;
    for (int line = first; line <= last; ++line) {
        text += "line " + std::to_string(line) + "\r\n";
    }
    return text;
}

// "line N" for N from first to last on the rows from the top down, as those
// lines stand once they have scrolled up to the top.
void PutNumberedLines(CellScreen& screen, int first, int last) {
    for (int line = first; line <= last; ++line) {
        Put(screen, 1, line - first + 1, "line " + std::to_string(line));
    }
}

const TeletypeCase TeletypeCases[] = {
    {"CarriageReturnGoesToColumnOne", [](CellScreen& s) { s.GotoXY(5, 3); }, "ab\r",
     [](CellScreen& s) {
         Put(s, 5, 3, "ab");
         s.GotoXY(1, 3);
     }},
    {"LineFeedKeepsTheColumn", [](CellScreen& s) { s.GotoXY(5, 3); }, "ab\n",
     [](CellScreen& s) {
         Put(s, 5, 3, "ab");
         s.GotoXY(7, 4);
     }},
    {"BackspaceMovesLeftWithoutErasing", [](CellScreen&) {}, "abc\b\bX",
     [](CellScreen& s) {
         Put(s, 1, 1, "aXc");
         s.GotoXY(3, 1);
     }},
    {"BackspaceStopsAtColumnOne", [](CellScreen&) {}, "\b\bX",
     [](CellScreen& s) {
         Put(s, 1, 1, "X");
         s.GotoXY(2, 1);
     }},
    {"BellDrawsNothing", [](CellScreen& s) { s.GotoXY(4, 2); }, "\a",
     [](CellScreen& s) { s.GotoXY(4, 2); }},
    {"WrapsAtColumnEighty", [](CellScreen& s) { s.GotoXY(79, 1); }, "abc",
     [](CellScreen& s) {
         Put(s, 79, 1, "ab");
         Put(s, 1, 2, "c");
         s.GotoXY(2, 2);
     }},
    {"FullRowLeavesTheCursorOnTheNextRow", [](CellScreen&) {}, std::string(80, 'x'),
     [](CellScreen& s) {
         Put(s, 1, 1, std::string(80, 'x'));
         s.GotoXY(1, 2);
     }},
    {"LineFeedOnTheLastRowScrollsOnlyTheWindow",
     [](CellScreen& s) {
         Put(s, 1, 1, "top");
         Put(s, 1, 2, "second");
         Put(s, 1, 24, "bottom");
         StatusRow(s);
         s.SetTextAttribute(0x1E);
         s.GotoXY(10, 24);
     },
     "\n",
     [](CellScreen& s) {
         Put(s, 1, 1, "second");
         Put(s, 1, 23, "bottom");
         Put(s, 1, 24, std::string(80, ' '), 0x1E);
         StatusRow(s);
         s.GotoXY(10, 24);
     }},
    {"WritingTheLastCellScrolls",
     [](CellScreen& s) {
         Put(s, 1, 1, "top");
         s.GotoXY(80, 24);
     },
     "Z",
     [](CellScreen& s) {
         Put(s, 80, 23, "Z");
         s.GotoXY(1, 24);
     }},
    {"SmallWindowWrapsAndScrollsInsideItself",
     [](CellScreen& s) {
         Put(s, 1, 5, std::string(80, '.'));
         Put(s, 1, 6, std::string(80, '.'));
         s.SetWindow(11, 5, 20, 6);
     },
     "0123456789abcdefghijKLM",
     [](CellScreen& s) {
         Put(s, 1, 5, std::string(10, '.') + "abcdefghij" + std::string(60, '.'));
         Put(s, 1, 6, std::string(10, '.') + "KLM       " + std::string(60, '.'));
         s.SetWindow(11, 5, 20, 6);
         s.GotoXY(4, 2);
     }},
    // Scrolling hands row slots round; these cases scroll past every slot
    // and look at the screen row by row as an unscrolled screen states it.
    {"ManyScrollsKeepTheRowsInOrder", [](CellScreen& s) { StatusRow(s); }, NumberedLines(1, 30),
     [](CellScreen& s) {
         PutNumberedLines(s, 8, 30);
         StatusRow(s);
         s.GotoXY(1, 24);
     }},
    {"WholeScreenWindowScrollsTheLastRowToo",
     [](CellScreen& s) {
         StatusRow(s);
         s.SetWindow(1, 1, 80, 25);
     },
     NumberedLines(1, 27) + "end",
     [](CellScreen& s) {
         PutNumberedLines(s, 4, 27);
         Put(s, 1, 25, "end");
         s.SetWindow(1, 1, 80, 25);
         s.GotoXY(4, 25);
     }},
    {"WindowOfSomeRowsScrollsOnlyThem",
     [](CellScreen& s) {
         Put(s, 1, 4, "above");
         Put(s, 1, 8, "below");
         StatusRow(s);
         s.SetWindow(1, 5, 80, 7);
     },
     NumberedLines(1, 5) + "x",
     [](CellScreen& s) {
         Put(s, 1, 4, "above");
         Put(s, 1, 5, "line 4");
         Put(s, 1, 6, "line 5");
         Put(s, 1, 7, "x");
         Put(s, 1, 8, "below");
         StatusRow(s);
         s.SetWindow(1, 5, 80, 7);
         s.GotoXY(2, 3);
     }},
    {"ClearingAfterScrollsBlanksTheWindowAndGoesHome",
     [](CellScreen& s) {
         StatusRow(s);
         s.WriteText(NumberedLines(1, 40));
         s.SetTextAttribute(0x1F);
         s.ClearWindow();
     },
     "top",
     [](CellScreen& s) {
         for (int row = 1; row <= 24; ++row) {
             Put(s, 1, row, std::string(80, ' '), 0x1F);
         }
         Put(s, 1, 1, "top", 0x1F);
         StatusRow(s);
         s.GotoXY(4, 1);
     }},
};

class TeletypeTest : public ::testing::TestWithParam<TeletypeCase> {};

TEST_P(TeletypeTest, GivesTheExpectedScreen) {
    const TeletypeCase& c = GetParam();
    CellScreen actual = MainWindowScreen();
    c.Prepare(actual);
    actual.WriteText(c.Input);
    CellScreen expected = MainWindowScreen();
    c.Expect(expected);
    EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TeletypeTest, ::testing::ValuesIn(TeletypeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(CellScreenTest, BellIsCountedForTheView) {
    CellScreen screen;
    screen.WriteText("\a\a");
    EXPECT_EQ(screen.BellCount(), 2u);
}

TEST(CellScreenTest, GotoOutsideTheWindowIsIgnored) {
    CellScreen screen = MainWindowScreen();
    screen.GotoXY(7, 8);
    const std::pair<int, int> outside[] = {{0, 1}, {1, 0}, {81, 1}, {1, 25}};
    for (const auto& [column, row] : outside) {
        screen.GotoXY(column, row);
        EXPECT_EQ(screen.CursorColumn(), 7);
        EXPECT_EQ(screen.CursorRow(), 8);
    }
}

TEST(CellScreenTest, ClearWindowUsesTheAttributeAndSparesTheRest) {
    CellScreen screen = MainWindowScreen();
    Put(screen, 1, 1, "text");
    StatusRow(screen);
    screen.SetTextAttribute(0x1E);
    screen.GotoXY(9, 9);
    screen.ClearWindow();

    CellScreen expected = MainWindowScreen();
    for (int row = 1; row <= 24; ++row) {
        Put(expected, 1, row, std::string(80, ' '), 0x1E);
    }
    StatusRow(expected);
    EXPECT_EQ(screen, expected);
}

TEST(CellScreenTest, ClearToEndOfLineStartsAtTheCursor) {
    CellScreen screen = MainWindowScreen();
    Put(screen, 1, 3, std::string(80, 'x'));
    Put(screen, 1, 4, "next");
    screen.SetTextAttribute(0x4F);
    screen.GotoXY(5, 3);
    screen.ClearToEndOfLine();

    CellScreen expected = MainWindowScreen();
    Put(expected, 1, 3, "xxxx");
    Put(expected, 5, 3, std::string(76, ' '), 0x4F);
    Put(expected, 1, 4, "next");
    expected.GotoXY(5, 3);
    EXPECT_EQ(screen, expected);
}

TEST(CellScreenTest, ScreenImageIsCharacterThenAttributeRowByRow) {
    CellScreen screen;
    Put(screen, 1, 1, "A", 0x1E);
    Put(screen, 2, 1, "B", 0x2F);
    Put(screen, 1, 2, "C", 0x30);
    Put(screen, 80, 25, "\xDB", 0x8C);
    ScreenImage image{};
    screen.ReadScreen(image);
    EXPECT_EQ(image[0], 'A');
    EXPECT_EQ(image[1], 0x1E);
    EXPECT_EQ(image[2], 'B');
    EXPECT_EQ(image[3], 0x2F);
    EXPECT_EQ(image[160], 'C');
    EXPECT_EQ(image[161], 0x30);
    EXPECT_EQ(image[3998], 0xDB);
    EXPECT_EQ(image[3999], 0x8C);
    EXPECT_EQ(image[4], ' ');
    EXPECT_EQ(image[5], 0x07);
}

TEST(CellScreenTest, ScreenImageRoundTripsAndKeepsTheCursor) {
    CellScreen original;
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            original.BiosWriteCell(column, row, static_cast<std::uint8_t>(row * 7 + column),
                                   static_cast<std::uint8_t>(row * 3 + column * 5));
        }
    }
    ScreenImage image{};
    original.ReadScreen(image);

    CellScreen restored;
    restored.GotoXY(12, 13);
    restored.ClearChangeMarks();
    restored.WriteScreen(image);
    EXPECT_EQ(restored.CursorColumn(), 12);
    EXPECT_EQ(restored.CursorRow(), 13);
    restored.GotoXY(1, 1);
    EXPECT_EQ(restored, original);
    for (int row = 1; row <= ScreenRows; ++row) {
        EXPECT_TRUE(restored.RowChanged(row)) << "row " << row;
    }
}

TEST(CellScreenTest, ScreenImageAfterScrollsIsTheVisibleScreen) {
    // Scrolled past every row slot, the image still reads row by row from
    // the top, and an image written back shows as it reads.
    CellScreen scrolled = MainWindowScreen();
    StatusRow(scrolled);
    scrolled.WriteText(NumberedLines(1, 37));
    CellScreen expected = MainWindowScreen();
    PutNumberedLines(expected, 15, 37);
    StatusRow(expected);
    ScreenImage image{};
    scrolled.ReadScreen(image);
    ScreenImage expectedImage{};
    expected.ReadScreen(expectedImage);
    EXPECT_EQ(image, expectedImage);

    CellScreen other = MainWindowScreen();
    other.WriteText(NumberedLines(100, 111));
    other.WriteScreen(image);
    other.GotoXY(1, 24);
    expected.GotoXY(1, 24);
    EXPECT_EQ(other, expected);
    // The written image scrolls on like any screen.
    other.WriteText("more\n");
    CellScreen scrolledOn = MainWindowScreen();
    PutNumberedLines(scrolledOn, 16, 37);
    Put(scrolledOn, 1, 23, "more");
    StatusRow(scrolledOn);
    scrolledOn.GotoXY(5, 24);
    EXPECT_EQ(other, scrolledOn);
}

TEST(CellScreenTest, ScrollMarksTheWindowsRowsChanged) {
    CellScreen screen = MainWindowScreen();
    screen.SetWindow(1, 5, 80, 9);
    screen.GotoXY(1, 5);
    screen.ClearChangeMarks();
    screen.WriteText("\n");
    for (int row = 1; row <= ScreenRows; ++row) {
        EXPECT_EQ(screen.RowChanged(row), row >= 5 && row <= 9) << "row " << row;
    }
}

TEST(CellScreenTest, BiosWriteCellLeavesCursorWindowAndAttribute) {
    CellScreen screen = MainWindowScreen();
    screen.GotoXY(3, 4);
    screen.SetTextAttribute(0x1E);
    screen.BiosWriteCell(80, 25, 'S', 0x70);
    // Off-screen cells are ignored.
    screen.BiosWriteCell(0, 1, 'X', 0x70);
    screen.BiosWriteCell(81, 1, 'X', 0x70);
    screen.BiosWriteCell(1, 26, 'X', 0x70);

    EXPECT_EQ(screen.At(80, 25), (Cell{'S', 0x70}));
    EXPECT_EQ(screen.CursorColumn(), 3);
    EXPECT_EQ(screen.CursorRow(), 4);
    EXPECT_EQ(screen.TextAttribute(), 0x1E);
    EXPECT_EQ(screen.CurrentWindow(), (Window{1, 1, 80, 24}));
    CellScreen expected = MainWindowScreen();
    Put(expected, 80, 25, "S", 0x70);
    expected.GotoXY(3, 4);
    EXPECT_EQ(screen, expected);
}

TEST(CellScreenTest, EqualityLooksAtCellsAttributesAndCursor) {
    CellScreen a;
    CellScreen b;
    EXPECT_EQ(a, b);
    b.GotoXY(2, 1);
    EXPECT_FALSE(a == b);
    b.GotoXY(1, 1);
    Put(b, 40, 12, " ", 0x17);
    EXPECT_FALSE(a == b);
}

TEST(CellScreenTest, DumpShowsRowsBetweenBarsAndTheCursor) {
    CellScreen screen;
    screen.WriteText("Hi\x01\xB0\r\nthere");
    const std::string dump = screen.Dump();
    EXPECT_NE(dump.find(" 1|Hi.." + std::string(76, ' ') + "|\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find(" 2|there"), std::string::npos) << dump;
    EXPECT_NE(dump.find("25|" + std::string(80, ' ') + "|\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("cursor at column 6, row 2"), std::string::npos) << dump;
}

// A fixed pseudo-random generator, so every run checks the same texts.
class Lcg {
  public:
    int Next(int bound) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((state_ >> 33) % static_cast<std::uint64_t>(bound));
    }

  private:
    std::uint64_t state_ = 0x43454C4CULL;
};

// Text as a listing writes it: lines of glyphs, some as long as the window
// is wide or one longer, now and then a backspace, a bell or another low
// byte, each line ended by CR LF, LF CR, LF or CR alone, or not at all.
// Some texts have fewer line feeds than the window has rows, many have more.
std::string GeneratedText(Lcg& random, int width) {
    const int lengths[] = {0, 1, 5, width - 1, width, width + 1, 2 * width, 76, 80, 81, 250};
    static constexpr const char* Ends[] = {"\r\n", "\r\n", "\n\r", "\n", "\r", ""};
    std::string text;
    const int lines = random.Next(3) == 0 ? random.Next(6) : random.Next(90);
    for (int line = 0; line < lines; ++line) {
        const int length = lengths[random.Next(static_cast<int>(std::size(lengths)))];
        for (int i = 0; i < length; ++i) {
            switch (random.Next(30)) {
                case 0:
                    text += '\b';
                    break;
                case 1:
                    text += '\a';
                    break;
                case 2:
                    text += static_cast<char>(random.Next(32));
                    break;
                default:
                    text += static_cast<char>(32 + random.Next(224));
                    break;
            }
        }
        text += Ends[random.Next(static_cast<int>(std::size(Ends)))];
    }
    return text;
}

// Every cell different: the row's letter in the attribute of its column, so
// a cell that should have scrolled away, or one that should not, shows.
void FillRecognisably(CellScreen& screen) {
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            screen.BiosWriteCell(column, row, static_cast<std::uint8_t>('A' + row - 1),
                                 static_cast<std::uint8_t>(column));
        }
    }
}

// A block written in one call may leave out what scrolls away unseen; the
// screen, the bells and the change marks must come out as when the same
// bytes are written one at a time.
TEST(CellScreenTest, BlockWritesLikeOneCharacterAtATime) {
    const Window windows[] = {
        {1, 1, 80, 25},   // the whole screen
        {1, 1, 80, 24},   // the door's window above the status row
        {30, 8, 45, 13},  // narrow: scrolls by moving cells
        {5, 20, 60, 20},  // a single row
    };
    Lcg random;
    for (const Window& window : windows) {
        const int width = window.Right - window.Left + 1;
        const int height = window.Bottom - window.Top + 1;
        const std::pair<int, int> cursors[] = {
            {1, height}, {width / 2, height}, {width, height}, {1, 1}, {3, std::max(1, height - 1)},
        };
        for (const auto& [column, row] : cursors) {
            for (int sample = 0; sample < 150; ++sample) {
                const std::string text = GeneratedText(random, width);
                SCOPED_TRACE(::testing::Message()
                             << "window " << window.Left << "," << window.Top << "-" << window.Right
                             << "," << window.Bottom << ", cursor " << column << "," << row
                             << ", sample " << sample);
                CellScreen start;
                FillRecognisably(start);
                start.SetWindow(window.Left, window.Top, window.Right, window.Bottom);
                start.SetTextAttribute(0xCE);
                start.GotoXY(column, row);
                start.ClearChangeMarks();

                CellScreen whole = start;
                whole.WriteText(text);
                CellScreen oneByOne = start;
                for (const char character : text) {
                    oneByOne.WriteChar(static_cast<std::uint8_t>(character));
                }
                ASSERT_EQ(whole, oneByOne);
                ASSERT_EQ(whole.BellCount(), oneByOne.BellCount());
                for (int screenRow = 1; screenRow <= ScreenRows; ++screenRow) {
                    ASSERT_EQ(whole.RowChanged(screenRow), oneByOne.RowChanged(screenRow))
                        << "row " << screenRow;
                }
            }
        }
    }
}

}  // namespace
}  // namespace korax::platform
