// DIR, DIRD, CD, MD, RD and VOL as a caller sees them, on a prepared tree.
// Drive C is the node directory itself (so DOOR.SYS and the board's files
// are on a drive, and the paths are short), labelled; drive D is a second
// directory without a label. Every file carries a fixed time stamp, so a
// listing is checked to the character; only the free space varies, and its
// line is checked for its form.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/caller_session.h"

namespace korax::e2e {
namespace {

using Lines = std::vector<std::string>;

constexpr int Cyan = 3;
constexpr int LightRed = 12;
constexpr int White = 15;

// What the free-space line is checked against; the figure itself varies.
const std::string Free = "<free> bytes free";

// The free-space line stands in for itself when it has its form: the
// figure right-aligned in 32 characters, then " bytes free".
Lines Normalised(Lines lines) {
    static const std::regex FreeLine(" *-?[0-9][0-9,]* bytes free");
    for (std::string& line : lines) {
        if (line.size() == 32 + 11 && std::regex_match(line, FreeLine)) {
            line = Free;
        }
    }
    return lines;
}

// Sets a host entry's modification time to a moment in local time.
void Stamp(const std::filesystem::path& path, int year, int month, int day, int hour, int minute) {
    std::tm moment{};
    moment.tm_year = year - 1900;
    moment.tm_mon = month - 1;
    moment.tm_mday = day;
    moment.tm_hour = hour;
    moment.tm_min = minute;
    moment.tm_isdst = -1;
    const timespec when{std::mktime(&moment), 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void StampOrdinary(const std::filesystem::path& path) {
    Stamp(path, 1994, 3, 5, 14, 7);
}

void MakeFile(const std::filesystem::path& path, std::uintmax_t size) {
    std::filesystem::create_directories(path.parent_path());
    { std::ofstream create(path, std::ios::binary); }
    std::filesystem::resize_file(path, size);  // sparse: the size is what counts
    StampOrdinary(path);
}

// The tree:
//   C:\WORK   README.TXT, NOTES, BIG.BIN, .secret (hidden), SUB\INNER.TXT,
//             LOCKED\ (read-only)
//   C:\WIDE   A.TXT to E.TXT
//   C:\MANY   FILE01.DAT to FILE45.DAT, FILEnn.DAT of nn bytes
//   D:\       DATA.TXT
class E2eFileCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::filesystem::path c = node_.Path();
        MakeFile(c / "WORK/README.TXT", 1234);
        MakeFile(c / "WORK/NOTES", 0);
        Stamp(c / "WORK/NOTES", 2001, 1, 1, 0, 5);
        MakeFile(c / "WORK/BIG.BIN", 123456789);
        Stamp(c / "WORK/BIG.BIN", 1980, 6, 15, 9, 30);
        MakeFile(c / "WORK/.secret", 999);
        MakeFile(c / "WORK/SUB/INNER.TXT", 10);
        Stamp(c / "WORK/SUB", 1999, 12, 31, 12, 0);
        std::filesystem::create_directories(c / "WORK/LOCKED");
        StampOrdinary(c / "WORK/LOCKED");
        chmod((c / "WORK/LOCKED").c_str(), 0555);
        Stamp(c / "WORK", 2026, 1, 2, 23, 59);
        for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"}) {
            MakeFile(c / "WIDE" / name, 100);
        }
        StampOrdinary(c / "WIDE");
        for (int n = 1; n <= 45; ++n) {
            MakeFile(c / "MANY" / ((n < 10 ? "FILE0" : "FILE") + std::to_string(n) + ".DAT"), n);
        }
        StampOrdinary(c / "MANY");
        MakeFile(std::filesystem::path(driveD_.Path()) / "DATA.TXT", 42);
    }

