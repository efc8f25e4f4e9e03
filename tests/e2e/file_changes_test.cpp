// DEL, TYPE, COPY, MOVE, REN, DATE and TIME as a caller sees them, and the
// files on disk afterwards. Drive C is the node directory itself; drive D a
// second directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/caller_session.h"

namespace korax::e2e {
namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// Foreground answers in the sixteen-colour text numbering, where 8 is the bright bit: 8 + 4 is
// bright red and 8 + 2 is bright green. The ANSI art test ties the first to its escape sequence,
// since "1;31" must come out as 12.
constexpr int LightRed = 12;
constexpr int LightGreen = 10;

// A file that can't be opened reads as an empty string, the same as an empty file. The checks here
// compare with known contents that aren't empty, or with a source that was written first, so a
// missing file can't pass for the expected one by itself.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first KiB of a file: enough to tell a small file, without a failed
// check printing a copy of gigabytes.
std::string ReadStart(const fs::path& path) {
    // A short file makes read() set the stream's fail state, yet gcount() still tells how many
    // bytes arrived. Cutting the buffer to that count drops the zero padding, so a file of 12
    // bytes gives a string of 12 and compares equal to its text.
    std::ifstream in(path, std::ios::binary);
    std::string start(1024, '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(in.gcount()));
    return start;
}

// Google Test builds a new fixture for each test, so both directories start out fresh and one
// test's files can't reach another. The sessions that Start returns are locals of the test body
// and are destroyed before these directories are, so a door doesn't outlive its drives.
class E2eFileChanges : public ::testing::Test {
  protected:
    // The door on the node, at C:\, with the caller at the prompt.
    std::unique_ptr<CallerSession> Start(std::vector<std::string> arguments = {},
                                         CallerOptions options = {}) {
        // The options come in by value, so what is set here doesn't reach the caller's copy, and a
        // test can pass the same options to Start twice. A BoardDescription or Arguments set in
        // them is overwritten, while the two drive settings are appended after the Environment
        // entries a test supplied.
        options.BoardDescription = "[config]\nDataDir = C:\\\n";
        options.Arguments = std::move(arguments);
        options.Environment.insert(options.Environment.end(), {{"KORAX_DRIVE_C", node_.Path()},
                                                               {"KORAX_DRIVE_D", driveD_.Path()}});
        auto caller = std::make_unique<CallerSession>(node_, options);
        // This is an EXPECT because the ASSERT macros return without a value and so can't be used
        // in a function that returns the session. After a failure the test goes on with a session
        // that isn't at its prompt, and later checks fail as well.
        EXPECT_NE(caller->WaitForPrompt(), 0) << caller->ScreenText();
        return caller;
    }

    // Turns a path as seen from the root of drive C, with forward slashes, into the host's path.
    // An empty string gives the node directory itself, which the copy tests use when they watch
    // for new files there.
    fs::path C(const std::string& relative) const { return fs::path(node_.Path()) / relative; }
    void Write(const std::string& relative, const std::string& content) const {
        node_.Write(relative, content);
    }

    TempDir node_;
    TempDir driveD_;
};

// Three kinds of file are spared in two ways: the read-only one is named in a message, while the
// dot file and the one with the system attribute are passed over in silence. The count is
// therefore 2 although five names in WORK end in .TXT.
TEST_F(E2eFileChanges, DelSparesWhatItMustAndAsksForAllFiles) {
    for (const char* name : {"WORK/A.TXT", "WORK/B.TXT", "WORK/RO.TXT", "WORK/.HID.TXT",
                             "WORK/SYS.TXT", "WORK/KEEP.DAT", "WORK/SUB/IN.TXT"}) {
        Write(name, "x");
    }
    // On Linux, removing a file needs write permission on its directory and not on the file, so
    // mode 0444 alone wouldn't stop an unlink. The refusal expected below has to come from the
    // door's own look at the mode.
    chmod(C("WORK/RO.TXT").c_str(), 0444);
    // The attribute's value is text, four characters without a terminating zero. In DOS attribute
    // bits 0x24 is 0x20 (archive) plus 0x04 (system), and the system bit is what sets this file
    // apart from A.TXT and B.TXT.
    setxattr(C("WORK/SYS.TXT").c_str(), "user.DOSATTRIB", "0x24", 4, 0);
    auto caller = Start();
    caller->Run("CD WORK");
    EXPECT_EQ(caller->Run("DEL *.TXT"),
              (Lines{"RO.TXT not deleted:  read-only file.", "Deleted 2 file(s)"}));
    EXPECT_EQ(caller->Foreground(1, caller->RowOf("Deleted 2")), LightGreen);
    EXPECT_FALSE(fs::exists(C("WORK/A.TXT")));
    EXPECT_FALSE(fs::exists(C("WORK/B.TXT")));
    for (const char* kept : {"WORK/RO.TXT", "WORK/.HID.TXT", "WORK/SYS.TXT", "WORK/KEEP.DAT"}) {
        EXPECT_TRUE(fs::exists(C(kept))) << kept;
    }
    // A bare directory name matches no file, so nothing is deleted and no question is asked. That
    // differs from a pattern without any match, which answers "File not found", and from "SUB\"
    // with its backslash, which stands for all files in it.
    EXPECT_EQ(caller->Run("ERASE SUB"), Lines{"Deleted 0 file(s)"});
    EXPECT_EQ(caller->Run("DEL NOSUCH.TXT"), Lines{"File not found"});
    // Enter takes the answer in brackets, here No, and a declined deletion prints no count. IN.TXT
    // has to survive this step because the next command needs it to count 1.
    EXPECT_EQ(
        caller->RunAnswering("DEL SUB\\*.*", {"\r"}),
        (Lines{"All files in C:\\WORK\\SUB\\ will be deleted!", "Continue?  (Yes/No) [No] No"}));
    EXPECT_TRUE(fs::exists(C("WORK/SUB/IN.TXT")));
    EXPECT_EQ(caller->RunAnswering("DEL SUB\\", {"y"}),
              (Lines{"All files in C:\\WORK\\SUB\\ will be deleted!",
                     "Continue?  (Yes/No) [No] Yes", "Deleted 1 file(s)"}));
    EXPECT_FALSE(fs::exists(C("WORK/SUB/IN.TXT")));
    EXPECT_TRUE(fs::is_directory(C("WORK/SUB")));
}

// With /C+ a deletion of all files meets two questions with opposite defaults: the command's
// confirmation takes Enter as Yes, the warning about all files takes it as No. The confirmation
// shows the command as understood, with the full path and as DEL even when ERASE was typed.
TEST_F(E2eFileChanges, DelInCarefulModeAsksBothQuestions) {
    Write("WORK/A.TXT", "a");
    auto caller = Start({"/C+"});
    EXPECT_EQ(caller->RunAnswering("DEL WORK\\*.*", {"y", "n"}),
              (Lines{"Confirm command:  DEL C:\\WORK\\*.*  (Yes/No) [Yes] Yes",
                     "All files in C:\\WORK\\ will be deleted!", "Continue?  (Yes/No) [No] No"}));
    // A No to the first question ends the command with "User abort" before the second is reached,
    // so one answer is enough. A No to the second, as above, ends it without that line.
    EXPECT_EQ(caller->RunAnswering("ERASE WORK\\*.*", {"n"}),
              (Lines{"Confirm command:  DEL C:\\WORK\\*.*  (Yes/No) [Yes] No", "User abort"}));
    EXPECT_TRUE(fs::exists(C("WORK/A.TXT")));
    EXPECT_EQ(caller->RunAnswering("DEL WORK\\*.*", {"\r", "y"}),
              (Lines{"Confirm command:  DEL C:\\WORK\\*.*  (Yes/No) [Yes] Yes",
                     "All files in C:\\WORK\\ will be deleted!", "Continue?  (Yes/No) [No] Yes",
                     "Deleted 1 file(s)"}));
    EXPECT_FALSE(fs::exists(C("WORK/A.TXT")));
}

TEST_F(E2eFileChanges, TypeShowsEveryKindOfTextFile) {
    Write("LF.TXT", "one\ntwo\n");
    Write("CRLF.TXT", "one\r\ntwo\r\n");
    Write("CR.TXT", "one\rtwo\r");
    // The literal is split because a hex escape takes all hex digits that follow: "\x1Aafter"
    // would swallow the "af" of "after" too. TYPE must stop at the 0x1A byte, so "half" is shown
    // although its line never ends, and "more" isn't shown.
    Write("CTRLZ.TXT",
          "before\nhalf\x1A"
          "after\nmore\n");
    Write("EMPTY.TXT", "");
    Write("ART.ANS", "\x1b[1;31mred\x1b[0m\n");
    // Three different letters make a wrong cut or a lost row visible. Of the 300 characters the
    // last 45 are dropped, all of them "c", and the line after must still start on a row of its
    // own.
    const std::string long300 =
        std::string(100, 'a') + std::string(100, 'b') + std::string(100, 'c');
    Write("LONG.TXT", long300 + "\nnext\n");
    auto caller = Start();
    EXPECT_EQ(caller->Run("TYPE LF.TXT"), (Lines{"one", "two"}));
    EXPECT_EQ(caller->Run("TYPE CRLF.TXT"), (Lines{"one", "two"}));
    EXPECT_EQ(caller->Run("TYPE CR.TXT"), (Lines{"one", "two"}));
    EXPECT_EQ(caller->Run("TYPE CTRLZ.TXT"), (Lines{"before", "half"}));
    EXPECT_EQ(caller->Run("TYPE EMPTY.TXT"), Lines{});
    EXPECT_EQ(caller->Run("TYPE ART.ANS"), Lines{"red"});
    EXPECT_EQ(caller->Foreground(1, caller->RowOf("red")), LightRed);
    // 255 characters: three rows of 80, then 15; the bytes as sent say so too.
    const std::string cut = long300.substr(0, 255);
    EXPECT_EQ(caller->Run("TYPE LONG.TXT"), (Lines{cut.substr(0, 80), cut.substr(80, 80),
                                                   cut.substr(160, 80), cut.substr(240), "next"}));
    // The screen can't tell a line the door broke from one the terminal wrapped at column 80. The
    // received bytes can: the 255 characters must come in one run, followed by the line end in the
    // order "\n\r".
    EXPECT_NE(caller->Received().find(cut + "\n\rnext\n\r"), std::string::npos);
    EXPECT_EQ(caller->Run("TYPE *.TXT"), Lines{"Bad command or filename"});
    EXPECT_EQ(caller->Run("TYPE NOSUCH.TXT"), Lines{"File not found"});
}

TEST_F(E2eFileChanges, TypePausesAfterEach23LinesAndTheSpaceBarStops) {
    std::string fifty;
    Lines expected;
    for (int n = 1; n <= 50; ++n) {
        fifty += "line " + std::to_string(n) + "\n";
        expected.push_back("line " + std::to_string(n));
        if (n == 23 || n == 46) {
            expected.push_back("Press N to stop, any other key to continue . . .");
        }
    }
    Write("FIFTY.TXT", fifty);
    auto caller = Start();
    const CallerTerminal::Mark mark = caller->Here();
    caller->Type("TYPE FIFTY.TXT /P\r");
    // Each key is typed once its pause is on screen, because a key sent ahead would be waiting
    // while the lines are still being listed. Waiting for the second occurrence keeps the first
    // prompt from being taken for the next one.
    ASSERT_TRUE(caller->WaitForTimes("continue . . .", 1));
    caller->Type("x");
    ASSERT_TRUE(caller->WaitForTimes("continue . . .", 2));
    caller->Type("\r");
    EXPECT_EQ(caller->OutputSince(mark), expected);

    // The space waits behind the command line, so TYPE finds it after line 1.
    const CallerTerminal::Mark stop = caller->Here();
    caller->Type("TYPE FIFTY.TXT\r ");
    EXPECT_EQ(caller->OutputSince(stop), (Lines{"line 1", "User abort"}));
    EXPECT_EQ(caller->Foreground(1, caller->RowOf("User abort")), LightRed);
}

// The file holds 60,000 lines of 60 bytes, about 3.6 MB, so that the door is still sending when
// the line drops just after the first text arrives. A lost caller counts as a normal end, hence
// exit code 0.
TEST_F(E2eFileChanges, AHangUpDuringTypeEndsTheDoor) {
    std::string lines;
    for (int n = 0; n < 20000; ++n) {
        lines += "a line of a long file that the caller stops reading halfway\n";
    }
    Write("LONG.TXT", lines + lines + lines);
    auto caller = Start();
    caller->Type("TYPE LONG.TXT\r");
    ASSERT_TRUE(caller->WaitForText("a line of a long file")) << caller->ScreenText();
    caller->HangUp();
    ASSERT_TRUE(caller->Door().WaitForExit(30s));
    EXPECT_EQ(caller->Door().ExitCode(), 0);
}

TEST_F(E2eFileChanges, RenRenamesInPlaceAndNeverReplaces) {
    Write("WORK/ONE.TXT", "1");
    Write("WORK/TWO.TXT", "2");
    Write("WORK/SUB/IN.TXT", "i");
    Write("WORK/TAKEN.DAT", "t");
    Write("WORK/OLD.DAT", "o");
    auto caller = Start();
    caller->Run("CD WORK");
    // The pattern covers the current directory alone: SUB\IN.TXT also ends in .TXT but isn't
    // renamed, and the next command relies on finding it there.
    EXPECT_EQ(caller->Run("REN *.TXT *.BAK"),
              (Lines{"C:\\WORK\\ONE.TXT --> C:\\WORK\\ONE.BAK",
                     "C:\\WORK\\TWO.TXT --> C:\\WORK\\TWO.BAK", "2 file(s) renamed"}));
    EXPECT_EQ(ReadAll(C("WORK/ONE.BAK")), "1");
    EXPECT_FALSE(fs::exists(C("WORK/ONE.TXT")));
    // A new name without a directory means the current directory, not that of the source. OUT.TXT
    // would thus land in WORK while IN.TXT is in SUB, which is a move; the last rename in this
    // test gives SUB on both sides and is accepted.
    EXPECT_EQ(caller->Run("REN SUB\\IN.TXT OUT.TXT"),
              Lines{"Can not rename across directories.  Use MOVE instead."});
    // Drive D is empty in this test, so the answer also shows that the drives are compared before
    // the source is looked for; otherwise it would be "File not found".
    EXPECT_EQ(caller->Run("RENAME D:A.TXT B.TXT"),
              Lines{"Can not rename across drives.  Use MOVE instead."});
    EXPECT_EQ(caller->Run("REN OLD.DAT TAKEN.DAT"), Lines{"Access denied"});
    EXPECT_EQ(caller->Foreground(1, caller->RowOf("Access denied")), LightRed);
    EXPECT_EQ(ReadAll(C("WORK/TAKEN.DAT")), "t");
    EXPECT_EQ(ReadAll(C("WORK/OLD.DAT")), "o");
    EXPECT_EQ(caller->Run("REN SUB\\IN.TXT SUB\\OUT.TXT"),
              (Lines{"C:\\WORK\\SUB\\IN.TXT --> C:\\WORK\\SUB\\OUT.TXT", "1 file(s) renamed"}));
    EXPECT_TRUE(fs::exists(C("WORK/SUB/OUT.TXT")));
}

// The date as DATE shows it, from this host's clock.
std::string DateInWords(std::time_t when) {
    static const char* const Days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                       "Thursday", "Friday", "Saturday"};
    static const char* const Months[] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
    std::tm local{};
    // localtime_r fills a structure of the caller's own and counts weekdays from Sunday as 0,
    // months from January as 0 and years from 1900. Weekday 3, day 5, month 0 and year 100 give
    // "Wednesday, 5 January 2000", with no zero before the day.
    localtime_r(&when, &local);
    return std::string(Days[local.tm_wday]) + ", " + std::to_string(local.tm_mday) + " " +
           Months[local.tm_mon] + " " + std::to_string(local.tm_year + 1900);
}

TEST_F(E2eFileChanges, DateAndTimeShownRefusedAndDeclined) {
    CallerOptions options;
    // This setting makes the door refuse to set the clock, so the commands below that are answered
    // Yes end in "Access denied" and leave the host's time alone.
    options.Environment = {{"KORAX_SET_CLOCK", "no"}};
    if (const char* zone = std::getenv("TZ")) {
        options.Environment.emplace_back("TZ", zone);  // the same local time as here
    }
    auto caller = Start({"/C+"}, options);
    // The clock is read on both sides of the command because midnight may fall between them; the
    // date shown has to match one of the two readings.
    const std::time_t before = std::time(nullptr);
    const Lines date = caller->Run("DATE");
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(date.size(), 1u);
    EXPECT_TRUE(date[0] == DateInWords(before) || date[0] == DateInWords(after)) << date[0];
    const Lines time = caller->Run("TIME");
    ASSERT_EQ(time.size(), 1u);
    EXPECT_TRUE(std::regex_match(time[0], std::regex("(1[0-2]|[1-9]):[0-5][0-9]:[0-5][0-9] [AP]M")))
        << time[0];
    EXPECT_EQ(caller->Foreground(1, caller->RowOf(time[0])), LightGreen);

    // Refused only where the clock would be set: after the checks and the question.
    EXPECT_EQ(caller->Run("DATE 2/29/97"), Lines{"Invalid parameter format"});
    EXPECT_EQ(caller->Run("TIME 24:00:00"), Lines{"Invalid parameter format"});
    // The question shows how the value was read: 00 becomes 2000, and 95 further down becomes
    // 1995. Single digits are padded, so 9:5:0 is shown as 09:05:00.
    EXPECT_EQ(caller->RunAnswering("DATE 1/5/00", {"y"}),
              (Lines{"Confirm command:  DATE 01/05/2000  (Yes/No) [Yes] Yes", "Access denied"}));
    EXPECT_EQ(caller->RunAnswering("TIME 9:5:0", {"\r"}),
              (Lines{"Confirm command:  TIME 09:05:00  (Yes/No) [Yes] Yes", "Access denied"}));
    EXPECT_EQ(caller->RunAnswering("DATE 12/25/95", {"n"}),
              (Lines{"Confirm command:  DATE 12/25/1995  (Yes/No) [Yes] No", "User abort"}));
    EXPECT_EQ(caller->RunAnswering("TIME 13:05:00", {"n"}),
              (Lines{"Confirm command:  TIME 13:05:00  (Yes/No) [Yes] No", "User abort"}));
    // The host's clock is where it was.
    const std::time_t now = std::time(nullptr);
    EXPECT_GE(now, before);
    EXPECT_LT(now - before, 600);
}

// A file of `size` bytes, `fill` repeated (sparse with none).
void MakeFile(const fs::path& path, std::uintmax_t size, const std::string& fill = "") {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    // The last piece is trimmed to what is left. For 65521 bytes with a 16-byte fill, 4095 whole
    // pieces make 65520 and the final write puts out 1 byte. An empty fill skips the loop, since
    // it would never advance.
    for (std::uintmax_t written = 0; !fill.empty() && written < size; written += fill.size()) {
        out.write(fill.data(), static_cast<std::streamsize>(
                                   std::min<std::uintmax_t>(fill.size(), size - written)));
    }
    // Closing flushes what the stream still buffers, so the resize works on the finished file.
    // With a fill the size is already right; without one the resize extends an empty file, and its
    // unwritten range reads as zeros.
    out.close();
    fs::resize_file(path, size);
}

// The names in a directory that are none of the given: an unfinished copy.
std::vector<std::string> OtherNames(const fs::path& directory,
                                    const std::vector<std::string>& known) {
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            others.push_back(name);
        }
    }
    return others;
}

