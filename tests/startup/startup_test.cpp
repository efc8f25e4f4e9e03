// Start-up against the cases a sysop's command line and configuration file
// can take: the usage text, the defaults, the keyword and switch tables, the
// number rule, the file search, and the framing of every message.
#include "startup/startup.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "startup/exit_handler.h"
#include "startup_fixture.h"
#include "support/fake_fossil.h"
#include "support/usage_text.h"
#include "support/test_names.h"

namespace korax::startup {
namespace {

using testing::StartUpFixture;
using Lines = std::vector<std::string>;

// These rows stand above the usage text and above errors found in the arguments or the
// configuration file, so those expected screens are built as Concat(Banner, ...). Tests in which
// DOOR.SYS is read expect them to be gone.
const Lines Banner = {"KORAX v1.2 -- command shell door for Palisade",
                      "Copyright (C) 2026 The KORAX authors"};

Lines Concat(Lines first, const Lines& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// ---- The number rule and JoinPath ------------------------------------------

struct WaitCase {
    const char* Text;
    int Expected;  // -1: not a number
};

class OverflowWaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(OverflowWaitTest, FollowsTheNumberRule) {
    const std::optional<std::uint8_t> wait = OverflowWaitFrom(GetParam().Text);
    if (GetParam().Expected < 0) {
        EXPECT_FALSE(wait.has_value());
    } else {
        ASSERT_TRUE(wait.has_value());
        EXPECT_EQ(*wait, GetParam().Expected);
    }
}

// A number is cut down to its low byte, and a result of 0 becomes 1: 300 is 256 + 44 and gives 44,
// while 256 leaves 0 and so gives 1. Decimal text must fit a signed 32-bit integer, so 2147483648
// is refused; hexadecimal after $ may use all 32 bits, so $FFFFFFFF counts as -1 and gives 255. A
// sign may come before the $, as in -$1. Blanks, trailing letters and a lone sign or $ make the
// text no number.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverflowWaitTest,
    ::testing::Values(WaitCase{"10", 10}, WaitCase{"0", 1}, WaitCase{"300", 44}, WaitCase{"256", 1},
                      WaitCase{"-1", 255}, WaitCase{"+7", 7}, WaitCase{"$1F", 31},
                      WaitCase{"$ff", 255}, WaitCase{"-$1", 255}, WaitCase{"2147483647", 255},
                      WaitCase{"-2147483648", 1}, WaitCase{"$FFFFFFFF", 255},
                      WaitCase{"2147483648", -1}, WaitCase{"$100000000", -1}, WaitCase{"", -1},
                      WaitCase{"+", -1}, WaitCase{"$", -1}, WaitCase{"abc", -1}, WaitCase{"1F", -1},
                      WaitCase{" 5", -1}, WaitCase{"5 ", -1}, WaitCase{"5x", -1},
                      WaitCase{"99999999999999999999", -1}),
    [](const auto& info) { return "Text" + testing::NamePart(info.param.Text); });

// A separator is added only where the directory does not already end in one, and a host path's
// forward slash counts too. An empty directory gives \DOOR.SYS in the root, not the bare file
// name.
TEST(JoinPathTest, PutsOneBackslashBetween) {
    EXPECT_EQ(JoinPath("C:\\BBS", "DOOR.SYS"), "C:\\BBS\\DOOR.SYS");
    EXPECT_EQ(JoinPath("C:\\BBS\\", "DOOR.SYS"), "C:\\BBS\\DOOR.SYS");
    EXPECT_EQ(JoinPath("", "DOOR.SYS"), "\\DOOR.SYS");
    EXPECT_EQ(JoinPath("C:", "DOOR.SYS"), "C:\\DOOR.SYS");
    EXPECT_EQ(JoinPath("/srv/bbs/", "DOOR.SYS"), "/srv/bbs/DOOR.SYS");
}

// ---- The usage text -----------------------------------------------------------

// The usage text ends with an empty line on the screen.
const Lines Usage = Concat(testing::UsageText, {""});

class UsageTest : public StartUpFixture, public ::testing::WithParamInterface<Lines> {};

TEST_P(UsageTest, ShowsTheUsageTextAndEnds) {
    // A configuration error or a missing DOOR.SYS would come later.
    Write("BAD.CFG", "FOO=1\n");
    EXPECT_TRUE(RunStartUp(GetParam()));
    EXPECT_EQ(Written(), Concat(Banner, Usage));
}

// A question mark wins over everything else, wherever it stands in an argument. In the last case
// BAD.CFG and /X+ would both be errors of their own, yet the a? after them still brings up the
// usage text.
INSTANTIATE_TEST_SUITE_P(Arguments, UsageTest,
                         ::testing::Values(Lines{"/?"}, Lines{"-?"}, Lines{"@x?y"},
                                           Lines{"/W+", "?"}, Lines{"@BAD.CFG", "/X+", "a?"}),
                         [](const auto& info) {
                             std::string name;
                             for (const std::string& argument : info.param) {
                                 name += (name.empty() ? "" : "_") + testing::NamePart(argument);
                             }
                             return name;
                         });

// ---- Settings from the configuration file and the switches ------------------------

struct SettingsCase {
    const char* Name;
    const char* ConfigText;  // written to KORAX.CFG when not null
    Lines Arguments;
    bool ExternalCommandsDisabled;
    bool WatchdogEnabled;
    bool CarefulMode;
    int OverflowWait;
};

class SettingsTest : public StartUpFixture, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsTest, SetsTheShellSettings) {
    const SettingsCase& c = GetParam();
    if (c.ConfigText != nullptr) {
        Write("KORAX.CFG", c.ConfigText);
    }
    // ReadSettings runs alone here, without the rest of StartUp. When it ends the program, the
    // printed rows carry its message, which tells why the case failed.
    ASSERT_TRUE(RunReadSettings(c.Arguments).has_value()) << ::testing::PrintToString(Rows());
    EXPECT_EQ(Settings.ExternalCommandsDisabled, c.ExternalCommandsDisabled);
    EXPECT_EQ(Settings.WatchdogEnabled, c.WatchdogEnabled);
    EXPECT_EQ(Settings.CarefulMode, c.CarefulMode);
    EXPECT_EQ(Settings.OverflowWait, c.OverflowWait);
}

// For /E a minus turns external commands off, while a plus or an x turns them on; for /W an x
// turns the watchdog off. Arguments of one or two characters, such as /W, change nothing. The file
// is applied before the switches wherever its @ argument stands: in SwitchWinsOverFile /E+ comes
// first and still overrides the file's off. Only the first @ argument is used, so a missing second
// file is no error. Lines may end in CR, LF or both.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsTest,
    ::testing::Values(
        SettingsCase{"Defaults", nullptr, {}, false, false, false, 5},
        SettingsCase{"ExtMinus", nullptr, {"/E-"}, true, false, false, 5},
        SettingsCase{"ExtPlus", nullptr, {"/E-", "/E+"}, false, false, false, 5},
        SettingsCase{"ExtOther", nullptr, {"/E-", "/Ex"}, false, false, false, 5},
        SettingsCase{"ExtLowerCase", nullptr, {"/e-"}, true, false, false, 5},
        SettingsCase{"TwoCharactersIgnored", nullptr, {"/W", "/E", "/"}, false, false, false, 5},
        SettingsCase{"WatchdogLowerCase", nullptr, {"/w+"}, false, true, false, 5},
        SettingsCase{"WatchdogOther", nullptr, {"/W+", "/Wx"}, false, false, false, 5},
        SettingsCase{"Careful", nullptr, {"/C+"}, false, false, true, 5},
        SettingsCase{"NotASwitch", nullptr, {"E-", "-E-", "x"}, false, false, false, 5},
        SettingsCase{"Overflow10", nullptr, {"/O:10"}, false, false, false, 10},
        SettingsCase{"OverflowEquals", nullptr, {"/O=10"}, false, false, false, 10},
        SettingsCase{"OverflowZero", nullptr, {"/O:0"}, false, false, false, 1},
        SettingsCase{"OverflowLowerCase", nullptr, {"/o:$20"}, false, false, false, 32},
        SettingsCase{
            "ConfigFile",
            "externalcommands = off\r\n; a comment line\r\n\r\nOverflowWait=3 ; minutes\r\n",
            {"@KORAX.CFG"},
            true,
            false,
            false,
            3},
        SettingsCase{"SwitchWinsOverFile",
                     "externalcommands = off\nCAREFUL = yes\nwatchdog=ON\n",
                     {"/E+", "@KORAX.CFG", "/C-"},
                     false,
                     true,
                     false,
                     5},
        SettingsCase{"LinesEndInCrAlone",
                     "WATCHDOG = ON\rCAREFUL = ON\rOVERFLOWWAIT = 300\r",
                     {"@KORAX.CFG"},
                     false,
                     true,
                     true,
                     44},
        SettingsCase{"LastLineWithoutEnd",
                     "CAREFUL = ON\n;\n  \n   ; note\nOVERFLOWWAIT = $FF",
                     {"@KORAX.CFG"},
                     false,
                     false,
                     true,
                     255},
        SettingsCase{
            "CommentLineLast", "CAREFUL = ON\n; the end", {"@KORAX.CFG"}, false, false, true, 5},
        SettingsCase{"OnlyTheFirstAtFile",
                     "CAREFUL = ON\n",
                     {"@KORAX.CFG", "@MISSING.CFG"},
                     false,
                     false,
                     true,
                     5}),
    [](const auto& info) { return std::string(info.param.Name); });