    // The door on the tree, at C:\, with the caller at the prompt.
    std::unique_ptr<CallerSession> Start(
        std::vector<std::string> arguments = {},
        std::vector<std::pair<std::string, std::string>> moreSettings = {}) {
        CallerOptions options;
        options.BoardDescription = "[config]\nDataDir = C:\\\n";
        options.Arguments = std::move(arguments);
        options.Environment = {{"KORAX_DRIVE_C", node_.Path()},
                               {"KORAX_LABEL_C", "Korax Files"},
                               {"KORAX_DRIVE_D", driveD_.Path()}};
        options.Environment.insert(options.Environment.end(), moreSettings.begin(),
                                   moreSettings.end());
        if (const char* zone = std::getenv("TZ")) {
            options.Environment.emplace_back("TZ", zone);  // the same local time as here
        }
        auto caller = std::make_unique<CallerSession>(node_, options);
        // DOOR.SYS and the board's files are written now; C:\ is ".." of C:\WORK.
        StampOrdinary(node_.Path());
        EXPECT_NE(caller->WaitForPrompt(), 0) << caller->ScreenText();
        return caller;
    }

    TempDir node_;
    TempDir driveD_;
};

// A command line and what it must write, run in order in one session.
struct Exchange {
    const char* Command;
    Lines Output;
};

void RunAll(CallerTerminal& caller, const std::vector<Exchange>& exchanges) {
    for (const Exchange& exchange : exchanges) {
        EXPECT_EQ(Normalised(caller.Run(exchange.Command)), exchange.Output) << exchange.Command;
    }
}

const std::string ReadmeLine = "README   TXT         1,234 03-05-94   2:07p";
const Lines SubListing = {"",
                          " Volume in drive C is KORAX FILES",
                          " Directory of C:\\WORK\\SUB",
                          "",
                          ".            <DIR>         12-31-99  12:00p",
                          "..           <DIR>         01-02-26  11:59p",
                          "INNER    TXT            10 03-05-94   2:07p",
                          "         3 file(s)            10",
                          Free};

TEST_F(E2eFileCommands, ListingsShowEveryEntryToTheCharacter) {
    auto caller = Start();
    RunAll(*caller,
           {
               {"DIR WORK",
                {"", " Volume in drive C is KORAX FILES", " Directory of C:\\WORK", "",
                 ".            <DIR>         01-02-26  11:59p",
                 "..           <DIR>         03-05-94   2:07p",
                 "BIG      BIN   123,456,789 06-15-80   9:30a",
                 "LOCKED       <DIR>         03-05-94   2:07p",
                 "NOTES                    0 01-01-01  12:05a", ReadmeLine,
                 "SUB          <DIR>         12-31-99  12:00p", "         7 file(s)   123,458,023",
                 Free}},
               {"DIR \\WORK\\*.TXT",
                {"", " Volume in drive C is KORAX FILES", " Directory of C:\\WORK", "", ReadmeLine,
                 "         1 file(s)         1,234", Free}},
               {"DIRD WORK",
                {"", " Volume in drive C is KORAX FILES", " Directory of C:\\WORK", "",
                 ".            <DIR>         01-02-26  11:59p",
                 "..           <DIR>         03-05-94   2:07p",
                 "SUB          <DIR>         12-31-99  12:00p", "         3 file(s)", Free}},
               {"DIRD \\",
                {"", " Volume in drive C is KORAX FILES", " Directory of C:\\", "",
                 "MANY         <DIR>         03-05-94   2:07p",
                 "WIDE         <DIR>         03-05-94   2:07p",
                 "WORK         <DIR>         01-02-26  11:59p", "         3 file(s)", Free}},
               {"DIR /W WIDE",
                {"", " Volume in drive C is KORAX FILES", " Directory of C:\\WIDE", "",
                 "[.]             [..]            A.TXT           B.TXT           C.TXT",
                 "D.TXT           E.TXT", "         7 file(s)           500", Free}},
               {"DIR D:",
                {"", " Volume in drive D has no label", " Directory of D:\\", "",
                 "DATA     TXT            42 03-05-94   2:07p", "         1 file(s)            42",
                 Free}},
               {"DIR *.XYZ", {"File not found"}},
               {"DIR NOWHERE\\*.*", {"Path not found"}},
           });
    // What the screen cannot show: the count line of DIRD ends after
    // "file(s) ", with no byte total; the fifth name of a wide line is not
    // padded, the last one before the line end is.
    EXPECT_NE(caller->Received().find("         3 file(s) \n\r"), std::string::npos);
    EXPECT_NE(caller->Received().find(" C.TXT\n\r"), std::string::npos);
    EXPECT_NE(caller->Received().find(" E.TXT           \n\r"), std::string::npos);
    // The sysop sees the listing too.
    caller->Run("DIR WORK\\README.TXT");
    ASSERT_TRUE(caller->Door().RequestScreenDump());
    EXPECT_NE(caller->Door().ScreenDump().find(ReadmeLine), std::string::npos)
        << caller->Door().ScreenDump();
}

TEST_F(E2eFileCommands, DirectoriesAndVolumes) {
    auto caller = Start();
    RunAll(*caller, {
                        {"CD", {"C:\\"}},
                        {"CD WORK", {}},
                        {"CD", {"C:\\WORK"}},
                        {"CD NOWHERE", {"Path not found"}},
                        {"CD D:\\X", {"Path not found"}},
                        {"CD", {"C:\\WORK"}},
                        {"CD SUB", {}},
                        {"CD", {"C:\\WORK\\SUB"}},
                        {"DIR", SubListing},
                        {"CD ..", {}},
                        {"CD", {"C:\\WORK"}},
                        {"MD", {"Required parameter missing"}},
                        {"RD", {"Required parameter missing"}},
                        {"MD LOCKED", {"Access denied"}},
                        {"MD NOWHERE\\NEW", {"Path not found"}},
                        {"MD GONE", {}},
                        {"CD GONE", {}},
                        {"RD \\WORK\\GONE", {"Cannot remove current directory"}},
                        {"CD \\", {}},
                        {"RD WORK\\GONE", {}},
                        {"CD", {"C:\\"}},
                        {"MD TOP", {}},  // at the root: C:\\TOP, which is C:\TOP
                        {"VOL", {"", "Volume in drive C is KORAX FILES"}},
                        {"VOL D", {"", "Volume in drive D has no label"}},
                        {"VOL DATA", {"", "Volume in drive D has no label"}},
                        {"VOL E:", {"Path not found"}},
                    });
    EXPECT_FALSE(std::filesystem::exists(node_.Path() + "/WORK/GONE"));
    EXPECT_TRUE(std::filesystem::is_directory(node_.Path() + "/TOP"));
}

TEST_F(E2eFileCommands, ADriveMissingAtStartStaysNotReadyWhateverAppearsInItsPlace) {
    const std::string late = driveD_.Path("late");
    auto caller = Start({}, {{"KORAX_DRIVE_E", late}});
    EXPECT_EQ(caller->Run("DIR E:\\"), Lines{"Drive not ready"});
    // Whoever may write the directory above it puts a link to the host's
    // root where the drive's directory should be.
    std::filesystem::create_directory_symlink("/", late);
    RunAll(*caller, {
                        {"DIR E:\\", {"Drive not ready"}},
                        {"DIR E:\\ETC", {"Drive not ready"}},
                        {"E:", {}},
                        {"DIR", {"Drive not ready"}},
                    });
}

// "\LEVEL001" to "\LEVEL0nn": the DOS path of a chain of directories.
std::string Levels(int first, int last, const std::string& separator) {
    std::string path;
    for (int level = first; level <= last; ++level) {
        const std::string number = std::to_string(level);
        path += (level == first ? "" : separator) + "LEVEL" + std::string(3 - number.size(), '0') +
                number;
    }
    return path;
}

// What a command wrote, read off the line rather than the screen: a deep
// prompt wraps over several rows, which the screen's transcript cannot tell
// from output. The caller has no ANSI, so the line carries only text and
// line ends (LF CR); `prompt` is the one that follows the command.
Lines Answer(CallerTerminal& caller, const std::string& command, const std::string& prompt) {
    const std::size_t from = caller.Received().size();
    caller.Type(command + "\r");
    const std::string next = "\n\r\n\r" + prompt + ">";
    std::size_t entered = std::string::npos;
    std::size_t end = std::string::npos;
    const bool answered = caller.WaitUntil([&] {
        entered = caller.Received().find("\n\r", from);
        end = entered == std::string::npos ? entered : caller.Received().find(next, entered);
        return end != std::string::npos;
    });
    if (!answered) {
        return {"(no prompt " + prompt + ">)", caller.Received().substr(from)};
    }
    Lines lines;
    const std::string text = caller.Received().substr(entered + 2, end + 2 - (entered + 2));
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t lineEnd = text.find("\n\r", at);
        lines.push_back(text.substr(at, lineEnd - at));
        at = lineEnd + 2;
    }
    return lines;
}

