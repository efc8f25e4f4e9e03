// The built door started as a board starts it: its command line, its
// configuration file, DOOR.SYS and the board's files made by the built
// korax-boardfiles, and what the sysop's screen shows when start-up ends.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/caller_session.h"
#include "support/korax_process.h"
#include "support/usage_text.h"

namespace korax::e2e {
namespace {

using Lines = std::vector<std::string>;

// Compared with rows 1 and 2 of the screen in the tests that stop before the DoorLink is built.
// Tests that get further leave it out of their expected rows, because building the DoorLink clears
// the main window.
const Lines Banner = {"KORAX v1.2 -- command shell door for Palisade",
                      "Copyright (C) 2026 The KORAX authors"};

// A text of blanks only, or an empty one, gives npos from find_last_not_of. Adding 1 wraps that to
// 0, so erase clears the whole text. For "AB  " the last other character is at 1, and erase starts
// at 2.
std::string TrimRight(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Rows 1 to 24 of the local screen when the door ended, trailing blanks removed.
Lines ScreenRows(const KoraxProcess& door) {
    Lines rows;
    // Screen rows count from 1 but the vector from 0, so row 6 of the screen is element 5 of the
    // result.
    for (int row = 1; row <= 24; ++row) {
        rows.push_back(TrimRight(door.ScreenRow(row)));
    }
    return rows;
}

// The rows from the first up to the last one with text.
Lines Shown(const KoraxProcess& door) {
    Lines rows = ScreenRows(door);
    // Only blank rows at the bottom go. Blank rows above or between messages stay, which is why
    // expected screens hold empty strings: the tests check where a message stands as well as its
    // words. The test for empty comes first because back() on an empty vector is undefined, as a
    // wholly blank screen would show.
    while (!rows.empty() && rows.back().empty()) {
        rows.pop_back();
    }
    return rows;
}

// The first list is taken by value and extended, so a shared constant such as Banner stays as it
// was when it is passed in.
Lines Concat(Lines first, const Lines& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Starts the door in the node directory and waits for it to end by itself.
Lines StartUpEnds(const TempDir& node, const Lines& arguments,
                  std::vector<std::pair<std::string, std::string>> environment = {}) {
    KoraxProcess door(Launch{
        .Arguments = arguments, .WorkingDirectory = node.Path(), .Environment = environment});
    // EXPECT is used and not ASSERT because ASSERT returns from the function without a value,
    // which does not compile in a function that returns Lines. After a failed wait the screen is
    // still read and compared.
    EXPECT_TRUE(door.WaitForExit()) << "the door did not end by itself";
    // A start-up that fails also ends with 0. Another code comes only when
    // KORAX_START_FAILURE_EXIT asks for it, so this helper does not suit cases that set it.
    EXPECT_EQ(door.ExitCode(), 0);
    return Shown(door);
}

// Writes files given as name, content, name, content...
void WriteFiles(const TempDir& node, const Lines& files) {
    // Testing i + 1 against the size keeps files[i + 1] in range: a last name without its content
    // is passed over, and an empty list writes nothing. Writing it as size() - 1 would wrap around
    // on an empty list.
    for (std::size_t i = 0; i + 1 < files.size(); i += 2) {
        node.Write(files[i], files[i + 1]);
    }
}

// The two blank rows belong to the layout. After the two rows of Banner the first message is in
// row 3 and the FOSSIL message in row 6, the row whose colour a later test reads.
const Lines DoorSysMissing = {"DOOR.SYS not found!", "", "", "Error initializing FOSSIL driver!"};
// The same on standard error: one line, which says where the door looked
// (the FOSSIL line only repeats that the door stops).
std::string DoorSysMissingOnStandardError(const TempDir& node) {
    // The slash is added here, so the node's path must come without one at its end. The tables of
    // cases write the same text with @NODE@, because their node does not exist yet when the table
    // is built.
    return "korax: DOOR.SYS not found! (looked for DOOR.SYS and door32.sys in " + node.Path() +
           "/)\n";
}

// The text with each @NODE@ replaced by the node's host path.
std::string InNode(std::string text, const TempDir& node) {
    // The search starts again from the front after each replacement and stops when no placeholder
    // is left, so a text may hold several or none. The 6 is the length of @NODE@. A path that
    // itself held @NODE@ would keep the loop going for ever.
    for (std::size_t at; (at = text.find("@NODE@")) != std::string::npos;) {
        text.replace(at, 6, node.Path());
    }
    return text;
}

TEST(E2eStartUp, UsageTextForEveryFormOfTheQuestion) {
    // The argument @x?y has the form of a configuration file argument, yet the question mark in it
    // makes it a request for help. No "Configuration file not found" message may come.
    for (const std::string argument : {"/?", "-?", "@x?y", "--help", "-h"}) {
        TempDir node;
        // A usable DOOR.SYS is in place, so usage text and nothing after it shows that the
        // question is answered before start-up goes on. Otherwise the screen would end with the
        // message about the missing CONFIG.QX.
        node.Write("DOOR.SYS", DoorSys("COM0:", "Caller", 60, false));
        EXPECT_EQ(StartUpEnds(node, {argument}), Concat(Banner, testing::UsageText)) << argument;
    }
}

// One configuration file trial: the files to put in the node, the command line, and the rows
// expected. Name becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits and underscores, as GoogleTest requires.
struct ConfigCase {
    const char* Name;
    Lines Files;  // name, content, name, content...
    Lines Arguments;
    Lines Shown;  // after the banner
};

class E2eConfigurationFile : public ::testing::TestWithParam<ConfigCase> {};

// Without DOOR.SYS in the node, a configuration that passes ends start-up
// at the DoorLink; one that does not ends it with its own message.
TEST_P(E2eConfigurationFile, IsReadAsASysopWroteIt) {
    const ConfigCase& c = GetParam();
    TempDir node;
    WriteFiles(node, c.Files);
    // The whole screen is compared, so a message too many fails the test as surely as one missing.
    // A refused configuration must not show the DOOR.SYS message as well.
    EXPECT_EQ(StartUpEnds(node, c.Arguments), Concat(Banner, c.Shown));
}

// The first case mixes CRLF, LF and a lone CR as line ends, lower-case keywords, an indented
// comment and one after a value; reaching the DOOR.SYS message proves each line was accepted. The
// refusals show how a command is echoed: upper case with blanks around the equals sign, so FOO=1
// comes back as FOO = 1. SECOND.CFG holds that same bad line, so it would end start-up if it were
// read.
INSTANTIATE_TEST_SUITE_P(
    E2e, E2eConfigurationFile,
    ::testing::Values(
        ConfigCase{"CommentsEmptyLinesAndKeywordCase",
                   {"KORAX.CFG",
                    "; KORAX settings\r\n\r\nexternalcommands = off\r\n   ; indented comment\r\n"
                    "OverflowWait=3 ; minutes\nWatchDog = YES\rcareful = no\n"},
                   {"@KORAX.CFG"},
                   DoorSysMissing},
        ConfigCase{"OnOffValue",
                   {"KORAX.CFG", "CAREFUL = maybe\n"},
                   {"@KORAX.CFG"},
                   {"", "Invalid configuration file command:  CAREFUL = MAYBE"}},
        ConfigCase{"UnknownKeyword",
                   {"KORAX.CFG", "FOO=1\n"},
                   {"@KORAX.CFG"},
                   {"", "Invalid configuration file command:  FOO = 1"}},
        ConfigCase{"WithoutEquals",
                   {"KORAX.CFG", "WATCHDOG\n"},
                   {"@KORAX.CFG"},
                   {"", "Invalid configuration file command:  WATCHDOG"}},
        ConfigCase{"OnlyTheFirstAtFileIsRead",
                   {"FIRST.CFG", "CAREFUL = ON\n", "SECOND.CFG", "FOO=1\n"},
                   {"@FIRST.CFG", "@SECOND.CFG"},
                   DoorSysMissing},
        ConfigCase{"MissingFile",
                   {},
                   {"@NOWHERE.CFG"},
                   {"", "Configuration file NOWHERE.CFG not found!"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Like ConfigCase without files: the node stays empty, and the command line alone decides which
// message ends start-up.
struct SwitchCase {
    const char* Name;
    Lines Arguments;
    Lines Shown;
};

class E2eSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(E2eSwitches, AreTakenOrRefused) {
    TempDir node;
    // An accepted switch lets start-up go on to the missing DOOR.SYS, so DoorSysMissing stands for
    // "taken" in the table. A refused switch ends with its own message and without the DOOR.SYS
    // one.
    EXPECT_EQ(StartUpEnds(node, GetParam().Arguments), Concat(Banner, GetParam().Shown));
}

// Bad switches are echoed as typed, abc staying in lower case, unlike values from the
// configuration file. The overflow message has a blank row before it and the parameter message has
// none. The trailing blanks of a row are trimmed before comparing, so the case with an empty value
// expects the text to end at the colon. Several switches in one case must all be accepted to reach
// the DOOR.SYS message.
INSTANTIATE_TEST_SUITE_P(
    E2e, E2eSwitches,
    ::testing::Values(SwitchCase{"OverflowZeroIsTaken", {"/O:0"}, DoorSysMissing},
                      SwitchCase{"OverflowEmpty", {"/O:"}, {"", "Invalid overflow wait value:"}},
                      SwitchCase{
                          "OverflowText", {"/O:abc"}, {"", "Invalid overflow wait value:  abc"}},
                      SwitchCase{"DoorSwitchWithoutColon", {"/DX"}, {"Invalid parameter:  /DX"}},
                      SwitchCase{"UnknownSwitch", {"/X+"}, {"Invalid parameter:  /X+"}},
                      SwitchCase{"LowerCaseSwitch", {"/e-", "/w+", "/c+"}, DoorSysMissing},
                      SwitchCase{"DoorPathAtTheRoot", {"/D:"}, DoorSysMissing}),
    [](const auto& info) { return std::string(info.param.Name); });

// What a board's log, or a sysop who started the door in a shell, reads on
// standard error when start-up ends: each message once, as plain text.
struct StandardErrorCase {
    const char* Name;
    Lines Files;  // name, content, name, content...
    Lines Arguments;
    // Handed to the door unchanged: @NODE@ is filled in only in Expected, so a setting here cannot
    // name the node's path that way.
    std::vector<std::pair<std::string, std::string>> Environment;
    std::string Expected;  // @NODE@: the node's host path
    // Stays 0 for a failed start unless the case sets KORAX_START_FAILURE_EXIT to a code the door
    // accepts. With 3 the door ends with 3; with 256 the setting itself is refused and the code is
    // 0 again.
    int ExitCode = 0;
    // A refused setting stops the door before start-up (and its root warning).
    bool Refused = false;
};

// On standard error the usage text comes without the banner, each line ended by a newline, the
// last one too. The screen test uses the same list of lines, so a change to the text reaches both.
std::string UsageLines() {
    std::string text;
    for (const std::string& line : testing::UsageText) {
        text += line + "\n";
    }
    return text;
}

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as the
// struct. Without it a failure would print the parameter as raw bytes instead of the case's name.
void PrintTo(const StandardErrorCase& c, std::ostream* out) {
    *out << c.Name;
}

class E2eStartUpStandardError : public ::testing::TestWithParam<StandardErrorCase> {};

TEST_P(E2eStartUpStandardError, HoldsEachMessageOnce) {
    const StandardErrorCase& c = GetParam();
    TempDir node;
    // The files must be there before the door starts, since it reads them during start-up and may
    // end at once.
    WriteFiles(node, c.Files);
    KoraxProcess door(Launch{
        .Arguments = c.Arguments, .WorkingDirectory = node.Path(), .Environment = c.Environment});
    ASSERT_TRUE(door.WaitForExit()) << "the door did not end by itself";
    EXPECT_EQ(door.ExitCode(), c.ExitCode);
    // Equality over the whole stream, not a search, is what proves that each message comes once
    // and nothing else comes with it. RootWarningHere() is empty when the tests run as an ordinary
    // user, so the same table serves both. A refused setting stops the door before that warning is
    // written.
    EXPECT_EQ(door.StandardError(),
              (c.Refused ? std::string() : RootWarningHere()) + InNode(c.Expected, node));
}

// A node run as root still confines its callers to the drives, but nothing
// on the host binds it inside them: the sysop's log says so, once, first.
TEST(E2eStartUp, AsRootTheLogGetsAWarningAndAsAnOrdinaryUserNone) {
    // An empty warning means the tests are not running as root. The second half needs root in any
    // case, because only a privileged process can start a child as another user.
    if (RootWarningHere().empty()) {
        GTEST_SKIP() << "the tests do not run as root";
    }
    TempDir node;
    // The second door runs as another user and must be able to enter its working directory and
    // look for DOOR.SYS in it. The call replaces the permissions instead of adding to them, so the
    // owner's bits have to be named again.
    std::filesystem::permissions(node.Path(), std::filesystem::perms::owner_all |
                                                  std::filesystem::perms::others_read |
                                                  std::filesystem::perms::others_exec);
    KoraxProcess root(Launch{.WorkingDirectory = node.Path()});
    ASSERT_TRUE(root.WaitForExit());
    // The warning must come first and the start-up failure after it. The missing DOOR.SYS is only
    // the quickest way to make the door end by itself.
    EXPECT_EQ(root.StandardError(), RootWarningHere() + DoorSysMissingOnStandardError(node));
    constexpr int Nobody = 65534;
    // The same node and the same failure, with only the user changed. The expected text is
    // therefore the one above less the warning, which ties the warning to the user and to nothing
    // else.
    KoraxProcess ordinary(Launch{.WorkingDirectory = node.Path(), .User = Nobody});
    ASSERT_TRUE(ordinary.WaitForExit());
    EXPECT_EQ(ordinary.ExitCode(), 0);
    EXPECT_EQ(ordinary.StandardError(), DoorSysMissingOnStandardError(node));
}

// The port COM0 means local mode, so no line has to be opened. Cases use it to get past the drop
// file and reach the failure they are about, such as a missing or short CONFIG.QX.
const std::string LocalDoorSys = DoorSys("COM0:", "Caller", 60, false);

const std::string Door32Lines =
    "\r\n38400\r\nKORAX test board\r\n1\r\nAnn Caller\r\nann\r\n10\r\n60\r\n1\r\n1\r\n";

// Each start-up failure's line names what it is about: the path looked
// for, the setting or switch, the line of a file, and why.
INSTANTIATE_TEST_SUITE_P(
    E2e, E2eStartUpStandardError,
    ::testing::Values(
        StandardErrorCase{"Usage", {}, {"/?"}, {}, UsageLines()},
        StandardErrorCase{"DoorSysMissing",
                          {},
                          {},
                          {},
                          "korax: DOOR.SYS not found! (looked for DOOR.SYS and door32.sys in "
                          "@NODE@/)\n"},
        StandardErrorCase{"DoorSysMissingInTheDirectoryGiven",
                          {"node3/README", ""},
                          {"/D:" + std::string("node3")},
                          {},
                          "korax: DOOR.SYS not found! (looked for DOOR.SYS and door32.sys in "
                          "@NODE@/node3/)\n"},
        StandardErrorCase{"ConfigurationFileMissing",
                          {},
                          {"@NOWHERE.CFG"},
                          {},
                          "korax: Configuration file NOWHERE.CFG not found! (the @ argument; "
                          "looked for @NODE@/NOWHERE.CFG)\n"},
        StandardErrorCase{"ConfigurationCommand",
                          {"KORAX.CFG", "; settings\nFOO=1\n"},
                          {"@KORAX.CFG"},
                          {},
                          "korax: Invalid configuration file command:  FOO = 1 (line 2 of "
                          "@NODE@/KORAX.CFG: no such keyword)\n"},
        // A setting's name misspelt would leave it unset without a word (a
        // drive meant to be none open to the caller): no such keyword.
        StandardErrorCase{"ConfigurationSettingMisspelt",
                          {"KORAX.CFG", "KORAX_DRIVE_N = /srv/bbs/node1\nKORAX_ACESS_N = none\n"},
                          {"@KORAX.CFG"},
                          {},
                          "korax: Invalid configuration file command:  KORAX_ACESS_N = NONE (line 2 "
                          "of @NODE@/KORAX.CFG: no such keyword)\n"},
        StandardErrorCase{"ConfigurationOnOff",
                          {"KORAX.CFG", "CAREFUL = maybe\n"},
                          {"@KORAX.CFG"},
                          {},
                          "korax: Invalid configuration file command:  CAREFUL = MAYBE (line 1 of "
                          "@NODE@/KORAX.CFG: CAREFUL takes ON, YES, OFF or NO)\n"},
        StandardErrorCase{"ConfigurationOverflowWait",
                          {"KORAX.CFG", "OVERFLOWWAIT = soon\n"},
                          {"@KORAX.CFG"},
                          {},
                          "korax: Invalid overflow wait value:  SOON (line 1 of @NODE@/KORAX.CFG: "
                          "the overflow wait is a number of minutes, 1 to 255)\n"},
        StandardErrorCase{"OverflowWait",
                          {},
                          {"/O:abc"},
                          {},
                          "korax: Invalid overflow wait value:  abc (switch /O:abc: the overflow "
                          "wait is a number of minutes, 1 to 255)\n"},
        StandardErrorCase{"UnknownSwitch",
                          {},
                          {"/X+"},
                          {},
                          "korax: Invalid parameter:  /X+ (switch /X+: no such switch)\n"},
        StandardErrorCase{"PathSwitchWithoutColon",
                          {},
                          {"/LX"},
                          {},
                          "korax: Invalid parameter:  /LX (switch /LX: a colon must follow /L)\n"},
        StandardErrorCase{"ConfigQxMissing",
                          {"DOOR.SYS", LocalDoorSys},
                          {},
                          {},
                          "korax: CONFIG.QX not found! (looked for CONFIG.QX in @NODE@ and along "
                          "the PATH)\n"},
        StandardErrorCase{"ConfigQxShort",
                          {"DOOR.SYS", LocalDoorSys, "CONFIG.QX", std::string(7075, '\0')},
                          {},
                          {},
                          "korax: Error reading CONFIG.QX (@NODE@/CONFIG.QX: it holds no whole "
                          "7076-byte record, or cannot be read)\n"},
        // A DOOR.SYS that ends before line 20 is a board's fault: where it
        // ended is said.
        StandardErrorCase{"DoorSysEmpty",
                          {"DOOR.SYS", ""},
                          {},
                          {},
                          "korax: DOOR.SYS could not be read! (@NODE@/DOOR.SYS ends after line 0; "
                          "a board writes at least 20 lines)\n"},
        StandardErrorCase{"DoorSysOfOneLine",
                          {"DOOR.SYS", "COM1:\r\n"},
                          {},
                          {},
                          "korax: DOOR.SYS could not be read! (@NODE@/DOOR.SYS ends after line 1; "
                          "a board writes at least 20 lines)\n"},
        // The line, where its setting came from, and why it did not open.
        StandardErrorCase{"LineNotInherited",
                          {"DOOR.SYS", DoorSys("COM1:", "Caller", 60, false)},
                          {},
                          {{"KORAX_COM1", "fd:7"}},
                          "korax: Error initializing FOSSIL driver! (COM1, KORAX_COM1=fd:7: "
                          "descriptor 7 is not open: Bad file descriptor)\n"},
        StandardErrorCase{"LineSwitchNotInherited",
                          {"DOOR.SYS", DoorSys("COM2:", "Caller", 60, false)},
                          {"/L:telnet-fd:9"},
                          {{"KORAX_COM2", "fd:7"}},
                          "korax: Error initializing FOSSIL driver! (COM2, /L:telnet-fd:9: "
                          "descriptor 9 is not open: Bad file descriptor)\n"},
        StandardErrorCase{
            "LineFromTheConfigurationFile",
            {"DOOR.SYS", DoorSys("COM1:", "Caller", 60, false), "KORAX.CFG", "korax_com1 = fd:8\n"},
            {"@KORAX.CFG"},
            {},
            "korax: Error initializing FOSSIL driver! (COM1, KORAX_COM1=fd:8 in "
            "line 1 of @NODE@/KORAX.CFG: descriptor 8 is not open: Bad file "
            "descriptor)\n"},
        // Both drop files: DOOR.SYS is read, as ever (the board's files are next).
        StandardErrorCase{"BothDropFilesDoorSysIsRead",
                          {"DOOR.SYS", LocalDoorSys, "door32.sys", "3\n"},
                          {},
                          {},
                          "korax: CONFIG.QX not found! (looked for CONFIG.QX in @NODE@ and along "
                          "the PATH)\n"},
        StandardErrorCase{"Door32NamedByTheDoorSwitch",
                          {"node1/door32.sys", "7\r\n0" + Door32Lines},
                          {"/D:node1/door32.sys"},
                          {},
                          "korax: DOOR32.SYS could not be read! (@NODE@/node1/door32.sys line 1: "
                          "comm type \"7\" is not 0 (local), 1 (serial) or 2 (telnet))\n"},
        StandardErrorCase{"Door32HandleNotOpen",
                          {"door32.sys", "2\r\n9" + Door32Lines},
                          {},
                          {},
                          "korax: DOOR32.SYS could not be read! (@NODE@/door32.sys line 2: handle "
                          "\"9\" is not an open descriptor)\n"},
        StandardErrorCase{
            "Door32HandleNotASocket",
            {"DOOR32.SYS", "2\r\n0" + Door32Lines},
            {},
            {},
            "korax: DOOR32.SYS could not be read! (@NODE@/DOOR32.SYS line 2: handle 0 "
            "is not a socket, as comm type 2 (telnet) needs)\n"},
        StandardErrorCase{"Door32CommType",
                          {"door32.sys", "3\n5\n38400\nB\n1\nAnn\nann\n10\n60\n1\n1\n"},
                          {},
                          {},
                          "korax: DOOR32.SYS could not be read! (@NODE@/door32.sys line 1: comm "
                          "type \"3\" is not 0 (local), 1 (serial) or 2 (telnet))\n"},
        StandardErrorCase{
            "Door32HugeHandle",
            {"door32.sys", "2\n99999999999999999999\n38400\nB\n1\nA\na\n1\n1\n1\n1\n"},
            {},
            {},
            "korax: DOOR32.SYS could not be read! (@NODE@/door32.sys line 2: handle "
            "\"99999999999999999999\" is not an open descriptor)\n"},
        StandardErrorCase{"Door32Short",
                          {"door32.sys", "0\n0\n38400\n"},
                          {},
                          {},
                          "korax: DOOR32.SYS could not be read! (@NODE@/door32.sys: it ends after "
                          "line 3; a board writes at least 11 lines)\n"},
        // A sysop who wants the board to know asks for an exit code.
        StandardErrorCase{"FailureExitCode",
                          {},
                          {},
                          {{"KORAX_START_FAILURE_EXIT", "3"}},
                          "korax: DOOR.SYS not found! (looked for DOOR.SYS and door32.sys in "
                          "@NODE@/)\n",
                          3},
        StandardErrorCase{"FailureExitCodeOfARefusal",
                          {},
                          {},
                          {{"KORAX_START_FAILURE_EXIT", "3"}, {"KORAX_CONSOLE", "x"}},
                          "korax: KORAX_CONSOLE=\"x\" is refused: it accepts terminal or none\n",
                          3,
                          true},
        StandardErrorCase{"FailureExitCodeNotAnExitCode",
                          {},
                          {},
                          {{"KORAX_START_FAILURE_EXIT", "256"}},
                          "korax: KORAX_START_FAILURE_EXIT=\"256\" is refused: it accepts an exit "
                          "code from 0 to 255\n",
                          0,
                          true},
        StandardErrorCase{
            "UsageIsNoFailure", {}, {"--help"}, {{"KORAX_START_FAILURE_EXIT", "3"}}, UsageLines()},
        StandardErrorCase{"LineSwitchRefused",
                          {},
                          {"/L:modem"},
                          {},
                          "korax: /L:modem is refused: it accepts serial:DEVICE, stdio, fd:N, "
                          "telnet-fd:N, connect:HOST:PORT or listen:HOST:PORT\n",
                          0,
                          true},
        // As with the file's keywords, a later line wins over an earlier one.
        StandardErrorCase{"SettingGivenTwiceInTheFile",
                          {"KORAX.CFG", "KORAX_SET_CLOCK = yes\nKORAX_SET_CLOCK = maybe\n"},
                          {"@KORAX.CFG"},
                          {},
                          "korax: KORAX_SET_CLOCK=\"maybe\" is refused: it accepts yes or no "
                          "(line 2 of @NODE@/KORAX.CFG)\n",
                          0,
                          true},
        StandardErrorCase{"SettingFromTheFileRefused",
                          {"KORAX.CFG", "; a comment\r\nKorax_Set_Clock = Maybe\r\n"},
                          {"@KORAX.CFG"},
                          {},
                          "korax: KORAX_SET_CLOCK=\"Maybe\" is refused: it accepts yes or no "
                          "(line 2 of @NODE@/KORAX.CFG)\n",
                          0,
                          true}),
    [](const auto& info) { return std::string(info.param.Name); });

// The sysop's log names the host's paths as they are, in UTF-8.
TEST(E2eStartUp, StandardErrorNamesAUtf8DirectoryAsItIs) {
    TempDir node;
    // The literal is in two parts because a hexadecimal escape takes in every hexadecimal digit
    // that follows it. Written as one, the d and e would join \xB6 and make a value too large for
    // a character.
    const std::string directory = node.Path("n\xC3\xB6" "de");
    std::filesystem::create_directories(directory);
    KoraxProcess door(Launch{.WorkingDirectory = directory});
    ASSERT_TRUE(door.WaitForExit()) << "the door did not end by itself";
    // The two bytes of the letter must come back unchanged. The text is built here because
    // DoorSysMissingOnStandardError names the node itself, and the door was started in a directory
    // below it.
    EXPECT_EQ(door.StandardError(),
              RootWarningHere() + "korax: DOOR.SYS not found! (looked for DOOR.SYS and door32.sys in " +
                  directory + "/)\n");
}

TEST(E2eStartUp, ADoorSysEndingBeforeLine20IsUnreadableNotOutOfTime) {
    // The two contents are a file with no lines and one that stops after its first. Each gets a
    // new node, so nothing from the first run can affect the second.
    for (const std::string& content : {std::string(), std::string("COM1:\r\n")}) {
        TempDir node;
        node.Write("DOOR.SYS", content);
        EXPECT_EQ(StartUpEnds(node, {}), Concat(Banner, {"DOOR.SYS could not be read!", "", "",
                                                         "Error initializing FOSSIL driver!"}))
            << content;
    }
}

// Local mode takes its keys from the sysop's terminal alone: a headless
// start would sit until the caller's minutes ran out.
TEST(E2eStartUp, LocalModeWithoutAConsoleIsRefused) {
    TempDir node;
    node.Write("DOOR.SYS", LocalDoorSys);
    // The board's files are made complete so that only the console is left to stop the door.
    // Without them start-up would end at the missing CONFIG.QX and the test would not reach the
    // console check.
    ASSERT_EQ(WriteNodeBoardFiles(node), 0);
    KoraxProcess door(
        Launch{.WorkingDirectory = node.Path(), .Environment = {{"KORAX_CONSOLE", "none"}}});
    ASSERT_TRUE(door.WaitForExit()) << "the door did not end by itself";
    EXPECT_EQ(door.ExitCode(), 0);
    // Row 1 is blank and the banner is gone, because the main window was cleared before the check.
    // A refusal that came earlier would leave the banner on the screen.
    EXPECT_EQ(Shown(door),
              (Lines{"", "Local mode needs the sysop's terminal; this console is headless!"}));
    EXPECT_EQ(door.StandardError(),
              RootWarningHere() +
                  "korax: Local mode needs the sysop's terminal; this console is headless! (the "
                  "drop file names no port, and KORAX_CONSOLE=none or no terminal)\n");
}

// PROTOCOL.DAT and ARCHIVE.DAT errors end start-up early, but the shell
// still starts for the caller.
TEST(E2eStartUp, BoardFileErrorsReachStandardErrorAndTheShellStarts) {
    struct Case {
        // The empty string gives a DataDir without its backslash. The file's name is then joined
        // straight to the node's own: for a node /tmp/n the door looks for /tmp/nPROTOCOL.DAT,
        // next to the node and not in it.
        const char* DataDir;     // after the node's DOS path
        const char* Failed;      // the file whose name the message gives, after the node's DOS path
        const char* HostFailed;  // after the node's host path
        // Kept as text because it is only pasted into the expected message. It is the size of one
        // record of the file that fails, 330 bytes for PROTOCOL.DAT and 347 for ARCHIVE.DAT.
        const char* RecordSize;
    };
    // The first case stops at PROTOCOL.DAT and the second at ARCHIVE.DAT. In the second, the empty
    // PROTOCOL.DAT passes, since no bytes are a whole number of records, so the message must be
    // about the other file.
    for (const Case c : {Case{"", "PROTOCOL.DAT", "PROTOCOL.DAT", "330"},
                         Case{"\\DATA\\", "\\DATA\\ARCHIVE.DAT", "/DATA/ARCHIVE.DAT", "347"}}) {
        TempDir node;
        // DATA holds a PROTOCOL.DAT without records and no ARCHIVE.DAT.
        node.Write("DATA/PROTOCOL.DAT", "");
        CallerSession caller(
            node, CallerOptions{.BoardDescription =
                                    "[config]\nDataDir = @NODE@" + std::string(c.DataDir) + "\n"});
        ASSERT_NE(caller.WaitForPrompt(), 0) << c.Failed << "\n" << caller.ScreenText();
        // The caller leaves with EXIT so that the door ends in the normal way and standard error
        // can be compared as a whole, including what is written after the board files were read.
        caller.Type("EXIT\r");
        ASSERT_TRUE(caller.Door().WaitForExit());
        // The order is part of the check: the warning for root, then the file that failed, then
        // the warning about the host's root. The last one comes because these nodes map no drive.
        // The message gives the failed file twice, first as a DOS path and then as a host path.
        EXPECT_EQ(caller.Door().StandardError(),
                  RootWarningHere() + "korax: Error reading " + DosPath(node.Path()) + c.Failed +
                      " (" + node.Path() + std::string(c.HostFailed) +
                      ": missing, unreadable or not whole " + c.RecordSize +
                      "-byte records; CONFIG.QX's DataDir names its directory)\n" +
                      HostRootWarning);
    }
}

// A board that hands the caller's socket on standard error too: the
// sysop's messages stay off the caller's screen.
TEST(E2eStartUp, StandardErrorOnTheLineGetsNothing) {
    TempDir node;
    node.Write("DOOR.SYS", DoorSys("COM1:", "Caller", 60, false));
    int ends[2];
    // Close-on-exec keeps both original descriptors out of the door, which gets only the copies
    // listed under Descriptors. If the door held the caller's end as well, it would be a second
    // holder of the end this test reads from.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    {
        // One end of the pair becomes both descriptor 3, the line that KORAX_COM1 names, and
        // descriptor 2. Anything the door wrote to standard error would therefore arrive at the
        // caller's end.
        KoraxProcess door(Launch{.WorkingDirectory = node.Path(),
                                 .Environment = {{"KORAX_COM1", "fd:3"}},
                                 .Descriptors = {{3, ends[0]}, {2, ends[0]}}});
        // This process must give up its own copy, or the read below would never see the end of the
        // stream after the door has gone and the loop would sit out its ten seconds.
        close(ends[0]);
        ASSERT_TRUE(door.WaitForExit());
        // Proves that the failure happened, since otherwise silence on the line would show
        // nothing. The message is 20 characters long, and the row is cut there because ScreenRow
        // does not trim its trailing blanks.
        EXPECT_EQ(door.ScreenRow(1).substr(0, 20), "CONFIG.QX not found!");
    }
    std::string received;
    char buffer[4096];
    pollfd line{ends[1], POLLIN, 0};
    // Reads until the stream ends, which comes once the door has closed its copies. The ten
    // seconds apply to each wait and only keep a failing run from hanging.
    while (poll(&line, 1, 10000) > 0) {
        const ssize_t count = read(ends[1], buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        received.append(buffer, static_cast<std::size_t>(count));
    }
    close(ends[1]);
    // Only the message is looked for. The door may have sent the caller other text, so an empty
    // stream is not required.
    EXPECT_EQ(received.find("CONFIG.QX"), std::string::npos) << received;
}

// Settings a door cannot use are refused before it starts: one line each on
// standard error, and no screen. What may be fine later (a drive directory
// still missing) or is one of the accepted forms does not stop it.
struct SettingCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Environment;  // @NODE@: the node's path
    std::string Refused;  // the lines on standard error (@NODE@ too); empty: the door starts
};

// Needed for the same reason as the one for StandardErrorCase: a failure then names the case and
// does not dump its bytes.
void PrintTo(const SettingCase& c, std::ostream* out) {
    *out << c.Name;
}

class E2eSettings : public ::testing::TestWithParam<SettingCase> {};

TEST_P(E2eSettings, AreRefusedWhenTheyCannotBeUsed) {
    const SettingCase& c = GetParam();
    TempDir node;
    // Gives DriveIsAFile something that exists but is no directory. A path that does not exist
    // would not do, since a missing drive directory is accepted.
    node.Write("A-FILE", "not a directory");
    // A copy, because GetParam() returns a const reference and the values are filled in below.
    std::vector<std::pair<std::string, std::string>> environment = c.Environment;
    for (auto& [name, value] : environment) {
        // Only a placeholder at the very start of a value is filled in: @NODE@/not-yet becomes the
        // node's path followed by /not-yet. Anywhere else in the value it would reach the door as
        // written.
        if (value.starts_with("@NODE@")) {
            value = node.Path() + value.substr(6);
        }
    }
    KoraxProcess door(Launch{.WorkingDirectory = node.Path(), .Environment = environment});
    ASSERT_TRUE(door.WaitForExit()) << "the door did not end by itself";
    EXPECT_EQ(door.ExitCode(), 0);
    // An accepted setting shows itself by the door going on to the missing DOOR.SYS, with the root
    // warning if there is one and something on the screen.
    if (c.Refused.empty()) {
        EXPECT_EQ(door.StandardError(), RootWarningHere() + DoorSysMissingOnStandardError(node));
        EXPECT_FALSE(door.ScreenDump().empty());
    } else {
        std::string refused = c.Refused;
        // Only the first @NODE@ is replaced, which is enough for the cases in the table. A refusal
        // that names the node twice would need InNode instead.
        if (const std::size_t at = refused.find("@NODE@"); at != std::string::npos) {
            refused.replace(at, 6, node.Path());
        }
        // The root warning is not expected here, because a refusal comes before it. The empty
        // screen checked next shows the same thing from the sysop's side.
        EXPECT_EQ(door.StandardError(), refused);
        EXPECT_EQ(door.ScreenDump(), "") << "the door started";
    }
}

// The tail that refusals of a line setting share. It carries the newline that ends the message, so
// it must come last when a case puts its text together.
const std::string LineForms =
    "serial:DEVICE, stdio, fd:N, telnet-fd:N, connect:HOST:PORT or listen:HOST:PORT\n";
const std::string LabelForm =
    "a volume label of at most 11 letters, digits, blanks and !#$%&'()-@^_`{}~\n";

// Port 70000 is above 65535, the highest there is. With access none on both mapped drives only C
// is named, in one line. An escape byte in a value is shown as the four characters \x1B, so it
// cannot act on the sysop's terminal. EveryRefusalOnce proves that the door goes on checking after
// the first bad setting. AcceptedForms shows that YES may be in upper case, that a port may be
// given by its service name and that an empty line setting is no error.
INSTANTIATE_TEST_SUITE_P(
    E2e, E2eSettings,
    ::testing::Values(
        SettingCase{"ConsoleBogus",
                    {{"KORAX_CONSOLE", "bogus"}},
                    "korax: KORAX_CONSOLE=\"bogus\" is refused: it accepts terminal or none\n"},
        SettingCase{"LineUnknown",
                    {{"KORAX_COM2", "modem"}},
                    "korax: KORAX_COM2=\"modem\" is refused: it accepts " + LineForms},
        SettingCase{
            "LinePortOutOfRange",
            {{"KORAX_COM1", "listen:127.0.0.1:70000"}},
            "korax: KORAX_COM1=\"listen:127.0.0.1:70000\" is refused: it accepts " + LineForms},
        SettingCase{"DriveIsAFile",
                    {{"KORAX_DRIVE_C", "@NODE@"}, {"KORAX_DRIVE_D", "@NODE@/A-FILE"}},
                    "korax: KORAX_DRIVE_D=\"@NODE@/A-FILE\" is refused: it accepts a host "
                    "directory\n"},
        SettingCase{
            "LabelTooLong",
            {{"KORAX_LABEL_C", "A VERY LONG LABEL"}},
            "korax: KORAX_LABEL_C=\"A VERY LONG LABEL\" is refused: it accepts " + LabelForm},
        SettingCase{"LabelWithADot",
                    {{"KORAX_LABEL_C", "V1.2"}},
                    "korax: KORAX_LABEL_C=\"V1.2\" is refused: it accepts " + LabelForm},
        SettingCase{"AccessNotKnown",
                    {{"KORAX_ACCESS_D", "readonly"}},
                    "korax: KORAX_ACCESS_D=\"readonly\" is refused: it accepts write, read or "
                    "none\n"},
        SettingCase{"AccessNoneOnEveryDrive",
                    {{"KORAX_DRIVE_C", "@NODE@"},
                     {"KORAX_DRIVE_N", "@NODE@"},
                     {"KORAX_ACCESS_C", "none"},
                     {"KORAX_ACCESS_N", "none"}},
                    "korax: KORAX_ACCESS_C=\"none\" is refused: it accepts write or read while "
                    "no other drive is the caller's\n"},
        SettingCase{"AccessNoneOnTheHostRoot",
                    {{"KORAX_ACCESS_C", "none"}},
                    "korax: KORAX_ACCESS_C=\"none\" is refused: it accepts write or read while "
                    "no other drive is the caller's\n"},
        SettingCase{"DiskReserveNoSize",
                    {{"KORAX_DISK_RESERVE", "5GB"}},
                    "korax: KORAX_DISK_RESERVE=\"5GB\" is refused: it accepts a size (bytes, or a "
                    "number with K, M or G) or a percentage up to 100%\n"},
        SettingCase{"SetClockMaybe",
                    {{"KORAX_SET_CLOCK", "maybe"}},
                    "korax: KORAX_SET_CLOCK=\"maybe\" is refused: it accepts yes or no\n"},
        SettingCase{"LineSpeedNotANumber",
                    {{"KORAX_LINE_SPEED", "fast"}},
                    "korax: KORAX_LINE_SPEED=\"fast\" is refused: it accepts a number of bits per "
                    "second from 10 to 1000000000000\n"},
        SettingCase{"ControlCharactersShown",
                    {{"KORAX_CONSOLE", "none\x1b[2J"}},
                    "korax: KORAX_CONSOLE=\"none\\x1B[2J\" is refused: it accepts terminal or "
                    "none\n"},
        SettingCase{"EveryRefusalOnce",
                    {{"KORAX_CONSOLE", "x"}, {"KORAX_SET_CLOCK", "1"}},
                    "korax: KORAX_CONSOLE=\"x\" is refused: it accepts terminal or none\n"
                    "korax: KORAX_SET_CLOCK=\"1\" is refused: it accepts yes or no\n"},
        SettingCase{"DriveMissingIsNotRefused",
                    {{"KORAX_DRIVE_C", "@NODE@"}, {"KORAX_DRIVE_D", "@NODE@/not-yet"}},
                    ""},
        SettingCase{"AcceptedForms",
                    {{"KORAX_CONSOLE", "none"},
                     {"KORAX_SET_CLOCK", "YES"},
                     {"KORAX_LABEL_C", "Korax Files"},
                     {"KORAX_COM2", "connect:bbs.example:telnet"},
                     {"KORAX_LINE_SPEED", "115200"},
                     {"KORAX_COM3", ""}},
                    ""}),
    [](const auto& info) { return std::string(info.param.Name); });

// A caller on a line whose drive is the host's root reaches every file of
// the door's user: the sysop hears of it once. Drives mapped apart, and
// mapped twice, are told of too; each door goes on to its prompt.
TEST(E2eStartUp, RiskyDrivesAreToldOfOnStandardError) {
    // The two messages are kept apart because they come at different times: the root warning, when
    // there is one, stands between them in the output.
    struct Case {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Environment;  // @NODE@: the node
        std::string Mapping;   // told as the settings are read (@NODE@ too)
        std::string HostRoot;  // told once start-up is over
    };
    // Two cases share this message. It is about how the drives are mapped, so it is expected even
    // when D: has access none and the caller cannot use it.
    const std::string CInsideD =
        "korax: drive C: (@NODE@) lies inside drive D: (/): its files can be reached through D: "
        "too, with D:'s access\n";
    // With no drive mapped the host's root is the caller's drive, hence the warning. Mapping C: to
    // the node silences it, and mapping D: to the root brings it back with D: named. Access none
    // on D: silences it again but leaves the message about C: lying inside D:.
    const Case cases[] = {
        {"NoDriveMapped", {}, "", HostRootWarning},
        {"DriveCMapped", {{"KORAX_DRIVE_C", "@NODE@"}}, "", ""},
        {"AnotherDriveIsTheRoot",
         {{"KORAX_DRIVE_C", "@NODE@"}, {"KORAX_DRIVE_D", "/"}},
         CInsideD,
         "korax: drive D: is the host's root directory: the caller can reach every file this "
         "user can; map the caller's drives with KORAX_DRIVE_X\n"},
        {"TheRootKeptFromTheCaller",
         {{"KORAX_DRIVE_C", "@NODE@"}, {"KORAX_DRIVE_D", "/"}, {"KORAX_ACCESS_D", "none"}},
         CInsideD,
         ""},
        {"OneDirectoryTwice",
         {{"KORAX_DRIVE_C", "@NODE@"}, {"KORAX_DRIVE_E", "@NODE@"}, {"KORAX_ACCESS_E", "read"}},
         "korax: drives C: and E: are the same host directory @NODE@: its files can be reached "
         "through both, with the access of each\n",
         ""},
    };
    for (const Case& c : cases) {
        TempDir node;
        // The canonical path is used both for the settings given to the door and for the text
        // expected from it, so the two agree even where the temporary directory is reached through
        // a symbolic link.
        const auto filled = [&node](std::string text) {
            for (std::size_t at; (at = text.find("@NODE@")) != std::string::npos;) {
                text.replace(at, 6, std::filesystem::canonical(node.Path()).string());
            }
            return text;
        };
        // With drive C mapped to the node, the board's files lie at the root of C:, and that is
        // where CONFIG.QX must point.
        CallerOptions options{.BoardDescription = "[config]\nDataDir = C:\\\n"};
        for (const auto& [name, value] : c.Environment) {
            options.Environment.emplace_back(name, filled(value));
        }
        if (c.Environment.empty()) {
            options.BoardDescription = "[config]\nDataDir = @NODE@\\\n";
        }
        CallerSession caller(node, options);
        ASSERT_NE(caller.WaitForPrompt(), 0) << c.Name << "\n" << caller.ScreenText();
        caller.Type("EXIT\r");
        ASSERT_TRUE(caller.Door().WaitForExit()) << c.Name;
        // Mapping comes first because it is told while the settings are read, then the root
        // warning, and HostRoot last. Exact equality also proves that DriveCMapped brings no
        // warning about drives.
        EXPECT_EQ(caller.Door().StandardError(), filled(c.Mapping) + RootWarningHere() + c.HostRoot)
            << c.Name;
    }
}

// A reserve of a whole file system leaves a drive nothing to write: the
// sysop is told which, with the sizes, and the door goes on to its prompt.
TEST(E2eStartUp, AReserveNoSmallerThanADrivesFileSystemIsToldOf) {
    TempDir node;
    CallerOptions options{.BoardDescription = "[config]\nDataDir = C:\\\n"};
    // 100% is the largest reserve the setting accepts, so it equals the file system's size
    // whatever the disk. Drive C is mapped so that the message has a drive of its own to name.
    options.Environment = {{"KORAX_DRIVE_C", node.Path()}, {"KORAX_DISK_RESERVE", "100%"}};
    CallerSession caller(node, options);
    ASSERT_NE(caller.WaitForPrompt(), 0) << caller.ScreenText();
    caller.Type("EXIT\r");
    ASSERT_TRUE(caller.Door().WaitForExit());
    const std::string told = caller.Door().StandardError();
    // The message holds two sizes that depend on the machine, so it is checked in three pieces
    // around them and not as a whole.
    EXPECT_NE(told.find("korax: the disk reserve ("), std::string::npos) << told;
    EXPECT_NE(told.find(" bytes) is not less than the whole file system of drive C: ("),
              std::string::npos)
        << told;
    EXPECT_NE(told.find(" bytes): programs and COPY can write nothing there\n"), std::string::npos)
        << told;
}

TEST(E2eStartUp, MissingDoorSysGivesBothMessagesTheSecondInLightRed) {
    TempDir node;
    KoraxProcess door(Launch{.WorkingDirectory = node.Path()});
    ASSERT_TRUE(door.WaitForExit());
    EXPECT_EQ(door.ExitCode(), 0);
    EXPECT_EQ(Shown(door), Concat(Banner, DoorSysMissing));
    // Row 6 is the two rows of the banner plus the fourth of DoorSysMissing. The first two
    // characters are the attribute of the row's first cell: background 0, black, and foreground C,
    // light red.
    EXPECT_EQ(door.AttributeRow(6).substr(0, 2), "0C");
}

TEST(E2eStartUp, DoorPathSwitchFindsDoorSysThere) {
    TempDir node;
    node.Write("door/DOOR.SYS", DoorSys("COM0:", "Caller", 60, false));
    // The same directory is given without and with a backslash at its end, and both must lead to
    // the DOOR.SYS. The node itself holds none, so a door that ignored the switch would report it
    // missing.
    for (const std::string& path :
         {DosPath(node.Path() + "/door"), DosPath(node.Path() + "/door") + "\\"}) {
        // The DoorLink is built (and clears the main window); CONFIG.QX is missing.
        EXPECT_EQ(StartUpEnds(node, {"/D:" + path}), (Lines{"CONFIG.QX not found!"})) << path;
    }
}

TEST(E2eStartUp, ShortConfigQxEndsWithErrorReading) {
    TempDir node;
    node.Write("DOOR.SYS", DoorSys("COM0:", "Caller", 60, false));
    ASSERT_EQ(WriteNodeBoardFiles(node), 0);
    // One byte less than the 7076 of a whole record. The file was made whole first, so its length
    // is the only thing wrong with it.
    std::filesystem::resize_file(std::filesystem::path(node.Path()) / "CONFIG.QX", 7075);
    // Row 1 is blank here, whereas the message for a missing CONFIG.QX stands in row 1 itself, so
    // the expected rows tell the two failures apart.
    EXPECT_EQ(StartUpEnds(node, {}), (Lines{"", "Error reading CONFIG.QX"}));
}

// Boards on which start-up runs to the shell: the door then waits at its
// prompt until the line or the system ends it.
struct BoardCase {
    const char* Name;
    const char* Description;  // @NODE@ is the node's DOS path without a backslash
    bool ConfigAlongThePath;  // CONFIG.QX in the second PATH directory only
};

class E2eBoards : public ::testing::TestWithParam<BoardCase> {};

TEST_P(E2eBoards, StartTheShell) {
    const BoardCase& c = GetParam();
    TempDir node;
    std::string description = c.Description;
    const std::string nodeDos = DosPath(node.Path());
    // Filled in here because this test writes the board's files itself and hands CallerSession an
    // empty description. The text put in is the DOS path, as CONFIG.QX needs, and not the host
    // path that InNode gives.
    for (std::size_t at; (at = description.find("@NODE@")) != std::string::npos;) {
        description.replace(at, 6, nodeDos);
    }
    // In the case along the PATH the board's files go only to the second directory, so the node
    // where the door starts holds no CONFIG.QX and the search has to go on.
    const std::string boardDir = c.ConfigAlongThePath ? node.Path() + "/second" : node.Path();
    std::string errors;
    ASSERT_EQ(WriteBoardFiles(node, description, boardDir, &errors), 0) << errors;
    // An empty directory that stands before the right one in the PATH. It proves that the search
    // goes past a directory without the file.
    std::filesystem::create_directories(node.Path() + "/first");
    const std::string path = "/usr/bin:/bin:" + node.Path() + "/first:" + node.Path() + "/second";

    CallerSession caller(node,
                         CallerOptions{.BoardDescription = "", .Environment = {{"PATH", path}}});
    const int prompt = caller.WaitForPrompt();
    // WaitForPrompt gives the prompt's row, counted from 1, or 0 when none came. The row is used
    // next, so the test must stop here on 0.
    ASSERT_NE(prompt, 0) << "start-up did not reach the prompt:\n" << caller.ScreenText();
    EXPECT_TRUE(caller.Row(prompt).starts_with("C:\\")) << caller.ScreenText();
    // The door is at its prompt and would not end by itself, so the test ends it. The checks after
    // this show that it still says goodbye and exits with 0.
    ASSERT_TRUE(caller.Door().Terminate());
    EXPECT_EQ(caller.Door().ExitCode(), 0);
    const Lines rows = ScreenRows(caller.Door());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Exiting KORAX. . ."), rows.end())
        << caller.Door().ScreenDump();
}

// The first board has a protocol that is not active between two that are, so start-up must cope
// with a record that is switched off. In the second, DataDir names the directory along the PATH
// too, so the data files are found where CONFIG.QX was.
INSTANTIATE_TEST_SUITE_P(
    E2e, E2eBoards,
    ::testing::Values(
        BoardCase{"ThreeProtocolRecords",
                  "[config]\nDataDir = @NODE@\\\n"
                  "[protocol A]\nName = ZMODEM\nActive = yes\nSendCommand = sz ~PF\n"
                  "[protocol B]\nName = Off\nActive = no\n"
                  "[protocol C]\nName = XMODEM\nActive = yes\nSendCommand = sz --xmodem ~PF\n",
                  false},
        BoardCase{"ConfigQxAlongThePath", "[config]\nDataDir = @NODE@\\second\\\n", true},
        // PROTOCOL.DAT is looked for as @NODE@PROTOCOL.DAT and fails: the
        // shell starts all the same.
        BoardCase{"DataDirWithoutItsBackslash", "[config]\nDataDir = @NODE@\n", false}),
    [](const auto& info) { return std::string(info.param.Name); });

// The demo node as scripts/run-demo.sh --telnet starts it, on a copy of its
// files, with the caller on a socket pair instead of a listening address:
// drive C is the file area, drive N the node (access none), and nothing
// else of the host is a drive.
TEST(E2eDemo, DemoNodeReachesThePrompt) {
    // Two directories, so that the caller's files and the node's own are apart, as the drives C
    // and N are.
    TempDir node;
    TempDir files;
    const std::string source = KORAX_SOURCE_DIR;
    // The copy keeps its lower-case name while the command line asks for KORAX.CFG, so the test
    // also relies on DOS names being found whatever their case on the host.
    std::filesystem::copy_file(source + "/demo/korax.cfg", node.Path() + "/korax.cfg");
    std::ifstream board(source + "/demo/board.txt", std::ios::binary);
    std::string errors;
    // The empty braces are the end-of-stream iterator, so the whole file is taken byte for byte. A
    // file that could not be opened would give an empty description and no error of its own.
    ASSERT_EQ(WriteBoardFiles(node, std::string(std::istreambuf_iterator<char>(board), {}),
                              node.Path(), &errors),
              0)
        << errors;
    std::ifstream doorSys(source + "/demo/telnet/DOOR.SYS", std::ios::binary);
    std::filesystem::copy(source + "/demo/files", files.Path(),
                          std::filesystem::copy_options::recursive);

    // The three arguments name places on drive N, so the door must know its drives before it opens
    // the configuration file or looks for DOOR.SYS. It is started in the file area, which is the
    // root of C:, and the prompt is therefore C:\>.
    CallerSession caller(
        node, CallerOptions{.DoorSysText = std::string(std::istreambuf_iterator<char>(doorSys), {}),
                            .BoardDescription = "",
                            .Environment = {{"KORAX_DRIVE_C", files.Path()},
                                            {"KORAX_DRIVE_N", node.Path()},
                                            {"KORAX_ACCESS_N", "none"}},
                            .Arguments = {"@N:\\KORAX.CFG", "/D:N:\\", "/T:N:\\"},
                            .WorkingDirectory = files.Path()});
    ASSERT_NE(caller.WaitForPrompt(), 0) << "the demo did not reach the prompt:\n"
                                         << caller.ScreenText();
    EXPECT_NE(caller.RowOf(Banner[0]), 0) << caller.ScreenText();
    EXPECT_NE(caller.RowOf("C:\\>"), 0) << caller.ScreenText();
    // The door itself read DOOR.SYS from N: at start-up, yet the caller is told that the path does
    // not exist: access none holds for the caller's commands and not for the door's own reading.
    EXPECT_EQ(caller.Run("TYPE N:\\DOOR.SYS"), Lines{"Path not found"});
    ASSERT_TRUE(caller.Door().Terminate());
    const Lines rows = ScreenRows(caller.Door());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Exiting KORAX. . ."), rows.end())
        << caller.Door().ScreenDump();
    // Nothing but the root warning may come. A misread demo file would add a line here, and so
    // would drives that lie inside one another or a drive on the host's root.
    EXPECT_EQ(caller.Door().StandardError(), RootWarningHere());
}

TEST(E2eBoardFiles, WriteRefusesATooLongFieldAndWritesNothing) {
    TempDir dir;
    std::string errors;
    // One character over the limit of 25. The field is on the second line of the description,
    // which is the 2 in the expected error.
    const std::string description = "[protocol A]\nName = " + std::string(26, 'n') + "\n";
    EXPECT_EQ(WriteBoardFiles(dir, description, dir.Path() + "/out", &errors), 1);
    EXPECT_NE(errors.find(":2: Name holds at most 25 characters; this one has 26"),
              std::string::npos)
        << errors;
    // The fault is in a protocol, but CONFIG.QX must not appear either. A refused description
    // leaves no half-made set of files for a door to start on.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/out/CONFIG.QX"));
}

TEST(E2eBoardFiles, WriteWarnsOfADataDirWithoutItsBackslashAndRefusesAPlaceholder) {
    TempDir dir;
    std::string errors;
    // A missing backslash gives a warning and not an error: the result is 0 and the files are
    // written. The door starts on such a board too, only without its data files.
    EXPECT_EQ(WriteBoardFiles(dir, "[config]\nDataDir = C:\\QX\n", dir.Path() + "/warned", &errors),
              0);
    EXPECT_NE(errors.find(":2: warning: DataDir C:\\QX does not end with a backslash"),
              std::string::npos)
        << errors;
    EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/warned/CONFIG.QX"));

    // Emptied so that the search below cannot be met by text left from the first call.
    errors.clear();
    // A placeholder left in the text is refused with 1, unlike the missing backslash, although
    // this value has no backslash at its end either.
    EXPECT_EQ(
        WriteBoardFiles(dir, "[config]\nDataDir = @NODE_DIR@\n", dir.Path() + "/refused", &errors),
        1);
    EXPECT_NE(errors.find(":2: DataDir still holds the placeholder @NODE_DIR@; fill it in"),
              std::string::npos)
        << errors;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/refused/CONFIG.QX"));
}

TEST(E2eBoardFiles, DumpShowsWhatTheDoorReads) {
    TempDir dir;
    ASSERT_EQ(
        WriteBoardFiles(
            dir, "[config]\nDataDir = C:\\QX\\\n[archiver 0]\nActive = yes\nExtension = ZIP\n",
            dir.Path()),
        0);
    // CONFIG.QX is one record of 7076 bytes whatever the description says. ARCHIVE.DAT holds one
    // record of 347 bytes for the single archiver, and PROTOCOL.DAT is made but empty, as no
    // protocol was described.
    EXPECT_EQ(std::filesystem::file_size(dir.Path() + "/CONFIG.QX"), 7076u);
    EXPECT_EQ(std::filesystem::file_size(dir.Path() + "/ARCHIVE.DAT"), 347u);
    EXPECT_EQ(std::filesystem::file_size(dir.Path() + "/PROTOCOL.DAT"), 0u);
    const std::string out = dir.Path() + "/dump.txt";
    // The shell is there for the redirection, which puts the dump in a file the test can read. The
    // program's path is quoted in case it holds blanks. The file names are relative, so they
    // depend on the working directory given here.
    KoraxProcess tool(Launch{.Program = "/bin/sh",
                             .Arguments = {"-c", std::string("'") + KORAX_BOARDFILES_BINARY +
                                                     "' dump CONFIG.QX ARCHIVE.DAT > dump.txt"},
                             .WorkingDirectory = dir.Path()});
    ASSERT_TRUE(tool.WaitForExit());
    EXPECT_EQ(tool.ExitCode(), 0);
    const std::string dump = dir.Read("dump.txt");
    // The dump gives back the form the description was written in, so what was put in can be
    // looked for word for word. Only these parts are checked, because the dump may show other
    // fields as well.
    EXPECT_NE(dump.find("[config]\nDataDir = C:\\QX\\\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("[archiver 0]\nActive = yes\nExtension = ZIP\n"), std::string::npos)
        << dump;
}

}  // namespace
}  // namespace korax::e2e
