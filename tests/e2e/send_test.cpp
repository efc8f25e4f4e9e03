// SEND as a caller sees it: the door runs the board's protocol program
// (Debian's sz) with the caller's line, and the caller's terminal receives
// with a real rz, on an inherited socket line and on a listening telnet
// line. Drive C is the node directory; the caller's downloads go into a
// directory of their own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/caller_session.h"
#include "support/process_state.h"

namespace korax::e2e {
namespace {

using Lines = std::vector<std::string>;

// Colours here are numbered as in the PC text palette, where cyan is 3 and red is 4; light red is
// red with the bright bit set, 4 + 8 = 12. The ANSI colour numbers (cyan 6, red 1) would not match
// what Foreground is compared with.
constexpr int LightRed = 12;

// Reads in binary so that the contents can be compared byte for byte. A file that cannot be opened
// gives an empty string and no error, so a caller that depends on the file being there has to
// check for that, as the hang-up test does with the process number.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// The demo board's protocol sections, as its sysop wrote them.
std::string DemoProtocols() {
    const std::string board = ReadFile(KORAX_SOURCE_DIR "/demo/board.txt");
    // Cuts from the first protocol section up to the first archiver section after it, or to the
    // end of the text when no archiver follows. Sections of another kind standing between the two
    // would come along. Without a protocol section, substr gets npos as its start and throws
    // std::out_of_range, so the test fails instead of running with no protocols.
    const std::size_t first = board.find("[protocol ");
    const std::size_t archivers = board.find("[archiver ", first);
    return board.substr(first,
                        archivers == std::string::npos ? std::string::npos : archivers - first);
}

// The C++ standard fixes the sequence of std::mt19937, so the same size and seed give the same
// bytes on every run and a failure can be repeated. Different seeds keep the contents of several
// files apart.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

// Every byte value, and runs of 0xFF of every length up to 300.
std::string EveryByteValue() {
    std::string bytes;
    // 0xFF is the telnet command byte and has to be doubled on a telnet line, which makes runs of
    // it the hard case. The inner loop already ends in 0xFF, so the appended bytes lengthen that
    // run: round 0 leaves two in a row, round 299 leaves 301, and the 0x00 of the next round ends
    // each run before it. The whole is 300 * 256 + 45,150 = 121,950 bytes.
    for (int round = 0; round < 300; ++round) {
        for (int byte = 0; byte < 256; ++byte) {
            bytes.push_back(static_cast<char>(byte));
        }
        bytes.append(static_cast<std::size_t>(round + 1), '\xFF');
    }
    return bytes;
}

// The tests fill this with designated initializers, which C++ accepts only in the order of
// declaration. Moving a field can therefore stop tests from compiling; a new one can go in
// anywhere if it has a default.
struct SendOptions {
    bool Telnet = false;
    std::string Protocols = DemoProtocols();
    int MinutesLeft = 60;
    // Goes into DOOR.SYS as the caller's speed. It is separate from KORAX_LINE_SPEED, which a test
    // passes through Environment.
    int Speed = 38400;
    std::vector<std::string> Arguments;
    std::string SessionLog;  // KORAX_LOG when not empty
    std::vector<std::pair<std::string, std::string>> Environment;  // further settings
};

// A node whose drive C is the node directory, with the caller at the prompt.
class SendScenario {
  public:
    explicit SendScenario(SendOptions options = {}) {
        CallerOptions caller;
        caller.DoorSysText =
            DoorSys("COM1:", "Test Caller", options.MinutesLeft, true, 1, options.Speed);
        // The config section comes first and ends with a line end, so that the protocol text
        // starts on a line of its own with its section header.
        caller.BoardDescription = "[config]\nDataDir = N:\\\n" + options.Protocols;
        caller.NodeFilesOnDriveN = true;
        caller.Environment = {{"KORAX_DRIVE_C", node.Path()}};
        if (!options.SessionLog.empty()) {
            caller.Environment.emplace_back("KORAX_LOG", options.SessionLog);
        }
        // Appended last, after the settings the scenario makes itself, so a test adds to the drive
        // and log settings and does not replace the list.
        caller.Environment.insert(caller.Environment.end(), options.Environment.begin(),
                                  options.Environment.end());
        caller.Arguments = options.Arguments;
        caller.Telnet = options.Telnet;
        session = std::make_unique<CallerSession>(node, caller);
        // The fatal ASSERT macros return from the function and cannot be used in a constructor. A
        // door that shows no prompt is therefore recorded as a failure here, but the test body
        // still runs.
        EXPECT_GT(session->WaitForPrompt(), 0);
    }