// A current directory leaves room for one more 8.3 name within the 255
// characters of a DOS path: a caller never lands where DIR, MD and RD can
// no longer name anything. The command line holds 127 characters, so the
// deep directories are reached in several steps, as a caller would.
TEST_F(E2eFileCommands, NoCurrentDirectoryIsTooDeepToWorkIn) {
    // \LEVEL001 to \LEVEL026: 234 characters.
    const std::string levels = node_.Path() + "/" + Levels(1, 26, "/");
    std::filesystem::create_directories(levels + "/ABCDEFGH/ABCDEFG.HI");  // 243, then 254
    std::filesystem::create_directories(levels + "/NEXT");                 // 239
    StampOrdinary(node_.Path() + "/" + Levels(1, 24, "/"));
    CallerOptions options;
    options.DoorSysText = DoorSys("COM1:", "Test Caller", 60, false);
    options.BoardDescription = "[config]\nDataDir = C:\\\n";
    options.Environment = {{"KORAX_DRIVE_C", node_.Path()}};
    CallerSession caller(node_, options);
    ASSERT_NE(caller.WaitForPrompt(), 0) << caller.ScreenText();
    const std::string half = "C:\\" + Levels(1, 13, "\\");
    const std::string deepest = "C:\\" + Levels(1, 26, "\\");
    const std::string next = deepest + "\\NEXT";
    const struct {
        std::string Command;
        std::string Prompt;  // after the command
        Lines Output;
    } steps[] = {
        {"CD " + Levels(1, 13, "\\"), half, {}},
        {"CD " + Levels(14, 26, "\\"), deepest, {}},
        {"CD", deepest, {deepest}},
        {"CD ABCDEFGH\\ABCDEFG.HI", deepest, {"Path not found"}},
        {"CD ABCDEFGH", deepest, {"Path not found"}},
        {"CD", deepest, {deepest}},
        {"CD NEXT", next, {}},
        {"MD NEWDIR12.ABC", next, {}},
        {"RD NEWDIR12.ABC", next, {}},
        // From NEXT, four levels up is LEVEL023, where LEVEL024 is.
        {"DIR ..\\..\\..\\..\\LEVEL02?",
         next,
         {"", " Volume in drive C has no label", " Directory of " + next + "\\..\\..\\..\\..", "",
          "LEVEL024     <DIR>         03-05-94   2:07p", "         1 file(s)             0", Free}},
        {"CD ..", deepest, {}},
        {"CD ..\\..\\..", "C:\\" + Levels(1, 23, "\\"), {}},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(Normalised(Answer(caller, step.Command, step.Prompt)), step.Output)
            << step.Command;
    }
}

