// DIR and DIRD on prepared trees, read back from the local screen.
#include "commands/files/dir_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "commands/files/command_fixture.h"
#include "support/fake_fossil.h"
#include "util/text.h"

namespace korax::testing {
namespace {

using files::DirCommand;
using files::FormatNumber;

// The width is a minimum and cuts nothing off: 12,345,678,901,234 takes 18 characters although 13
// were asked for. The sign counts towards the width, so -1 in 32 columns gets 30 blanks. INT64_MIN
// is there because its magnitude does not fit in an int64_t, so simply negating it would overflow.
TEST(FormatNumber, GroupsDigitsAndPadsInFront) {
    struct Case {
        std::int64_t Value;
        std::uint8_t Width;
        std::string Text;
    };
    for (const Case& c :
         {Case{0, 13, "            0"}, Case{999, 13, "          999"},
          Case{1000, 13, "        1,000"}, Case{1234567, 0, "1,234,567"},
          Case{123456789, 13, "  123,456,789"}, Case{-1, 32, std::string(30, ' ') + "-1"},
          Case{-1234, 0, "-1,234"}, Case{5368709120, 13, "5,368,709,120"},
          Case{12345678901234, 13, "12,345,678,901,234"},
          Case{INT64_MIN, 0, "-9,223,372,036,854,775,808"}}) {
        EXPECT_EQ(FormatNumber(c.Value, c.Width), c.Text) << c.Value;
    }
}

class DirTest : public FileCommandTest {
  protected:
    // The free-space line: the figure ends in column 32.
    static bool IsFreeLine(const std::string& line) {
        // The amount of free space depends on the machine running the test, so only the form and
        // position of the line are checked. The tests take this line off before they compare a
        // whole listing.
        return std::regex_match(line, std::regex(" *-?[0-9,]+ bytes free")) &&
               line.find(" bytes free") == 32;
    }

    // The order matters. Creating an entry updates the time of the directory that holds it, so SUB
    // is touched after inner.txt exists and the root of C last of all. The times include noon and
    // five past midnight, where a 12-hour clock is easily wrong, and the sizes 999 and 1,234 lie
    // on either side of the first comma.
    void Prepare() {
        tree.File("c/readme.txt", std::string(1234, 'r'));
        tree.Touch("c/readme.txt", 1994, 3, 5, 14, 7);
        tree.File("c/noon.txt");
        tree.Touch("c/noon.txt", 1980, 6, 15, 12, 0);
        tree.File("c/nine", std::string(999, 'n'));
        tree.Touch("c/nine", 2026, 12, 22, 9, 30);
        tree.File("c/.hidden", std::string(1000, 'h'));
        mkfifo(tree.Path("c/pipe").c_str(), 0600);
        tree.File("c/sub/inner.txt", "0123456789");
        tree.Touch("c/sub/inner.txt", 2020, 2, 29, 23, 59);
        tree.Touch("c/sub", 2001, 1, 2, 0, 5);
        tree.Touch("c", 1999, 7, 4, 20, 15);
        Map("", "KORAX");
    }
};

// The entries come out in name order, without .hidden and the pipe. SUB counts as one of the 4
// files but adds no bytes: 999 + 0 + 1,234 = 2,233. Noon appears as 12:00p, 14:07 as 2:07p and
// 0:05 as 12:05a.
TEST_F(DirTest, ListsTheLongFormWithHeaderAndTotals) {
    Prepare();
    DirCommand("", 63);
    std::vector<std::string> rows = Shown();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_TRUE(IsFreeLine(rows.back())) << rows.back();
    rows.pop_back();
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "",
                        " Volume in drive C is KORAX",
                        " Directory of C:\\",
                        "",
                        "NINE                   999 12-22-26   9:30a",
                        "NOON     TXT             0 06-15-80  12:00p",
                        "README   TXT         1,234 03-05-94   2:07p",
                        "SUB          <DIR>         01-02-01  12:05a",
                        "         4 file(s)         2,233",
                    }));
    EXPECT_EQ(AttributeAt(1, 5), 0x03);  // the whole listing cyan
    EXPECT_EQ(AttributeAt(1, 9), 0x03);
}