    // Types SEND with the argument, picks the default protocol, goes on at
    // the pause and receives with rz; rz's exit code.
    // With interruptAfter, `interrupt` runs once that much has come (by
    // default the caller hangs up).
    int SendAndReceive(const std::string& argument,
                       std::size_t interruptAfter = static_cast<std::size_t>(-1),
                       const std::function<void()>& interrupt = {}) {
        // Taken before anything is typed, so that Output() later covers the whole command from the
        // menu on. The checks below are EXPECT and not ASSERT because this method returns a value;
        // when a text does not come, the failure is recorded and the keys are typed all the same.
        mark = session->Here();
        session->Type("SEND " + argument + "\r");
        EXPECT_TRUE(session->WaitForText("Select protocol"));
        session->Type("\r");
        EXPECT_TRUE(session->WaitForText("to stop, any other key to continue"));
        session->Type(" ");
        // rz is started only after the key at the pause, which is what lets the protocol program
        // begin. The default for interruptAfter is the largest std::size_t, a count no transfer
        // here reaches, so an ordinary call runs to its end.
        return session->ReceiveWithRz(downloads.Path(), interruptAfter, interrupt);
    }
    // The command's output, once the prompt is back.
    Lines Output() { return session->OutputSince(mark); }

    // Members are destroyed in reverse order, so both directories must stay declared before the
    // session: the session then ends first, while the directories it works in still exist.
    TempDir node;
    TempDir downloads;
    std::unique_ptr<CallerSession> session;
    CallerTerminal::Mark mark;
};

// Compares whole lines, not parts of them: "Sent 1 file(s)" is not found in a line that holds
// anything more.
bool Contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// How many lines the caller has seen (scrolled off or on the screen) that
// hold the text.
std::size_t Seen(const CallerTerminal& caller, const std::string& text) {
    // Counts lines, not occurrences. Earlier prompts stay in the transcript, so a test that
    // expects the same prompt again waits for the count to rise; looking for the text alone would
    // be satisfied by the old one.
    std::size_t count = 0;
    for (const std::string& line : caller.Transcript()) {
        count += line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

const std::string PauseText = "to stop, any other key to continue";

// Three protocols: A and C active, B not.
const std::string MenuProtocols =
    "[protocol A]\nName = ZMODEM\nActive = yes\nSendCommand = sz --zmodem --binary ~PF\n"
    "[protocol B]\nName = KERMIT\nActive = no\nSendCommand = kermit -s ~PF\n"
    "[protocol C]\nName = YMODEM\nActive = yes\nSendCommand = sz --ymodem --binary ~PF\n";

// ------------------------------------------------------------------ transfers

TEST(E2eSend, AFileReachesRzByteForByteOnASocketLine) {
    SendScenario scenario;
    const std::string content = RandomBytes(300 * 1024, 1);
    scenario.node.Write("FILE.BIN", content);
    EXPECT_EQ(scenario.SendAndReceive("FILE.BIN"), 0)
        << scenario.session->RzErrors() << "door: " << scenario.session->Door().StandardError();
    const Lines output = scenario.Output();
    EXPECT_TRUE(Contains(output, "Ready to send C:\\FILE.BIN with ZMODEM"))
        << ::testing::PrintToString(output);
    EXPECT_TRUE(Contains(output, "Sent 1 file(s)")) << scenario.session->Door().StandardError();
    // Compared inside EXPECT_TRUE so that a mismatch does not print 300 KB of binary data twice,
    // as EXPECT_EQ would try to.
    EXPECT_TRUE(ReadFile(scenario.downloads.Path("FILE.BIN")) == content);
    // The prompt works afterwards.
    EXPECT_TRUE(Contains(scenario.session->Run("VOL"), "Volume in drive C has no label"));
}

TEST(E2eSend, TheSessionLogKeepsTheFileSentAndTheProtocolProgramRun) {
    TempDir logs;
    SendScenario scenario(SendOptions{.SessionLog = logs.Path("sessions.log")});
    scenario.node.Write("FILE.BIN", RandomBytes(4096, 2));
    ASSERT_EQ(scenario.SendAndReceive("FILE.BIN"), 0) << scenario.session->RzErrors();
    // The result is not needed, but the call waits for the prompt to come back, so EXIT is typed
    // at the prompt and not into the end of the transfer.
    scenario.Output();
    scenario.session->Type("EXIT\r");
    ASSERT_TRUE(scenario.session->Door().WaitForExit());
    Lines events;
    std::istringstream log(ReadFile(logs.Path("sessions.log")));
    // Keeps the text from "event=" on. In a line without that field, find gives npos, and npos + 1
    // wraps to 0, so the whole line is kept and shows up in the failure message.
    for (std::string line; std::getline(log, line);) {
        // After the time stamp and the node.
        events.push_back(line.substr(line.find(" event=") + 1));
    }
    // Fatal because the checks below index into the list. The log should hold the session's start,
    // the SEND command, the child, the send, the EXIT command and the end. The child comes before
    // the send, since its status is known first.
    ASSERT_EQ(events.size(), 6u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[1], "event=command line=\"SEND FILE.BIN\"");
    EXPECT_TRUE(
        events[2].starts_with("event=child command=\"'/bin/sh' '-c' 'sz --zmodem --binary "))
        << events[2];
    EXPECT_TRUE(events[2].ends_with(" status=0")) << events[2];
    EXPECT_EQ(events[3], "event=send protocol=Z path=C:\\FILE.BIN status=0");
    // A value without spaces is logged bare; the SEND line above has one and so stands in quotes.
    EXPECT_EQ(events[4], "event=command line=EXIT");
}

// Headless, sz's progress is no line for the board's log of its doors (the
// door's standard error): it goes to the children's log when one is kept,
// else nowhere, and the session log keeps the command and its status.
TEST(E2eSend, HeadlessTheProtocolsMessagesGoToTheChildrensLogNeverToTheBoards) {
    for (const bool childLogKept : {true, false}) {
        SCOPED_TRACE(childLogKept ? "with KORAX_CHILD_LOG" : "without KORAX_CHILD_LOG");
        TempDir logs;
        SendOptions options{.SessionLog = logs.Path("sessions.log")};
        if (childLogKept) {
            options.Environment = {{"KORAX_CHILD_LOG", logs.Path("children.log")}};
        }
        SendScenario scenario(options);
        // 2 << 20 is 2,097,152 bytes, the very figure looked for in the children's log below.
        // Changing the size means changing that text too.
        scenario.node.Write("FILE.BIN", RandomBytes(2 << 20, 3));
        ASSERT_EQ(scenario.SendAndReceive("FILE.BIN"), 0) << scenario.session->RzErrors();
        EXPECT_TRUE(Contains(scenario.Output(), "Sent 1 file(s)"));
        scenario.session->Type("EXIT\r");
        // The logs and the door's standard error are read only after the door has ended, when
        // nothing more can be added to them. This matters most for the checks that a text is
        // absent, which would pass too early on a half-written log.
        ASSERT_TRUE(scenario.session->Door().WaitForExit());

        const std::string boardsLog = scenario.session->Door().StandardError();
        EXPECT_EQ(boardsLog.find("FILE.BIN"), std::string::npos) << boardsLog;
        EXPECT_EQ(boardsLog.find("Bytes"), std::string::npos) << boardsLog;
        if (childLogKept) {
            const std::string children = ReadFile(logs.Path("children.log"));
            EXPECT_NE(children.find("Bytes Sent:2097152"), std::string::npos) << children;
        } else {
            EXPECT_FALSE(logs.Exists("children.log"));
        }
        const std::string sessions = ReadFile(logs.Path("sessions.log"));
        EXPECT_NE(sessions.find("event=child command=\"'/bin/sh' '-c' 'sz --zmodem --binary "),
                  std::string::npos)
            << sessions;
        EXPECT_NE(sessions.find("event=send protocol=Z path=C:\\FILE.BIN status=0"),
                  std::string::npos)
            << sessions;
    }
}

TEST(E2eSend, AFileReachesRzByteForByteOverTelnet) {
    SendScenario scenario(SendOptions{.Telnet = true});
    // Among 307,200 random bytes about 1,200 are 0xFF, so the telnet doubling is at work
    // throughout this file as well.
    const std::string content = RandomBytes(300 * 1024, 2);
    scenario.node.Write("FILE.BIN", content);
    EXPECT_EQ(scenario.SendAndReceive("FILE.BIN"), 0) << scenario.session->RzErrors();
    const Lines output = scenario.Output();
    EXPECT_TRUE(Contains(output, "Sent 1 file(s)")) << ::testing::PrintToString(output);
    EXPECT_TRUE(ReadFile(scenario.downloads.Path("FILE.BIN")) == content);
    EXPECT_TRUE(Contains(scenario.session->Run("VOL"), "Volume in drive C has no label"));
}

TEST(E2eSend, EveryByteValueCrossesTelnetUnchanged) {
    SendScenario scenario(SendOptions{.Telnet = true});
    const std::string content = EveryByteValue();
    scenario.node.Write("BYTES.BIN", content);
    EXPECT_EQ(scenario.SendAndReceive("BYTES.BIN"), 0) << scenario.session->RzErrors();
    EXPECT_TRUE(Contains(scenario.Output(), "Sent 1 file(s)"));
    EXPECT_TRUE(ReadFile(scenario.downloads.Path("BYTES.BIN")) == content);
}

// ------------------------------------------------------------------ the menu

TEST(E2eSend, TheMenuOffersTheActiveProtocolsAndAsksAgainForAnInactiveOne) {
    SendScenario scenario(SendOptions{.Protocols = MenuProtocols});
    CallerSession& caller = *scenario.session;
    scenario.node.Write("FILE.BIN", "x");
    const CallerTerminal::Mark mark = caller.Here();
    caller.Type("SEND FILE.BIN\r");
    ASSERT_TRUE(caller.WaitForText("Select protocol"));
    // The menu's colour sequences reach the caller as they are: "[" and the
    // name in cyan, the letter in light red.
    const int row = caller.RowOf("[A] ZMODEM");
    ASSERT_GT(row, 0);
    // Columns count from 1: column 1 is "[", 2 the letter, 3 "]" and 5 the first letter of the
    // name. Column 4 is the blank between them and shows no foreground colour.
    EXPECT_EQ(caller.Foreground(1, row), 3);
    EXPECT_EQ(caller.Foreground(2, row), LightRed);
    EXPECT_EQ(caller.Foreground(3, row), 3);
    EXPECT_EQ(caller.Foreground(5, row), 3);
    caller.Type("B");
    ASSERT_TRUE(caller.WaitUntil([&] { return Seen(caller, "Select protocol") == 2; }));
    caller.Type("\r");  // the caller's default, Z, is no active protocol either
    ASSERT_TRUE(caller.WaitUntil([&] { return Seen(caller, "Select protocol") == 3; }));
    // Typed in lower case on purpose: the expected output below shows it taken and echoed as "A".
    // The "n" at the pause is likewise accepted as N, which leaves the count of files sent at 0.
    caller.Type("a");
    ASSERT_TRUE(caller.WaitForText(PauseText));
    caller.Type("n");
    EXPECT_EQ(caller.OutputSince(mark), (Lines{
                                            "[A] ZMODEM",
                                            "[C] YMODEM",
                                            "Select protocol  (A-Z) [Z] B",
                                            "",
                                            "That protocol isn't active",
                                            "",
                                            "Select protocol  (A-Z) [Z] Z",
                                            "",
                                            "That protocol isn't active",
                                            "",
                                            "Select protocol  (A-Z) [Z] A",
                                            "",
                                            "Ready to send C:\\FILE.BIN with ZMODEM",
                                            "Press N to stop, any other key to continue . . .",
                                            "",
                                            "Sent 0 file(s)",
                                        }));
}

TEST(E2eSend, CarefulModeNamesTheProtocolAndTheFilesAndNoSendsNothing) {
    SendScenario scenario(SendOptions{.Arguments = {"/C+"}});
    scenario.node.Write("FILE.BIN", "x");
    CallerSession& caller = *scenario.session;
    const CallerTerminal::Mark mark = caller.Here();
    caller.Type("SEND *.BIN\r");
    ASSERT_TRUE(caller.WaitForText("Select protocol"));
    caller.Type("\r");
    ASSERT_TRUE(caller.WaitForText("Confirm command:"));
    caller.Type("N");
    const Lines output = caller.OutputSince(mark);
    // Takes the last three lines. The min keeps the iterator from going before begin() when the
    // output is shorter, so that case fails in the comparison and shows what came.
    const Lines tail(output.end() - std::min<std::size_t>(output.size(), 3), output.end());
    EXPECT_EQ(tail, (Lines{"", "Confirm command:  SEND w/ZMODEM C:\\*.BIN  (Yes/No) [Yes] No",
                           "User abort"}));
}

// The caller's line is a socket: DOOR.SYS's speed is the board's figure for
// every caller, so only KORAX_LINE_SPEED gives an estimate.
TEST(E2eSend, AFileTheTimeLeftCannotTakeIsSkippedAtTheSysopsLineSpeed) {
    // 38,400 bytes at 2400 bit/s take 2.67 minutes.
    for (const int minutes : {2, 3}) {
        // The estimate counts ten bits to a byte: 2400 bit/s is 240 bytes a second, and 38,400 /
        // 240 = 160 seconds, or 2.67 minutes. Two minutes left are too few and three are enough.
        // At DOOR.SYS's 38400 the file would take 10 seconds and fit in both cases.
        SendScenario scenario(SendOptions{.MinutesLeft = minutes,
                                          .Speed = 38400,
                                          .Environment = {{"KORAX_LINE_SPEED", "2400"}}});
        scenario.node.Write("BIG.BIN", std::string(38400, 'b'));
        const CallerTerminal::Mark mark = scenario.session->Here();
        scenario.session->Type("SEND BIG.BIN\r");
        ASSERT_TRUE(scenario.session->WaitForText("Select protocol"));
        scenario.session->Type("\r");
        // With two minutes left the file is skipped before the pause, so waiting for the pause
        // would only time out. With three the pause comes, and N ends the command there, as no rz
        // is running to receive.
        if (minutes == 3) {
            ASSERT_TRUE(scenario.session->WaitForText(PauseText));
            scenario.session->Type("N");
        }
        const Lines output = scenario.session->OutputSince(mark);
        const Lines tail(output.end() - std::min<std::size_t>(output.size(), 5), output.end());
        EXPECT_EQ(tail, (Lines{"Ready to send C:\\BIG.BIN with ZMODEM", "Estimated 2.67 minutes",
                               minutes == 2 ? "Insufficient time to receive file"
                                            : "Press N to stop, any other key to continue . . .",
                               "", "Sent 0 file(s)"}))
            << minutes << " minutes left";
        if (minutes == 2) {
            const int row = scenario.session->RowOf("Insufficient time");
            EXPECT_EQ(scenario.session->Foreground(1, row), LightRed);
        }
    }
}

TEST(E2eSend, ALargeFileOnASocketLineIsEstimatedOnlyAtTheSysopsLineSpeed) {
    // 40 MB at 38400 bit/s would take 173 minutes; the caller has 10.
    struct Case {
        std::vector<std::pair<std::string, std::string>> Environment;
        Lines Tail;
    };
    for (const Case& c :
         {Case{{},
               {"Ready to send C:\\BIG.BIN with ZMODEM",
                "Press N to stop, any other key to continue . . .", "", "Sent 0 file(s)"}},
          Case{{{"KORAX_LINE_SPEED", "9600"}},
               {"Ready to send C:\\BIG.BIN with ZMODEM", "Estimated 694.44 minutes",
                "Insufficient time to receive file", "", "Sent 0 file(s)"}}}) {
        // At 9600 bit/s the 40,000,000 bytes go at 960 a second: 41,667 seconds, or 694.44
        // minutes, against the 10 left. With no line speed set, the expected lines hold no
        // estimate and the pause follows directly; an unexpected "Estimated" line would shift the
        // tail and fail the comparison.
        SendScenario scenario(
            SendOptions{.MinutesLeft = 10, .Speed = 38400, .Environment = c.Environment});
        scenario.node.Write("BIG.BIN", std::string(40'000'000, 'b'));
        const CallerTerminal::Mark mark = scenario.session->Here();
        scenario.session->Type("SEND BIG.BIN\r");
        ASSERT_TRUE(scenario.session->WaitForText("Select protocol"));
        scenario.session->Type("\r");
        if (c.Environment.empty()) {
            ASSERT_TRUE(scenario.session->WaitForText(PauseText));
            scenario.session->Type("N");
        }
        const Lines output = scenario.session->OutputSince(mark);
        const Lines tail(output.end() - std::min(output.size(), c.Tail.size()), output.end());
        EXPECT_EQ(tail, c.Tail);
    }
}

TEST(E2eSend, AMaskThatMatchesOnlyDirectoriesSendsNothing) {
    SendScenario scenario;
    // The mask does match something, so SEND does not refuse with "File not found" as it does for
    // a name that matches nothing. The menu appears, and only afterwards does it turn out that
    // there is no file to send.
    scenario.node.Directory("DOCS");
    const CallerTerminal::Mark mark = scenario.session->Here();
    scenario.session->Type("SEND DOC*\r");
    ASSERT_TRUE(scenario.session->WaitForText("Select protocol"));
    scenario.session->Type("\r");
    const Lines output = scenario.session->OutputSince(mark);
    const Lines tail(output.end() - std::min<std::size_t>(output.size(), 4), output.end());
    EXPECT_EQ(tail, (Lines{"Select protocol  (A-Z) [Z] Z", "", "", "Sent 0 file(s)"}));
}

TEST(E2eSend, RefusalsComeBeforeAnyMenu) {
    SendScenario scenario(SendOptions{.Protocols = "[protocol A]\nName = OFF\nActive = no\n"});
    scenario.node.Write("FILE.BIN", "x");
    CallerSession& caller = *scenario.session;
    EXPECT_EQ(caller.Run("SEND"), (Lines{"Required parameter missing"}));
    // No protocol is active in this scenario, yet the answer is about the file: the search for
    // files comes before the check for protocols. The next command names a file that exists and so
    // gets as far as the protocols.
    EXPECT_EQ(caller.Run("SEND NOTHERE.*"), (Lines{"File not found"}));
    EXPECT_EQ(caller.Run("SEND FILE.BIN"), (Lines{"No protocol is active"}));
    const int row = caller.RowOf("No protocol is active");
    EXPECT_EQ(caller.Foreground(1, row), LightRed);
    const Lines help = caller.Run("SEND /?");
    EXPECT_TRUE(Contains(help, "SEND [drive:][path]filespec")) << ::testing::PrintToString(help);
}

// ------------------------------------------------------------------ bad input

TEST(E2eSend, AProtocolProgramThatCannotRunOrFailsAtOnce) {
    struct Case {
        std::string Protocol;
        Lines Tail;
    };
    // A POSIX shell ends with status 127 for a command it cannot find and 126 for one it may not
    // execute, while false ends with 1. In the second case the command is the data file itself,
    // written without execute permission. The last case has no message of its own, so its tail is
    // one line shorter.
    const std::vector<Case> cases = {
        // The shell finds no such program: nothing was sent.
        {"SendCommand = no-such-protocol-program ~PF\n", {"File not found", "", "Sent 0 file(s)"}},
        {"SendCommand = ~PF\n", {"Access denied", "", "Sent 0 file(s)"}},  // not executable
        // A program that ends with another status than 0 sent nothing.
        {"SendCommand = false ~PF\n", {"", "Sent 0 file(s)"}},
    };
    for (const Case& c : cases) {
        SendScenario scenario(
            SendOptions{.Protocols = "[protocol Z]\nName = ZMODEM\nActive = yes\n" + c.Protocol});
        scenario.node.Write("FILE.BIN", "x");
        const CallerTerminal::Mark mark = scenario.session->Here();
        scenario.session->Type("SEND FILE.BIN\r");
        ASSERT_TRUE(scenario.session->WaitForText("Select protocol"));
        scenario.session->Type("\r");
        ASSERT_TRUE(scenario.session->WaitForText(PauseText));
        // No rz is started, because none of these commands sends anything. The door has to come
        // back to the prompt by itself, which the VOL below confirms.
        scenario.session->Type(" ");
        const Lines output = scenario.session->OutputSince(mark);
        const Lines tail(output.end() - std::min(output.size(), c.Tail.size()), output.end());
        EXPECT_EQ(tail, c.Tail) << c.Protocol;
        EXPECT_TRUE(Contains(scenario.session->Run("VOL"), "Volume in drive C has no label"));
    }
}

// A protocol that fails is not counted, and the log says how it ended.
TEST(E2eSend, TheSessionLogKeepsTheStatusOfAProtocolThatFailed) {
    TempDir logs;
    SendScenario scenario(SendOptions{
        .Protocols = "[protocol Z]\nName = ZMODEM\nActive = yes\nSendCommand = false ~PF\n",
        .SessionLog = logs.Path("sessions.log")});
    scenario.node.Write("FILE.BIN", "x");
    scenario.session->Type("SEND FILE.BIN\r");
    ASSERT_TRUE(scenario.session->WaitForText("Select protocol"));
    scenario.session->Type("\r");
    ASSERT_TRUE(scenario.session->WaitForText(PauseText));
    scenario.session->Type(" ");
    // Waits for the result before typing EXIT, so that the key presses reach the prompt and not
    // the command still running.
    ASSERT_TRUE(scenario.session->WaitForText("Sent 0 file(s)"));
    scenario.session->Type("EXIT\r");
    ASSERT_TRUE(scenario.session->Door().WaitForExit());
    const std::string log = ReadFile(logs.Path("sessions.log"));
    // The line end belongs to the text looked for: without it, status=1 would also match 127 or
    // any other status that begins with 1.
    EXPECT_NE(log.find("event=send protocol=Z path=C:\\FILE.BIN status=1\n"), std::string::npos)
        << log;
}

// ------------------------------------------------------------------ hostile names

TEST(E2eSend, FileNamesThatHoldShellSyntaxAreSentAndRunNothing) {
    SendScenario scenario;
    // A shell that took part of the first or second name as a command would create a file called
    // PWNED. The third tests a line end and double quotes inside a name. All three hold a dot, so
    // the mask *.* finds them.
    const std::vector<std::string> names = {
        "it's;$(touch PWNED)`touch PWNED`.txt",
        "a&b|touch PWNED>x.bin",
        "new\nline \"q\".bin",
    };
    std::vector<std::string> contents;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Sizes of 20,000, 20,001 and 20,002 bytes and seeds 10 to 12 make the contents distinct,
        // so the files can be recognised by content after the transfer, whatever names they were
        // stored under.
        contents.push_back(RandomBytes(20000 + i, static_cast<unsigned>(10 + i)));
        scenario.node.Write("HOSTILE/" + names[i], contents.back());
    }
    CallerSession& caller = *scenario.session;
    const CallerTerminal::Mark mark = caller.Here();
    caller.Type("SEND HOSTILE\\*.*\r");
    ASSERT_TRUE(caller.WaitForText("Select protocol"));
    caller.Type("\r");
    // The protocol is asked for once, but each file has its own pause and its own run of rz.
    // Waiting until the pause has been seen exactly that many times keeps the key for one file
    // from being typed at the pause of the one before.
    for (std::size_t file = 1; file <= names.size(); ++file) {
        ASSERT_TRUE(caller.WaitUntil([&] { return Seen(caller, PauseText) == file; }));
        caller.Type(" ");
        EXPECT_EQ(caller.ReceiveWithRz(scenario.downloads.Path()), 0) << caller.RzErrors();
    }
    EXPECT_TRUE(Contains(caller.OutputSince(mark), "Sent 3 file(s)"));
    std::vector<std::string> received;
    for (const auto& entry : std::filesystem::directory_iterator(scenario.downloads.Path())) {
        received.push_back(ReadFile(entry.path()));
    }
    for (const std::string& content : contents) {
        EXPECT_NE(std::find(received.begin(), received.end(), content), received.end());
    }
    for (const std::string& dir : {scenario.node.Path(), scenario.downloads.Path()}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            // Compares the whole file name, since the names sent contain "PWNED" themselves and a
            // search for the text would find them.
            EXPECT_NE(entry.path().filename(), "PWNED") << entry.path();
        }
    }
}

// ------------------------------------------------------------------ hang-up

TEST(E2eSend, AHangUpOrTheBoardEndingTheDoorDuringTheTransferEndsTheProtocolAndTheDoor) {
    struct Case {
        bool Telnet;
        bool Terminate;  // SIGTERM to the door instead of the caller hanging up
    };
    // The caller hangs up on a socket line and on a telnet line, and in the third case the door
    // gets SIGTERM on a socket line. All three must end in the same way.
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        // The template notes the protocol program's process for the test.
        SendScenario scenario(SendOptions{
            .Telnet = c.Telnet,
            .Protocols = "[protocol Z]\nName = ZMODEM\nActive = yes\n"
                         "SendCommand = echo $$ > SZ.PID; exec sz --zmodem --binary ~PF\n",
            .MinutesLeft = 600});
        // The interruption comes after 1 MB of 64, so the protocol program is still in the middle
        // of its work when the line or the door goes.
        scenario.node.Write("LARGE.BIN", std::string(64 * 1024 * 1024, 'L'));
        KoraxProcess& door = scenario.session->Door();
        // Left empty, it makes SendAndReceive fall back to hanging up; only the SIGTERM case fills
        // it.
        std::function<void()> interrupt;
        if (c.Terminate) {
            interrupt = [&door] { door.Signal(SIGTERM); };
        }
        // An interrupted rz may end with one status or another, so no particular one is required;
        // only -1 is ruled out.
        EXPECT_NE(scenario.SendAndReceive("LARGE.BIN", 1024 * 1024, interrupt), -1);
        ASSERT_TRUE(door.WaitForExit()) << "telnet " << c.Telnet << ", SIGTERM " << c.Terminate;
        EXPECT_EQ(door.ExitCode(), 0);
        // The command writes the shell's process number and then uses exec, which puts sz in the
        // shell's place under the same number. Without exec the number could belong to the shell,
        // and its end would say nothing certain about sz.
        std::string pid = ReadFile(scenario.node.Path("SZ.PID"));
        pid.erase(pid.find_last_not_of("\n") + 1);
        // A missing or empty SZ.PID leaves an empty string here, and the check for a process that
        // has gone would then mean nothing.
        ASSERT_FALSE(pid.empty());
        EXPECT_TRUE(testing::ProcessGone(pid)) << pid;
    }
}

}  // namespace
}  // namespace korax::e2e