// Started in a directory whose DOS path is longer than a current directory
// may be, the door still reads DOOR.SYS and CONFIG.QX there, and the caller
// starts at the drive's root.
TEST_F(E2eFileCommands, AStartInADirectoryTooDeepReadsItsFilesThereAndStartsAtTheRoot) {
    std::string deep = node_.Path();
    for (int level = 0; level < 62; ++level) {
        deep += "/DEEPDIR1";
    }
    deep += "/ABCD";  // C:\DEEPDIR1 62 times and \ABCD: 563 characters after C:
    std::filesystem::create_directories(deep);
    const std::string board = "[config]\nDataDir = C:\\\n";
    ASSERT_EQ(WriteBoardFiles(node_, board, deep), 0);
    ASSERT_EQ(WriteBoardFiles(node_, board, node_.Path()), 0);
    std::ofstream(deep + "/DOOR.SYS", std::ios::binary)
        << DoorSys("COM1:", "Deep Caller", 60, true);
    CallerOptions options;
    options.DoorSysText = "";  // the root's DOOR.SYS is unreadable: it must not be the one read
    options.BoardDescription = "";
    options.WorkingDirectory = deep;
    options.Environment = {{"KORAX_DRIVE_C", node_.Path()}};
    CallerSession caller(node_, options);
    const int prompt = caller.WaitForPrompt();
    ASSERT_NE(prompt, 0) << caller.ScreenText() << caller.Door().StandardError();
    EXPECT_EQ(caller.Row(prompt), "C:\\>");
    EXPECT_EQ(caller.Run("CD .."), Lines{});
    EXPECT_EQ(caller.Run("CD"), Lines{"C:\\"});
    EXPECT_NE(caller.Door().StandardError().find(
                  "korax: the start directory's DOS path is longer than 242 characters; the "
                  "caller starts at C:\\\n"),
              std::string::npos)
        << caller.Door().StandardError();
    EXPECT_NE(caller.LocalRow(25).find("Deep Caller"), std::string::npos);
}