// SUB has no trailing backslash and no wildcard, yet its contents are listed and not its own
// entry. The dot line carries the time of SUB and the dot-dot line that of the root, both set in
// Prepare. Both lines are counted, which makes 3 files with the 10 bytes of INNER.TXT.
TEST_F(DirTest, ASubdirectoryNamedAsMaskIsListedWithDotAndDotDot) {
    Prepare();
    DirCommand("SUB", 63);
    std::vector<std::string> rows = Shown();
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_TRUE(IsFreeLine(rows.back()));
    rows.pop_back();
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "",
                        " Volume in drive C is KORAX",
                        " Directory of C:\\SUB",
                        "",
                        ".            <DIR>         01-02-01  12:05a",
                        "..           <DIR>         07-04-99   8:15p",
                        "INNER    TXT            10 02-29-20  11:59p",
                        "         3 file(s)            10",
                    }));
}

// An existing directory with no match gives "File not found". A missing directory, an unusable
// drive or a wildcard inside the directory part gives "Path not found". As the error must stand
// alone, the header may not be written before a first entry has been found.
TEST_F(DirTest, ErrorsComeAloneWithoutHeaderOrTotals) {
    Prepare();
    for (const char* argument :
         {"*.XYZ", "\\NOSUCH\\", "Q:", "1:X", "SUB\\*.XYZ", "\\NOSUCH\\A*\\*.*"}) {
        // Without this the errors would pile up, and the comparison with a single line would fail
        // from the second pass on.
        platform.Screen.ClearWindow();
        DirCommand(argument, 63);
        const std::string expected =
            std::string(argument) == "*.XYZ" || std::string(argument) == "SUB\\*.XYZ"
                ? "File not found"
                : "Path not found";
        EXPECT_EQ(Shown(), std::vector<std::string>{expected}) << argument;
        EXPECT_EQ(AttributeAt(1, 1), 0x0C);
    }
}

// The second argument makes the difference between the two commands: 16 gives DIRD where the other
// tests pass 63 for DIR. The read-only directory is left out as well as the file, so PLAIN is the
// one entry counted.
TEST_F(DirTest, DirdListsOnlyPlainDirectoriesAndCountsWithoutBytes) {
    tree.Directory("c/plain");
    tree.Directory("c/locked");
    tree.ReadOnly("c/locked");
    tree.File("c/file.txt", "x");
    tree.Touch("c/plain", 2010, 10, 10, 10, 10);
    Map("", "KORAX");
    DirCommand("", 16);
    const std::vector<std::string> rows = Shown();
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[4], "PLAIN        <DIR>         10-10-10  10:10a");
    // Compares the full width of the row, so a byte figure anywhere behind the count would fail.
    // RowText counts rows from 1, which makes row 6 the same line as rows[5].
    EXPECT_EQ(platform.Screen.RowText(6), util::PadRight("         1 file(s) ", 80));
    EXPECT_TRUE(IsFreeLine(rows[6]));
}

// DIRD can spend time on entries it does not show, so what has been written must reach the caller
// first. The test records the calls to the FOSSIL driver and checks where the flushes, function
// 0x08, fall between the block writes, function 0x19.
TEST_F(DirTest, WhatIsListedGoesToTheLineBeforeEntriesThatAreNotListedArePassedOver) {
    for (const char* name : {"c/a.txt", "c/b.txt", "c/d.txt", "c/f.txt"}) {
        tree.File(name, "x");
    }
    // In name order the directories C and E lie between files, so DIRD has entries to pass over
    // before, between and after the ones it lists.
    tree.Directory("c/c");
    tree.Directory("c/e");
    Map();
    RecordingFossilDriver driver;
    // The driver must be installed before Init, so that the port is opened through the recorder.
    platform::Installed().Fossil = &driver;
    door::DoorLink& link = door::Link();
    ASSERT_TRUE(link.serial::FossilPort::Init(1, 0, 0, 3, 19200));

    DirCommand("", 63);
    EXPECT_EQ(driver.Count(0x08), 0) << "DIR lists every entry: nothing is passed over";

    // Drops what DIR wrote. Otherwise its header would already satisfy the search for the
    // directory line below.
    driver.Calls.clear();
    DirCommand("", 16);
    ASSERT_GE(driver.Count(0x08), 1) << "DIRD passes over the files";
    std::string written;
    bool writtenSinceFlush = false;
    // Replays the calls in order. A flush passes if the header is among the text written so far
    // and at least one block was written since the previous flush. Two flushes in a row therefore
    // fail, which keeps DIRD from flushing once for each file it skips.
    for (const FossilCall& call : driver.Calls) {
        if (call.Function == 0x19) {
            written += call.Block;
            writtenSinceFlush = true;
        } else if (call.Function == 0x08) {
            EXPECT_NE(written.find(" Directory of C:\\"), std::string::npos) << written;
            EXPECT_TRUE(writtenSinceFlush) << "a flush hands over something written";
            writtenSinceFlush = false;
        }
    }
    // The link is not a local of this test, but the driver is, so the port is set up again while
    // the driver still exists.
    link.serial::FossilPort::Init(0, 0, 0, 3, 19200);
}