TEST_F(E2eFileChanges, CopyAndMoveAsTheCallerUsesThem) {
    Write("WORK/README.TXT", "read me");
    Write("WORK/A.TXT", "alpha");
    // The two sizes differ by one byte, and the fills run in opposite directions, so a lost last
    // byte or swapped contents would show in the comparison with the sources.
    MakeFile(C("WORK/EXACT.BIN"), 65520, "0123456789abcdef");
    MakeFile(C("WORK/ONEMORE.BIN"), 65521, "fedcba9876543210");
    Write("WORK/RO.DAT", "read-only");
    chmod(C("WORK/RO.DAT").c_str(), 0444);
    Write("WORK/SUB/KEEP", "k");
    auto caller = Start();
    caller->Run("CD WORK");
    // Onto itself: asked, and refused at the open; the file stays whole.
    EXPECT_EQ(caller->RunAnswering("COPY README.TXT", {"y"}),
              (Lines{"Overwrite C:\\WORK\\README.TXT?  (Yes/No/All) [No] Yes", "Access denied",
                     "0 file(s) copied"}));
    EXPECT_EQ(ReadAll(C("WORK/README.TXT")), "read me");
    // SUB is an existing directory, so the files go into it under their own names. NEW, further
    // down, doesn't exist and is taken as the name of the copy. The files are listed by name,
    // A.TXT first, although README.TXT was written first.
    EXPECT_EQ(caller->Run("COPY *.TXT SUB"),
              (Lines{"C:\\WORK\\A.TXT --> C:\\WORK\\SUB\\A.TXT",
                     "C:\\WORK\\README.TXT --> C:\\WORK\\SUB\\README.TXT", "2 file(s) copied"}));
    EXPECT_EQ(caller->Foreground(1, caller->RowOf("2 file(s) copied")), LightGreen);
    EXPECT_EQ(caller->Run("COPY *.TXT *.BAK"),
              (Lines{"C:\\WORK\\A.TXT --> C:\\WORK\\A.BAK",
                     "C:\\WORK\\README.TXT --> C:\\WORK\\README.BAK", "2 file(s) copied"}));
    EXPECT_EQ(caller->Run("COPY README.TXT NEW"),
              (Lines{"C:\\WORK\\README.TXT --> C:\\WORK\\NEW", "1 file(s) copied"}));
    EXPECT_EQ(ReadAll(C("WORK/NEW")), "read me");
    EXPECT_EQ(caller->Run("COPY *.BIN SUB"),
              (Lines{"C:\\WORK\\EXACT.BIN --> C:\\WORK\\SUB\\EXACT.BIN",
                     "C:\\WORK\\ONEMORE.BIN --> C:\\WORK\\SUB\\ONEMORE.BIN", "2 file(s) copied"}));
    EXPECT_EQ(ReadAll(C("WORK/SUB/EXACT.BIN")), ReadAll(C("WORK/EXACT.BIN")));
    EXPECT_EQ(ReadAll(C("WORK/SUB/ONEMORE.BIN")), ReadAll(C("WORK/ONEMORE.BIN")));
    EXPECT_EQ(fs::file_size(C("WORK/SUB/ONEMORE.BIN")), 65521u);

    // No, Yes, All, and /Y.
    Write("WORK/SUB/A.TXT", "old a");
    Write("WORK/SUB/README.TXT", "old readme");
    // Yes and No hold for one file: declining A.TXT still leaves README.TXT to be asked about, and
    // the count covers what was really copied. All, in the next run, answers for the files that
    // follow as well, so one key is enough for both.
    EXPECT_EQ(caller->RunAnswering("COPY *.TXT SUB", {"n", "y"}),
              (Lines{"Overwrite C:\\WORK\\SUB\\A.TXT?  (Yes/No/All) [No] No",
                     "Overwrite C:\\WORK\\SUB\\README.TXT?  (Yes/No/All) [No] Yes",
                     "C:\\WORK\\README.TXT --> C:\\WORK\\SUB\\README.TXT", "1 file(s) copied"}));
    EXPECT_EQ(ReadAll(C("WORK/SUB/A.TXT")), "old a");
    EXPECT_EQ(ReadAll(C("WORK/SUB/README.TXT")), "read me");
    EXPECT_EQ(caller->RunAnswering("COPY *.TXT SUB", {"a"}),
              (Lines{"Overwrite C:\\WORK\\SUB\\A.TXT?  (Yes/No/All) [No] All",
                     "C:\\WORK\\A.TXT --> C:\\WORK\\SUB\\A.TXT",
                     "C:\\WORK\\README.TXT --> C:\\WORK\\SUB\\README.TXT", "2 file(s) copied"}));
    EXPECT_EQ(ReadAll(C("WORK/SUB/A.TXT")), "alpha");
    Write("WORK/SUB/A.TXT", "old a");
    EXPECT_EQ(caller->Run("COPY /Y *.TXT SUB"),
              (Lines{"C:\\WORK\\A.TXT --> C:\\WORK\\SUB\\A.TXT",
                     "C:\\WORK\\README.TXT --> C:\\WORK\\SUB\\README.TXT", "2 file(s) copied"}));
    EXPECT_EQ(ReadAll(C("WORK/SUB/A.TXT")), "alpha");

    // MOVE spares the read-only file and deletes what it moved.
    EXPECT_EQ(caller->Run("MOVE *.DAT D:"),
              (Lines{"C:\\WORK\\RO.DAT not moved:  file is read-only", "0 file(s) moved"}));
    EXPECT_EQ(caller->Run("MOVE NEW D:"), (Lines{"C:\\WORK\\NEW --> D:\\NEW", "1 file(s) moved"}));
    EXPECT_TRUE(fs::exists(C("WORK/RO.DAT")));
    EXPECT_FALSE(fs::exists(C("WORK/NEW")));
    EXPECT_EQ(ReadAll(fs::path(driveD_.Path()) / "NEW"), "read me");
    // A copy under way uses an extra name in the destination directory. After the declined,
    // replaced and plain copies above, just the five expected names may remain.
    EXPECT_TRUE(
        OtherNames(C("WORK/SUB"), {"A.TXT", "README.TXT", "EXACT.BIN", "ONEMORE.BIN", "KEEP"})
            .empty());
}