// The long-form line of MANY's file number n.
std::string ManyLine(int n) {
    const std::string number = (n < 10 ? "0" : "") + std::to_string(n);
    return "FILE" + number + "   DAT " + (n < 10 ? "            " : "           ") +
           std::to_string(n) + " 03-05-94   2:07p";
}

const Lines ManyHeader = {"", " Volume in drive C is KORAX FILES", " Directory of C:\\MANY", ""};
const std::string PageQuestion = "Press N to stop, any other key to continue . . .";

TEST_F(E2eFileCommands, PauseAfterEachScreenfulUntilTheCallerStops) {
    auto caller = Start();
    CallerTerminal::Mark mark = caller->Here();
    caller->Type("DIR /P MANY\\*.DAT\r");
    ASSERT_TRUE(caller->WaitForTimes("continue . . .", 1)) << caller->ScreenText();
    const int question = caller->RowOf(PageQuestion);
    EXPECT_EQ(caller->Row(question - 1), ManyLine(20));
    EXPECT_EQ(caller->Foreground(1, question), LightRed);
    EXPECT_EQ(caller->Foreground(7, question), White);  // the N
    caller->Type("x");
    ASSERT_TRUE(caller->WaitForTimes("continue . . .", 2)) << caller->ScreenText();
    caller->Type(" ");  // at the page question, a space goes on like any other key

    Lines expected = ManyHeader;
    for (int n = 1; n <= 45; ++n) {
        expected.push_back(ManyLine(n));
        if (n == 20 || n == 42) {
            expected.push_back(PageQuestion);
            expected.push_back("(Continuing C:\\MANY)");
        }
    }
    expected.push_back("        45 file(s)         1,035");
    expected.push_back(Free);
    EXPECT_EQ(Normalised(caller->OutputSince(mark)), expected);

    // N stops the listing at the question; the totals are of what was listed.
    mark = caller->Here();
    caller->Type("DIR MANY\\*.DAT /P\r");
    ASSERT_TRUE(caller->WaitForTimes("continue . . .", 3)) << caller->ScreenText();
    caller->Type("n");
    expected = ManyHeader;
    for (int n = 1; n <= 20; ++n) {
        expected.push_back(ManyLine(n));
    }
    expected.push_back(PageQuestion);
    expected.push_back("        20 file(s)           210");
    expected.push_back(Free);
    EXPECT_EQ(Normalised(caller->OutputSince(mark)), expected);
}