// Each name takes 16 columns, so five fill the 80 columns exactly: F5.TXT is followed by 10
// blanks. The sixth name stands in the very next row, which shows that a full line leaves no blank
// row behind it. A directory is put in brackets and counted, giving 6 + 1 = 7.
TEST_F(DirTest, TheWideFormPutsFiveNamesToALine) {
    for (const char* name : {"f1.txt", "f2.txt", "f3", "f4.txt", "f5.txt", "f6.txt"}) {
        tree.File(std::string("c/") + name);
    }
    tree.Directory("c/sub");
    Map();
    DirCommand("/W", 63);
    const std::vector<std::string> rows = Shown();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[1], " Volume in drive C has no label");
    EXPECT_EQ(platform.Screen.RowText(5),
              "F1.TXT          F2.TXT          F3              F4.TXT          F5.TXT" +
                  std::string(10, ' '));
    EXPECT_EQ(rows[5], "F6.TXT          [SUB]");
    EXPECT_EQ(rows[6], "         7 file(s)             0");
}

// The size lies above 4,294,967,295, the largest unsigned 32-bit number. Cut to 32 bits it would
// come out as 1,073,741,824, in the entry and in the total alike. With its commas it fills the 13
// columns of the size exactly.
TEST_F(DirTest, SizesAndTotalsAreSixtyFourBit) {
    tree.File("c/disc.iso");
    ASSERT_EQ(truncate(tree.Path("c/disc.iso").c_str(), 5368709120LL), 0);  // sparse, 5 GiB
    tree.Touch("c/disc.iso", 2024, 1, 1, 0, 0);
    Map();
    DirCommand("*.ISO", 63);
    const std::vector<std::string> rows = Shown();
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[4], "DISC     ISO 5,368,709,120 01-01-24  12:00a");
    EXPECT_EQ(rows[5], "         1 file(s) 5,368,709,120");
}

class DirPagingTest : public DirTest {
  protected:
    // The 45 files are enough for a first page of 20, a second of 22 and a rest of 3. The leading
    // zero keeps name order the same as number order, and one byte per file makes the byte total
    // equal the file count.
    void SetUp() override {
        for (int i = 1; i <= 45; ++i) {
            const std::string name =
                "d/f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt";
            tree.File(name, "x");
            tree.Touch(name, 2020, 1, 1, 10, 0);
        }
        Map();
    }
    static std::string Entry(int i) {
        return "F" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
               "      TXT             1 01-01-20  10:00a";
    }
    const std::string prompt = "Press N to stop, any other key to continue . . .";
};

// The lines written are 4 of header, 20 entries, the prompt and 2 of totals, 27 in all. After four
// have scrolled off, rows 0 to 22 remain. Stopping still gives totals, for the 20 entries listed
// so far.
TEST_F(DirPagingTest, PausesAfterEntryTwenty) {
    platform.Keyboard.Type("n");
    DirCommand("D: /P", 63);
    const std::vector<std::string> rows = Rows();
    // Scrolled by the four header lines: entries 1 to 20, the prompt, the totals.
    EXPECT_EQ(rows[0], Entry(1));
    EXPECT_EQ(rows[19], Entry(20));
    EXPECT_EQ(rows[20], prompt);
    EXPECT_EQ(rows[21], "        20 file(s)            20");
    EXPECT_TRUE(IsFreeLine(rows[22]));
}