TEST_F(E2eFileChanges, ACopyOfThreeGibibytesIsWhole) {
    constexpr std::uintmax_t Size = 3ull << 30;
    // The copy is written out in full; the source is sparse.
    if (fs::space(node_.Path()).available < (4ull << 30)) {
        GTEST_SKIP() << "under 4 GiB free in " << node_.Path() << ": the 3 GiB copy is not tried";
    }
    MakeFile(C("BIG.BIN"), Size);
    // Marks beyond 2 and 4 GiB's signed and unsigned 32-bit offsets.
    const std::vector<std::pair<std::uintmax_t, char>> marks = {
        {0, 'a'}, {(1ull << 31) - 1, 'b'}, {1ull << 31, 'c'}, {Size - 1, 'd'}};
    {
        // Opening for both reading and writing keeps the existing contents. Opening for output
        // alone would truncate the file to nothing and lose its 3 GiB size.
        std::fstream out(C("BIG.BIN"), std::ios::in | std::ios::out | std::ios::binary);
        for (const auto& [offset, byte] : marks) {
            out.seekp(static_cast<std::streamoff>(offset));
            out.put(byte);
        }
    }
    auto caller = Start();
    const CallerTerminal::Mark mark = caller->Here();
    caller->Type("COPY BIG.BIN COPY.BIN\r");
    EXPECT_EQ(caller->OutputSince(mark, 300s),
              (Lines{"C:\\BIG.BIN --> C:\\COPY.BIN", "1 file(s) copied"}));
    const Lines listing = caller->Run("DIR COPY.BIN");
    EXPECT_NE(std::find_if(listing.begin(), listing.end(),
                           [](const std::string& line) {
                               return line.starts_with("COPY     BIN") &&
                                      line.find(" 3,221,225,472 ") != std::string::npos;
                           }),
              listing.end())
        << ::testing::PrintToString(listing);
    ASSERT_EQ(fs::file_size(C("COPY.BIN")), Size);
    std::ifstream in(C("COPY.BIN"), std::ios::binary);
    for (const auto& [offset, byte] : marks) {
        in.seekg(static_cast<std::streamoff>(offset));
        EXPECT_EQ(in.get(), byte) << offset;
    }
    in.close();
    fs::remove(C("COPY.BIN"));
    fs::remove(C("BIG.BIN"));
}