struct PathCase {
    const char* Name;
    const char* ConfigText;
    Lines Arguments;
    // An empty expected path means that no directory was named and the search found no file.
    const char* DoorSysPath;
    const char* ConfigPath;
};

class PathsTest : public StartUpFixture, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathsTest, GivesTheDoorSysAndConfigNames) {
    const PathCase& c = GetParam();
    if (c.ConfigText != nullptr) {
        Write("KORAX.CFG", c.ConfigText);
    }
    const std::optional<StartUpPaths> paths = RunReadSettings(c.Arguments);
    ASSERT_TRUE(paths.has_value());
    EXPECT_EQ(paths->DoorSysPath, c.DoorSysPath);
    EXPECT_EQ(paths->ConfigPath, c.ConfigPath);
}

// A directory given by switch or keyword is joined with the file name without a check that the
// file exists; the test writes none there. Switch values keep their case, while file values are
// upper-cased: c:\door in the file gives C:\DOOR\DOOR.SYS, but /d:c:\bbs gives c:\bbs\DOOR.SYS. An
// empty /D: still counts as given and leads to \DOOR.SYS.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathsTest,
    ::testing::Values(
        PathCase{"NothingHere", nullptr, {}, "", ""},
        PathCase{"DoorPath", nullptr, {"/D:C:\\BBS"}, "C:\\BBS\\DOOR.SYS", ""},
        PathCase{"DoorPathWithBackslash", nullptr, {"/D:C:\\BBS\\"}, "C:\\BBS\\DOOR.SYS", ""},
        PathCase{"DoorPathEmpty", nullptr, {"/D:"}, "\\DOOR.SYS", ""},
        PathCase{"DoorPathKeepsCase", nullptr, {"/d:c:\\bbs"}, "c:\\bbs\\DOOR.SYS", ""},
        PathCase{"ConfigPath", nullptr, {"/T:C:\\QX"}, "", "C:\\QX\\CONFIG.QX"},
        PathCase{"KeywordsUpperCased",
                 "DOORSYS = c:\\door\nconfigqx = c:\\qx\\\n",
                 {"@KORAX.CFG"},
                 "C:\\DOOR\\DOOR.SYS",
                 "C:\\QX\\CONFIG.QX"},
        PathCase{"SwitchWinsOverKeyword",
                 "DOORSYS = c:\\door\n",
                 {"@KORAX.CFG", "/D:D:\\x"},
                 "D:\\x\\DOOR.SYS",
                 ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(StartUpFixture, DefaultsFindDoorSysHereAndConfigAlongThePath) {
    Write("DOOR.SYS", DoorSys());
    Write("first/README", "not the board's");
    Write("second/CONFIG.QX", "found");
    Write("third/CONFIG.QX", "too late");
    Write("CONFIG.QX/README", "a directory of that name does not count");
    // The search passes over the empty entry before the first semicolon, then a directory without
    // the file, and stops at the second directory, so the third is not reached. The second entry
    // ends in a backslash to show that the result still has a single one.
    Settings.SavedPath =
        ";" + Dos(Node / "first") + ";" + Dos(Node / "second") + "\\;" + Dos(Node / "third");
    const std::optional<StartUpPaths> paths = RunReadSettings({});
    ASSERT_TRUE(paths.has_value());
    EXPECT_EQ(paths->DoorSysPath, "DOOR.SYS");
    EXPECT_EQ(paths->ConfigPath, Dos(Node / "second") + "\\CONFIG.QX");
}

TEST_F(StartUpFixture, DoorSysIsLookedForInTheCurrentDirectoryOnly) {
    Write("elsewhere/DOOR.SYS", DoorSys());
    // The search path serves CONFIG.QX only. DoorSysPath comes back empty, and ReadSettings does
    // not itself end the program over it.
    Settings.SavedPath = Dos(Node / "elsewhere");
    const std::optional<StartUpPaths> paths = RunReadSettings({});
    ASSERT_TRUE(paths.has_value());
    EXPECT_EQ(paths->DoorSysPath, "");
}

// ---- Errors and their framing ---------------------------------------------------------

struct ErrorCase {
    const char* Name;
    const char* ConfigText;
    Lines Arguments;
    Lines Shown;  // after the banner
};

class ErrorTest : public StartUpFixture, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorTest, ShowsTheMessageAndEnds) {
    const ErrorCase& c = GetParam();
    // With DOOR.SYS in place, its not-found message cannot mix with the rows under test.
    Write("DOOR.SYS", DoorSys());
    if (c.ConfigText != nullptr) {
        Write("KORAX.CFG", c.ConfigText);
    }
    EXPECT_TRUE(RunStartUp(c.Arguments));
    EXPECT_EQ(Written(), Concat(Banner, c.Shown));
    EXPECT_EQ(platform::ExitProc, nullptr);
}

// Messages about the configuration file or the overflow wait have an empty row before them, while
// Invalid parameter follows the banner directly. A bad line with an equals sign is shown rebuilt,
// in upper case and with one blank on either side, so FOO=1 appears as FOO = 1. A line without one
// keeps its case and loses only its comment. Wait values keep their case from a switch but not
// from the file. In SwitchesInOrder /Q is too short to be judged, and /Qz is reported before /X+
// is reached.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorTest,
    ::testing::Values(
        ErrorCase{"ConfigMissing",
                  nullptr,
                  {"@NOFILE.CFG"},
                  {"", "Configuration file NOFILE.CFG not found!", ""}},
        ErrorCase{
            "ConfigIsADirectory", nullptr, {"@."}, {"", "Configuration file . not found!", ""}},
        ErrorCase{"ConfigEmptyName", nullptr, {"@"}, {"", "Configuration file  not found!", ""}},
        ErrorCase{"OnOffValue",
                  "; careful\nCAREFUL = maybe\n",
                  {"@KORAX.CFG"},
                  {"", "Invalid configuration file command:  CAREFUL = MAYBE", ""}},
        ErrorCase{"UnknownKeyword",
                  "FOO=1\n",
                  {"@KORAX.CFG"},
                  {"", "Invalid configuration file command:  FOO = 1", ""}},
        ErrorCase{"NoEquals",
                  "WATCHDOG = ON\nWATCHDOG\n",
                  {"@KORAX.CFG"},
                  {"", "Invalid configuration file command:  WATCHDOG", ""}},
        ErrorCase{"NoEqualsKeepsCase",
                  "watchdog ; on\n",
                  {"@KORAX.CFG"},
                  {"", "Invalid configuration file command:  watchdog", ""}},
        ErrorCase{"TabIsNotABlank",
                  "\tCAREFUL = ON\n",
                  {"@KORAX.CFG"},
                  {"", "Invalid configuration file command:  \tCAREFUL = ON", ""}},
        ErrorCase{"OverflowKeyword",
                  "OVERFLOWWAIT = 1x\n",
                  {"@KORAX.CFG"},
                  {"", "Invalid overflow wait value:  1X", ""}},
        ErrorCase{"OverflowEmptyKeyword",
                  "OVERFLOWWAIT =\n",
                  {"@KORAX.CFG"},
                  {"", "Invalid overflow wait value:", ""}},
        ErrorCase{
            "OverflowSwitchEmpty", nullptr, {"/O:"}, {"", "Invalid overflow wait value:", ""}},
        ErrorCase{"OverflowSwitchText",
                  nullptr,
                  {"/O:abc"},
                  {"", "Invalid overflow wait value:  abc", ""}},
        ErrorCase{"DoorSwitchWithoutColon", nullptr, {"/DX"}, {"Invalid parameter:  /DX", ""}},
        ErrorCase{"ConfigSwitchWithoutColon",
                  nullptr,
                  {"/T=C:\\QX"},
                  {"Invalid parameter:  /T=C:\\QX", ""}},
        ErrorCase{"UnknownSwitch", nullptr, {"/X+"}, {"Invalid parameter:  /X+", ""}},
        ErrorCase{"FileBeforeSwitches",
                  "FOO=1\n",
                  {"/X+", "@KORAX.CFG"},
                  {"", "Invalid configuration file command:  FOO = 1", ""}},
        ErrorCase{"SwitchesInOrder",
                  nullptr,
                  {"/C+", "/Q", "/Qz", "/X+"},
                  {"Invalid parameter:  /Qz", ""}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(StartUpFixture, ConfigurationFileThatCannotBeOpenedIsReported) {
    // A socket on disk exists as a file but cannot be opened, whoever runs the test.
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (Node / "SOCKET.CFG").string();
    // Strictly less leaves room for the closing zero, which address{} already supplied. A longer
    // temporary path would overrun sun_path in the copy below.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    // bind creates the file that the test needs. Closing the socket does not remove it; that
    // happens with the temporary tree.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_TRUE(RunStartUp({"@SOCKET.CFG"}));
    close(listener);
    EXPECT_EQ(Written(), Concat(Banner, {"", "Error reading SOCKET.CFG", ""}));
}

TEST_F(StartUpFixture, MissingDoorSysGivesBothMessagesInTheirColours) {
    EXPECT_TRUE(RunStartUp({}));
    // The missing DOOR.SYS does not end the run by itself; the FOSSIL error follows and adds the
    // second message. With the banner in rows 1 and 2, DOOR.SYS not found! is row 3, and two empty
    // rows put the FOSSIL message on row 6, whose colour is checked next.
    EXPECT_EQ(Written(), Concat(Banner, {"DOOR.SYS not found!", "", "",
                                         "Error initializing FOSSIL driver!", ""}));
    EXPECT_EQ(Platform.Screen.At(1, 6).Attribute, 0x0C);
    // The red of the message must not stay behind on the sysop's screen once the program has
    // ended.
    EXPECT_EQ(Platform.Screen.TextAttribute(), 0x07);
    EXPECT_EQ(platform::ExitProc, nullptr);
}

TEST_F(StartUpFixture, DoorLinkComesBeforeTheMissingConfigQx) {
    Write("DOOR.SYS", DoorSys());
    EXPECT_TRUE(RunStartUp({}));
    EXPECT_EQ(Written(), (Lines{"CONFIG.QX not found!", ""}));
    // Row 25 already shows the caller, so the link came up before CONFIG.QX was missed. Written
    // ends at row 24, which is why this row is read directly.
    EXPECT_EQ(Platform.Screen.RowText(25).substr(0, 18), "User:  Test Caller");
}

// ---- A whole start-up ------------------------------------------------------------------

TEST_F(StartUpFixture, CompleteStartUpLoadsTheBoardAndInstallsTheExitHandler) {
    Write("node/DOOR.SYS", DoorSys());
    // DOOR.SYS and the board lie in two directories, neither of them the current one, so they are
    // found only through /D and /T. DataDir needs its closing backslash; the directories in the
    // switches do not.
    WriteBoard("[config]\nDataDir = " + Dos(Node / "board") +
                   "\\\n[protocol A]\nName = ZMODEM\nActive = yes\n",
               "board");
    EXPECT_FALSE(RunStartUp({"/D:" + Dos(Node / "node"), "/T:" + Dos(Node / "board"), "/E-"}))
        << ::testing::PrintToString(Rows());
    EXPECT_EQ(door::Link().CallerName, "Test Caller");
    EXPECT_TRUE(Settings.ExternalCommandsDisabled);
    EXPECT_EQ(ProtocolTable[0].Name, "ZMODEM");
    EXPECT_EQ(platform::ExitProc, &ExitHandler);
    EXPECT_EQ(util::WindowsInfo.WindowsMinor, -1);  // DetectWindows ran
    EXPECT_EQ(Written(), Lines{});
}

TEST_F(StartUpFixture, FailingProtocolFileSkipsWindowsCheckAndExitHandler) {
    Write("DOOR.SYS", DoorSys());
    WriteBoard("[config]\nDataDir = " + Dos(Node) + "\n");  // no trailing backslash
    // A data file that cannot be read makes StartUp return early instead of ending the program, so
    // RunStartUp gives false just as it does after success. The checks below are what tell the two
    // apart.
    EXPECT_FALSE(RunStartUp({}));
    EXPECT_EQ(Written(), Lines{"Error reading " + Dos(Node) + "PROTOCOL.DAT"});
    EXPECT_EQ(platform::ExitProc, nullptr);
    EXPECT_EQ(util::WindowsInfo.WindowsMinor, 0);  // DetectWindows did not run
}

// Local mode reads its keys from the local keyboard alone: with no one at
// it, whatever else went well, the door does not start.
TEST_F(StartUpFixture, LocalModeOnAHeadlessConsoleIsRefused) {
    platform::NoKeyboard headless;
    platform::Installed().Keyboard = &headless;
    WriteBoard(BoardHere());
    // COM0:, an empty port line and COM17: all lead to local mode, so each of them has to be
    // refused.
    for (const char* port : {"COM0:", "", "COM17:"}) {
        Write("DOOR.SYS", DoorSys(port));
        // Written takes all rows above the cursor, so the window is cleared to keep the previous
        // run's message out of this one's.
        Platform.Screen.ClearWindow();
        EXPECT_TRUE(RunStartUp({})) << port;
        EXPECT_EQ(
            Written(),
            (Lines{"", "Local mode needs the sysop's terminal; this console is headless!", ""}))
            << port;
        EXPECT_EQ(platform::ExitProc, nullptr) << port;
    }
    // A caller on a line can type.
    testing::RecordingFossilDriver line;
    // The headless keyboard is still installed. With a driver for the line and COM1: as the port,
    // start-up succeeds without a local keyboard.
    platform::Installed().Fossil = &line;
    Write("DOOR.SYS", DoorSys("COM1:"));
    Platform.Screen.ClearWindow();
    EXPECT_FALSE(RunStartUp({})) << ::testing::PrintToString(Rows());
    // line and headless are locals that end with this test, before the fixture is destroyed, so
    // the platform must stop pointing at them. The check above is an EXPECT, which carries on
    // after a failure, so these two lines are reached in that case too.
    platform::Installed().Fossil = &Platform.NoFossil;
    platform::Installed().Keyboard = &Platform.Keyboard;
}

// ---- The DOS search path from the host's PATH ------------------------------------------

}  // namespace
}  // namespace korax::startup