// The second page has no header and holds 22 entries, so the pause comes after 20 + 22 = 42. By
// then 51 lines have been written and 28 have scrolled off, which leaves entry 23 at the top.
TEST_F(DirPagingTest, PausesAgainAfterEntryFortyTwo) {
    platform.Keyboard.Type("xn");
    DirCommand("D:\\ /P", 63);
    const std::vector<std::string> rows = Rows();
    EXPECT_EQ(rows[0], Entry(23));
    EXPECT_EQ(rows[19], Entry(42));
    EXPECT_EQ(rows[20], prompt);
    EXPECT_EQ(rows[21], "        42 file(s)            42");
    EXPECT_TRUE(platform.Keyboard.Empty());
}

// The three entries of the last page are followed directly by the totals, without a third prompt.
// In all 55 lines are written and 32 scroll off, so the screen starts with entry 27. The switch
// may also stand in front of the path.
TEST_F(DirPagingTest, GoesOnAfterEachPageAndPausesOnlyTwice) {
    platform.Keyboard.Type("xy");
    DirCommand("/P D:\\", 63);
    const std::vector<std::string> rows = Rows();
    // The last screenful: the second page's end, its prompt and the
    // continuing line, entries 43 to 45, the totals.
    EXPECT_EQ(rows[0], Entry(27));
    EXPECT_EQ(rows[15], Entry(42));
    EXPECT_EQ(rows[16], prompt);
    EXPECT_EQ(rows[17], "(Continuing D:\\)");
    EXPECT_EQ(rows[18], Entry(43));
    EXPECT_EQ(rows[20], Entry(45));
    EXPECT_EQ(rows[21], "        45 file(s)            45");
    EXPECT_TRUE(IsFreeLine(rows[22]));
    EXPECT_TRUE(platform.Keyboard.Empty());
}

// The key is already waiting when the listing starts, and one entry still comes out before it
// takes effect. The abort line is light red, and the totals after it are cyan again.
TEST_F(DirPagingTest, TheSpaceBarStopsTheListingWithItsTotals) {
    platform.Keyboard.Type(" ");
    DirCommand("D:", 63);
    std::vector<std::string> rows = Shown();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[2], " Directory of D:\\");
    EXPECT_EQ(rows[4], Entry(1));
    EXPECT_EQ(rows[5], "User abort");
    EXPECT_EQ(AttributeAt(1, 6), 0x0C);
    EXPECT_EQ(rows[6], "         1 file(s)             1");
    EXPECT_EQ(AttributeAt(1, 7), 0x03);
    EXPECT_TRUE(platform.Keyboard.Empty());
}

TEST_F(DirPagingTest, WithoutPThereIsNoPause) {
    DirCommand("D:\\*.TXT", 63);
    const std::vector<std::string> rows = Shown();
    // Counted from the end, because the start of the listing has scrolled away: the free-space
    // line is last, the totals come before it and the last entry before them.
    EXPECT_EQ(rows[rows.size() - 3], Entry(45));
    EXPECT_EQ(rows[rows.size() - 2], "        45 file(s)            45");
}

// The help replaces the listing even when a path and another switch come first.
TEST_F(DirTest, HelpTextComesForSlashQuestionMarkAnywhere) {
    Prepare();
    DirCommand("SUB /P /?", 63);
    EXPECT_EQ(Shown(),
              (std::vector<std::string>{
                  "",
                  "DIR [drive:][path][filespec] [/P] [/W]",
                  "DIRD [drive:][path] [/P] [/W]",
                  "",
                  "Display a list of files matching filespec in directory path on drive drive:.",
                  "If you omit the drive and/or the path, current drive/path is assumed.  If you",
                  "omit the filespec, *.* is assumed.",
                  "",
                  "DIRD displays directories only.",
                  "",
                  "/P  Causes DIR to pause after each screenful of information.",
                  "/W  Causes a WIDE directory listing -- 5 files per line, no date/time/size.",
              }));
    EXPECT_EQ(AttributeAt(1, 2), 0x0F);
    EXPECT_EQ(AttributeAt(1, 5), 0x03);
    // "Display a list of files matching " takes 33 columns, so the highlighted word starts in
    // column 34.
    EXPECT_EQ(AttributeAt(34, 5), 0x0F);  // "filespec"
    EXPECT_EQ(AttributeAt(3, 11), 0x03);
}

}  // namespace
}  // namespace korax::testing