// True once the process has stopped (a signal's stop takes effect a moment
// after the signal is sent).
bool WaitUntilStopped(int pid) {
    for (int look = 0; look < 10000; ++look) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        // The second field of the stat line is the program's name in parentheses, which may itself
        // contain spaces or parentheses, so the search is for the last one. The state letter
        // follows after a space: in "123 (door) T 1" the parenthesis is at index 9 and the T at
        // 11.
        const std::size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T') {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// Types a copy command and holds the door still (SIGSTOP) while the copy is
// under way, which its fresh file beside the others shows, with at least
// one chunk of the `size` bytes still to go and its progress line seen by
// the caller. The fresh file's name; empty
// when the copy got too far before the door could be held (the door then
// runs on).
std::string StartCopyAndHold(CallerSession& caller, const fs::path& directory,
                             const std::string& command, const std::string& progress,
                             std::uintmax_t size) {
    // The names are taken before the command is typed, so the first name not among them is the
    // file the copy has just created. Nothing else may create files in this directory meanwhile.
    const std::vector<std::string> before = OtherNames(directory, {});
    caller.Type(command + "\r");
    std::string fresh;
    for (int look = 0; look < 100000 && fresh.empty(); ++look) {
        const std::vector<std::string> now = OtherNames(directory, before);
        if (!now.empty()) {
            fresh = now.front();
        } else {
            std::this_thread::sleep_for(100us);
        }
    }
    EXPECT_FALSE(fresh.empty()) << caller.ScreenText();
    const auto hold = [&] {
        caller.Door().Signal(SIGSTOP);
        EXPECT_TRUE(WaitUntilStopped(caller.Door().Pid()));
    };
    hold();
    // The fresh file comes a moment before the progress line is handed to
    // the line: when the door was held in between, it runs on until the
    // caller sees the line.
    caller.Pump(20ms);
    if (caller.Received().find(progress) == std::string::npos) {
        caller.Door().Signal(SIGCONT);
        EXPECT_TRUE(caller.WaitForText(progress)) << caller.ScreenText();
        hold();
    }
    // The door reads the source's size only after it has shown the line; a
    // copy held before its first chunk would take a source changed now at
    // its new size. Let it run on, a moment at a time, until it has written.
    std::error_code error;
    // The error code form is used because the fresh name may be gone by now if the copy has ended,
    // and that should lead to the empty result below and not to an exception.
    std::uintmax_t written = fs::file_size(directory / fresh, error);
    for (int tries = 0; !fresh.empty() && !error && written == 0 && tries < 1000; ++tries) {
        caller.Door().Signal(SIGCONT);
        std::this_thread::sleep_for(100us);
        hold();
        written = fs::file_size(directory / fresh, error);
    }
    // A door left stopped could neither finish the copy nor notice a hang-up, so it is released
    // before the caller is told to skip. Success alone returns with the door still held, and the
    // caller must then send SIGCONT itself.
    if (fresh.empty() || error || written == 0 || written >= size) {
        caller.Door().Signal(SIGCONT);
        return "";
    }
    return fresh;
}

constexpr const char* TooFast =
    "the copy was at its end before the door could be held; this machine is too fast for a "
    "2 GiB copy to be caught";

TEST_F(E2eFileChanges, AHangUpDuringACopyLeavesNoPartialFileAndTheOldCopy) {
    MakeFile(C("BIG.BIN"), 2ull << 30);
    Write("OLD.BIN", "the old copy");
    auto caller = Start();
    // The source is sparse and costs almost no disk, yet 2 GiB take long enough to copy that the
    // door can usually be held midway. /Y matters here: a question about OLD.BIN would keep the
    // copy from starting.
    const std::string fresh = StartCopyAndHold(*caller, C(""), "COPY BIG.BIN OLD.BIN /Y",
                                               "C:\\BIG.BIN --> C:\\OLD.BIN", 2ull << 30);
    if (fresh.empty()) {
        GTEST_SKIP() << TooFast;
    }
    // The line is dropped while the door is still stopped, so the hang-up is already waiting when
    // it continues. In the other order the copy could finish first and replace OLD.BIN.
    caller->HangUp();
    caller->Door().Signal(SIGCONT);
    ASSERT_TRUE(caller->Door().WaitForExit(30s));
    EXPECT_EQ(caller->Door().ExitCode(), 0);
    EXPECT_FALSE(fs::exists(C(fresh)));
    EXPECT_EQ(ReadStart(C("OLD.BIN")), "the old copy");
    EXPECT_EQ(fs::file_size(C("BIG.BIN")), 2ull << 30);
    fs::remove(C("BIG.BIN"));
}

TEST_F(E2eFileChanges, ASourceThatShrinksDuringItsCopyIsAReadError) {
    MakeFile(C("BIG.BIN"), 2ull << 30);
    Write("OLD.BIN", "the old copy");
    auto caller = Start();
    // The mark is set before the helper types the command, so the progress line that the helper
    // waits for is still part of the output compared at the end.
    const CallerTerminal::Mark mark = caller->Here();
    const std::string fresh = StartCopyAndHold(*caller, C(""), "MOVE BIG.BIN OLD.BIN /Y",
                                               "C:\\BIG.BIN --> C:\\OLD.BIN", 2ull << 30);
    if (fresh.empty()) {
        GTEST_SKIP() << TooFast;
    }
    fs::resize_file(C("BIG.BIN"), 1 << 20);  // someone outside the door cuts it short
    caller->Door().Signal(SIGCONT);
    // The error text follows the progress text directly, "OLD.BINDisk", because the progress line
    // is ended only once the copy has succeeded or failed.
    EXPECT_EQ(caller->OutputSince(mark, 60s),
              (Lines{"C:\\BIG.BIN --> C:\\OLD.BINDisk read error", "0 file(s) moved"}));
    EXPECT_FALSE(fs::exists(C(fresh)));
    EXPECT_EQ(ReadStart(C("OLD.BIN")), "the old copy");
    EXPECT_EQ(fs::file_size(C("BIG.BIN")), 1u << 20);  // MOVE kept its source
    fs::remove(C("BIG.BIN"));
}

// Drive D a file system of 1 MiB, in a private mount namespace of the door's.
TEST_F(E2eFileChanges, AFullDiskEndsTheCopyAndKeepsEverythingElse) {
    CallerOptions options;
    options.Wrapper = SmallDriveWrapper(driveD_.Path(), "1m");
    if (options.Wrapper.empty()) {
        GTEST_SKIP() << "a private mount namespace with a small file system is not permitted "
                        "here (unshare -m, mount -t tmpfs): the full-disk copy is not tried";
    }
    MakeFile(C("BIG.BIN"), 3 << 20, "full disk ");
    Write("SMALL.TXT", "the old copy");
    auto caller = Start({}, options);
    // The small file system exists in the door's mount namespace alone; in this process the same
    // path shows an empty directory. The door's root under /proc leads to its view and works while
    // the door runs. relative_path() drops the leading slash, since joining an absolute path would
    // discard everything before it.
    const fs::path smallDrive = fs::path("/proc") / std::to_string(caller->Door().Pid()) / "root" /
                                fs::path(driveD_.Path()).relative_path();
    // This puts a small file under the name that the MOVE is about to replace, so the first
    // failure tests a destination that exists and the second, NEW.BIN, one that doesn't.
    EXPECT_EQ(caller->Run("COPY SMALL.TXT D:BIG.BIN"),
              (Lines{"C:\\SMALL.TXT --> D:\\BIG.BIN", "1 file(s) copied"}));
    EXPECT_EQ(caller->Run("MOVE BIG.BIN D: /Y"),
              (Lines{"C:\\BIG.BIN --> D:\\BIG.BINDisk write error", "0 file(s) moved"}));
    EXPECT_EQ(caller->Run("COPY BIG.BIN D:NEW.BIN"),
              (Lines{"C:\\BIG.BIN --> D:\\NEW.BINDisk write error", "0 file(s) copied"}));
    // The source stays, the old destination is as it was, nothing half-written.
    EXPECT_EQ(fs::file_size(C("BIG.BIN")), 3u << 20);
    EXPECT_EQ(ReadAll(smallDrive / "BIG.BIN"), "the old copy");
    EXPECT_TRUE(OtherNames(smallDrive, {"BIG.BIN"}).empty());
}

// Drive D a file system of 8 MiB: COPY leaves it the reserve (by default
// 5%, 410 KiB) even where the file itself would fit, and keeps nothing of
// a copy stopped so; a reserve of 0 lets the same copy fill the disk.
TEST_F(E2eFileChanges, CopyStopsAtTheDiskReserve) {
    CallerOptions options;
    options.Wrapper = SmallDriveWrapper(driveD_.Path(), "8m");
    if (options.Wrapper.empty()) {
        GTEST_SKIP() << "a private mount namespace with a small file system is not permitted "
                        "here (unshare -m, mount -t tmpfs): the reserve is not tried";
    }
    // Of 8,388,608 bytes the reserve takes about 419,430. This file would leave 388,608, too
    // little, so its copy is stopped; the 7 MiB file leaves 1,048,576 and passes.
    MakeFile(C("NEARLY.BIN"), 8'000'000, "nearly all ");
    MakeFile(C("FITS.BIN"), 7 << 20, "fits ");
    {
        auto caller = Start({}, options);
        const fs::path smallDrive = fs::path("/proc") / std::to_string(caller->Door().Pid()) /
                                    "root" / fs::path(driveD_.Path()).relative_path();
        EXPECT_EQ(caller->Run("COPY NEARLY.BIN D:"),
                  (Lines{"C:\\NEARLY.BIN --> D:\\NEARLY.BINDisk write error", "0 file(s) copied"}));
        // The stopped copy must have given its space back, or the 7 MiB file that follows wouldn't
        // fit.
        EXPECT_TRUE(OtherNames(smallDrive, {}).empty());
        EXPECT_EQ(caller->Run("COPY FITS.BIN D:"),
                  (Lines{"C:\\FITS.BIN --> D:\\FITS.BIN", "1 file(s) copied"}));
        EXPECT_EQ(fs::file_size(smallDrive / "FITS.BIN"), 7u << 20);
    }
    // The first session has ended with its block, and the new one has to start with an empty small
    // drive: FITS.BIN and NEARLY.BIN together are larger than 8 MiB. The wrapper is still set in
    // these options, so just the environment changes.
    options.Environment = {{"KORAX_DISK_RESERVE", "0"}};
    auto caller = Start({}, options);
    EXPECT_EQ(caller->Run("COPY NEARLY.BIN D:"),
              (Lines{"C:\\NEARLY.BIN --> D:\\NEARLY.BIN", "1 file(s) copied"}));
}

}  // namespace
}  // namespace korax::e2e
