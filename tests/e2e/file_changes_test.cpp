// DEL, TYPE, COPY, MOVE, REN, DATE and TIME as a caller sees them, and the
// files on disk afterwards. Drive C is the node directory itself; drive D a
// second directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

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
namespace fs = std::filesystem;

constexpr int LightRed = 12;
constexpr int LightGreen = 10;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class E2eFileChanges : public ::testing::Test {
  protected:
    // The door on the node, at C:\, with the caller at the prompt.
    std::unique_ptr<CallerSession> Start(std::vector<std::string> arguments = {},
                                         CallerOptions options = {}) {
        options.BoardDescription = "[config]\nDataDir = C:\\\n";
        options.Arguments = std::move(arguments);
        options.Environment.insert(options.Environment.end(), {{"KORAX_DRIVE_C", node_.Path()},
                                                               {"KORAX_DRIVE_D", driveD_.Path()}});
        auto caller = std::make_unique<CallerSession>(node_, options);
        EXPECT_NE(caller->WaitForPrompt(), 0) << caller->ScreenText();
        return caller;
    }

    fs::path C(const std::string& relative) const { return fs::path(node_.Path()) / relative; }
    void Write(const std::string& relative, const std::string& content) const {
        node_.Write(relative, content);
    }

    TempDir node_;
    TempDir driveD_;
};

TEST_F(E2eFileChanges, DelSparesWhatItMustAndAsksForAllFiles) {
    for (const char* name : {"WORK/A.TXT", "WORK/B.TXT", "WORK/RO.TXT", "WORK/.HID.TXT",
                             "WORK/SYS.TXT", "WORK/KEEP.DAT", "WORK/SUB/IN.TXT"}) {
        Write(name, "x");
    }
    chmod(C("WORK/RO.TXT").c_str(), 0444);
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
    EXPECT_EQ(caller->Run("ERASE SUB"), Lines{"Deleted 0 file(s)"});
    EXPECT_EQ(caller->Run("DEL NOSUCH.TXT"), Lines{"File not found"});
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

TEST_F(E2eFileChanges, DelInCarefulModeAsksBothQuestions) {
    Write("WORK/A.TXT", "a");
    auto caller = Start({"/C+"});
    EXPECT_EQ(caller->RunAnswering("DEL WORK\\*.*", {"y", "n"}),
              (Lines{"Confirm command:  DEL C:\\WORK\\*.*  (Yes/No) [Yes] Yes",
                     "All files in C:\\WORK\\ will be deleted!", "Continue?  (Yes/No) [No] No"}));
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
    Write("CTRLZ.TXT",
          "before\nhalf\x1A"
          "after\nmore\n");
    Write("EMPTY.TXT", "");
    Write("ART.ANS", "\x1b[1;31mred\x1b[0m\n");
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

TEST_F(E2eFileChanges, RenRenamesInPlaceAndNeverReplaces) {
    Write("WORK/ONE.TXT", "1");
    Write("WORK/TWO.TXT", "2");
    Write("WORK/SUB/IN.TXT", "i");
    Write("WORK/TAKEN.DAT", "t");
    Write("WORK/OLD.DAT", "o");
    auto caller = Start();
    caller->Run("CD WORK");
    EXPECT_EQ(caller->Run("REN *.TXT *.BAK"),
              (Lines{"C:\\WORK\\ONE.TXT --> C:\\WORK\\ONE.BAK",
                     "C:\\WORK\\TWO.TXT --> C:\\WORK\\TWO.BAK", "2 file(s) renamed"}));
    EXPECT_EQ(ReadAll(C("WORK/ONE.BAK")), "1");
    EXPECT_FALSE(fs::exists(C("WORK/ONE.TXT")));
    EXPECT_EQ(caller->Run("REN SUB\\IN.TXT OUT.TXT"),
              Lines{"Can not rename across directories.  Use MOVE instead."});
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
    localtime_r(&when, &local);
    return std::string(Days[local.tm_wday]) + ", " + std::to_string(local.tm_mday) + " " +
           Months[local.tm_mon] + " " + std::to_string(local.tm_year + 1900);
}

TEST_F(E2eFileChanges, DateAndTimeShownRefusedAndDeclined) {
    CallerOptions options;
    options.Environment = {{"KORAX_SET_CLOCK", "no"}};
    if (const char* zone = std::getenv("TZ")) {
        options.Environment.emplace_back("TZ", zone);  // the same local time as here
    }
    auto caller = Start({"/C+"}, options);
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

}  // namespace
}  // namespace korax::e2e