TEST_F(E2eFileCommands, TheSpaceBarStopsTheListing) {
    auto caller = Start();
    const CallerTerminal::Mark mark = caller->Here();
    // The space waits behind the command line, so the listing finds it after
    // its first entry.
    caller->Type("DIR MANY\\*.DAT\r ");
    Lines expected = ManyHeader;
    expected.push_back(ManyLine(1));
    expected.push_back("User abort");
    expected.push_back("         1 file(s)             1");
    expected.push_back(Free);
    EXPECT_EQ(Normalised(caller->OutputSince(mark)), expected);
    EXPECT_EQ(caller->Foreground(1, caller->RowOf("User abort")), LightRed);
    EXPECT_EQ(caller->Foreground(1, caller->RowOf("1 file(s)")), Cyan);  // the listing's again
}

// Types a command in careful mode, answers its question and gives what it wrote.
Lines Confirmed(CallerTerminal& caller, const std::string& command, const std::string& answer) {
    const CallerTerminal::Mark mark = caller.Here();
    caller.Type(command + "\r");
    const auto asked = [&] {
        return caller.Received().size() > mark.Byte && caller.Received().ends_with("] ") &&
               caller.Row(caller.CursorRow()).ends_with("(Yes/No) [Yes]");
    };
    if (!caller.WaitUntil(asked)) {
        return {"(no question came)", caller.ScreenText()};
    }
    caller.Type(answer);
    return caller.OutputSince(mark);
}

TEST_F(E2eFileCommands, CarefulModeConfirmsMdAndRd) {
    auto caller = Start({"/C+"});
    const std::filesystem::path work = node_.Path() + "/WORK";
    caller->Run("CD WORK");
    EXPECT_EQ(Confirmed(*caller, "MD NEW", "n"),
              (Lines{"Confirm command:  MKDIR C:\\WORK\\NEW  (Yes/No) [Yes] No", "User abort"}));
    EXPECT_FALSE(std::filesystem::exists(work / "NEW"));
    EXPECT_EQ(Confirmed(*caller, "MD NEW", "y"),
              (Lines{"Confirm command:  MKDIR C:\\WORK\\NEW  (Yes/No) [Yes] Yes"}));
    EXPECT_TRUE(std::filesystem::is_directory(work / "NEW"));
    EXPECT_EQ(
        Confirmed(*caller, "RD SUB", "y"),
        (Lines{"Confirm command:  RMDIR C:\\WORK\\SUB  (Yes/No) [Yes] Yes", "Access denied"}));
    EXPECT_TRUE(std::filesystem::exists(work / "SUB/INNER.TXT"));
    EXPECT_EQ(Confirmed(*caller, "RMDIR NEW", "n"),
              (Lines{"Confirm command:  RMDIR C:\\WORK\\NEW  (Yes/No) [Yes] No", "User abort"}));
    EXPECT_TRUE(std::filesystem::is_directory(work / "NEW"));
    EXPECT_EQ(Confirmed(*caller, "RD NEW", "\r"),  // Enter takes the default, Yes
              (Lines{"Confirm command:  RMDIR C:\\WORK\\NEW  (Yes/No) [Yes] Yes"}));
    EXPECT_FALSE(std::filesystem::exists(work / "NEW"));
    EXPECT_EQ(Confirmed(*caller, "MD \\TOP", "y"),
              (Lines{"Confirm command:  MKDIR \\TOP  (Yes/No) [Yes] Yes"}));
    EXPECT_TRUE(std::filesystem::is_directory(node_.Path() + "/TOP"));
    // Looking changes nothing and asks nothing.
    EXPECT_EQ(caller->Run("CD"), Lines{"C:\\WORK"});
}

}  // namespace
}  // namespace korax::e2e
