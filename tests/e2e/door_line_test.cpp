// The door on a real line, as a board starts it: DOOR.SYS naming COM1 and
// KORAX_COM1=fd:3 on a socket pair, the caller played through a terminal
// emulator; and a telnet caller on a listening address.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "support/caller_session.h"
#include "support/reserved_port.h"

namespace korax::e2e {
namespace {

// Drives the built door from the caller's side and checks the caller's screen, the raw bytes
// received, the sysop's local screen and the exit code. Keys go out through the terminal, then a
// wait reads the line until the answer has arrived; a look at the screen without such a wait could
// see an older state. A CallerSession supplies door and terminal together, while the tests of a
// failed start and of telnet build the KoraxProcess themselves. The node directory is declared
// before the door that works in it, so it is destroyed after it.
constexpr int LightGrey = 7;
constexpr int LightRed = 12;
constexpr int Yellow = 14;

// Rows count from 1, and 0 means that no prompt came. The EXPECT only records the failure, so the
// test goes on with row 0 and its later checks may fail as well.
int PromptRow(CallerTerminal& caller) {
    const int row = caller.WaitForPrompt();
    EXPECT_NE(row, 0) << caller.ScreenText();
    return row;
}

// Reads the line until the row holds the text and the cursor stands in the
// column: the door has answered the keys typed so far.
::testing::AssertionResult Shows(CallerTerminal& caller, int row, const std::string& text,
                                 int column) {
    // Text and cursor must match in the same look. A key such as Left changes only the cursor, so
    // the text alone would match before the door had answered.
    if (caller.WaitUntil(
            [&] { return caller.Row(row) == text && caller.CursorColumn() == column; })) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "row " << row << " shows \"" << caller.Row(row) << "\" with the cursor in column "
           << caller.CursorColumn() << ", not \"" << text << "\" with it in column " << column;
}

// Columns count from 1, so the cursor after a text stands at its length plus one: after the four
// characters of "C:\>" that is column 5.
int EndOf(const std::string& text) {
    return static_cast<int>(text.size()) + 1;
}

TEST(E2eDoorLine, ShowsTheBannerAndThePromptInTheirColours) {
    TempDir node;
    CallerSession caller(node);
    ASSERT_TRUE(caller.WaitForText("KORAX v1.2 -- command shell door for Palisade"));
    const int row = PromptRow(caller);
    EXPECT_EQ(caller.Row(row).substr(0, 3), "C:\\");
    EXPECT_EQ(caller.Foreground(1, row), LightGrey);
    int banner = 1;
    // The search starts at row 1 and has no limit of its own; it relies on the assertion above
    // having found the banner.
    while (caller.Row(banner).find("KORAX v1.2") == std::string::npos) {
        ++banner;
    }
    EXPECT_EQ(caller.Foreground(1, banner), Yellow);
    EXPECT_EQ(caller.CursorColumn(), static_cast<int>(caller.Row(row).size()) + 1);
}

TEST(E2eDoorLine, TheEditorRedrawsWhatTheCallerChanges) {
    TempDir node;
    CallerSession caller(node);
    const int row = PromptRow(caller);
    const std::string prompt = caller.Row(row);
    caller.Type("AC");
    ASSERT_TRUE(Shows(caller, row, prompt + "AC", EndOf(prompt + "AC")));
    caller.Type("\x1b[D");  // Left
    // Left moves the cursor onto the C and leaves the text alone, so only the expected column
    // differs from the check before.
    ASSERT_TRUE(Shows(caller, row, prompt + "AC", EndOf(prompt + "A")));
    caller.Type("\x16");  // Ctrl-V: insert mode
    // Typed between A and C, the B pushes the C to the right. Without insert mode it would replace
    // the C and the row would end in "AB".
    caller.Type("B");
    EXPECT_TRUE(Shows(caller, row, prompt + "ABC", EndOf(prompt + "AB")));
    caller.Type("\x1b[H");  // Home
    ASSERT_TRUE(Shows(caller, row, prompt + "ABC", EndOf(prompt)));
    // Del removes the character under the cursor, here the A, so the rest closes up and the cursor
    // stays right after the prompt.
    caller.Type("\x7f");  // Del
    EXPECT_TRUE(Shows(caller, row, prompt + "BC", EndOf(prompt)));
}

TEST(E2eDoorLine, F3AndF1CopyFromThePreviousLine) {
    TempDir node;
    CallerSession caller(node);
    PromptRow(caller);
    // FOO is no command, which gives the test both an error message to check for colour and a
    // previous line for the function keys.
    caller.Type("FOO\r");
    ASSERT_TRUE(caller.WaitForText("Bad command or filename"));
    EXPECT_EQ(caller.Foreground(1, caller.RowOf("Bad command or filename")), LightRed);
    int row = PromptRow(caller);
    const std::string prompt = caller.Row(row);
    caller.Type("\x1bOw");  // F3
    EXPECT_TRUE(Shows(caller, row, prompt + "FOO", EndOf(prompt + "FOO")));
    caller.Type("\r");
    // The same error text is already on the screen from the first FOO, so it cannot tell that the
    // second one was answered. The cursor having moved more than two rows down can.
    ASSERT_TRUE(caller.WaitUntil([&] { return caller.CursorRow() > row + 2; }));
    row = PromptRow(caller);
    caller.Type("F");
    ASSERT_TRUE(Shows(caller, row, prompt + "F", EndOf(prompt + "F")));
    // F1 copies one character, taken from the place the cursor has reached: with F typed, the next
    // one in FOO is the first O.
    caller.Type("\x1bOP");  // F1
    EXPECT_TRUE(Shows(caller, row, prompt + "FO", EndOf(prompt + "FO")));
}

TEST(E2eDoorLine, EscShowsABackslashAndStartsAFreshLine) {
    TempDir node;
    CallerSession caller(node);
    const int row = PromptRow(caller);
    const std::string prompt = caller.Row(row);
    caller.Type("XYZ");
    ASSERT_TRUE(Shows(caller, row, prompt + "XYZ", EndOf(prompt + "XYZ")));
    caller.Type("\x1b");
    // A lone ESC is also the first byte of sequences such as Left and Home. Waiting for the
    // backslash and then the new row keeps the next keys from following it directly.
    ASSERT_TRUE(caller.WaitUntil([&] { return caller.Row(row) == prompt + "XYZ\\"; }));
    ASSERT_TRUE(caller.WaitUntil([&] { return caller.CursorRow() == row + 1; }));
    EXPECT_EQ(caller.CursorColumn(), 1);
    // The fresh line has no prompt, yet it takes a command. EXIT works only if the abandoned XYZ
    // is no longer part of the line.
    caller.Type("EXIT\r");
    ASSERT_TRUE(caller.Door().WaitForExit());
    EXPECT_EQ(caller.Door().ExitCode(), 0);
}

TEST(E2eDoorLine, AltXEndsTheDoor) {
    TempDir node;
    CallerSession caller(node);
    PromptRow(caller);
    // The length is given because a string built from the bare literal would end at the NUL and be
    // empty.
    caller.Type(std::string("\0-", 2));  // a remote Alt-X: NUL, then its second code
    ASSERT_TRUE(caller.WaitForText("Exiting KORAX. . ."));
    ASSERT_TRUE(caller.Door().WaitForExit());
    EXPECT_EQ(caller.Door().ExitCode(), 0);
}

TEST(E2eDoorLine, TheLocalStatusLineShowsCallerTimeAndNode) {
    TempDir node;
    CallerOptions options;
    // The arguments that matter here are 42 minutes and node 7, which must turn up again in the
    // status line.
    options.DoorSysText = DoorSys("COM1:", "Test Caller", 42, true, 7);
    CallerSession caller(node, options);
    PromptRow(caller);
    const std::string status = caller.LocalRow(25);
    // The length is asserted first because substr throws when its start lies beyond the end of the
    // string.
    ASSERT_EQ(status.size(), 80u) << status;
    EXPECT_EQ(status.substr(0, 18), "User:  Test Caller");
    EXPECT_EQ(status.substr(41, 14), "Time Left:  42");
    EXPECT_EQ(status.substr(69, 8), "Node:  7");
    EXPECT_EQ(caller.Door().AttributeRow(25).substr(0, 2), "70");  // black on light grey
}

TEST(E2eDoorLine, TheSysopSeesWhatTheCallerSees) {
    TempDir node;
    CallerSession caller(node);
    const int row = PromptRow(caller);
    const std::string prompt = caller.Row(row);
    caller.Type("HELLO");
    ASSERT_TRUE(Shows(caller, row, prompt + "HELLO", EndOf(prompt + "HELLO")));
    // The dump is requested only after the caller's screen shows HELLO, so the door has handled
    // all five keys by then.
    ASSERT_TRUE(caller.Door().RequestScreenDump());
    std::string local = caller.Door().ScreenRow(row);
    // The local row is padded with blanks to the screen's width and the caller's row is not, so
    // the padding goes before they are compared.
    while (!local.empty() && local.back() == ' ') {
        local.pop_back();
    }
    EXPECT_EQ(local, caller.Row(row));
}

TEST(E2eDoorLine, ACallerWhoHangsUpEndsTheDoorAtOnce) {
    TempDir node;
    CallerSession caller(node);
    const int row = PromptRow(caller);
    const std::string prompt = caller.Row(row);
    caller.Type("DI");
    ASSERT_TRUE(Shows(caller, row, prompt + "DI", EndOf(prompt + "DI")));
    caller.HangUp();
    // The door ends at once, not when the caller's minutes are up; the limit
    // is room for a loaded machine.
    ASSERT_TRUE(caller.Door().WaitForExit());
    EXPECT_EQ(caller.Door().ExitCode(), 0);
    // The line is gone, so the closing message can be looked for only on the local screen.
    EXPECT_NE(caller.Door().ScreenDump().find("Exiting KORAX. . ."), std::string::npos);
}

TEST(E2eDoorLine, HangUpAndTerminateSignalsEndTheDoorTheNormalWay) {
    // Each signal ends its door, so each gets a node and a session of its own.
    for (const int signal : {SIGHUP, SIGTERM}) {
        TempDir node;
        CallerSession caller(node);
        PromptRow(caller);
        caller.Door().Signal(signal);
        ASSERT_TRUE(caller.Door().WaitForExit()) << signal;
        EXPECT_EQ(caller.Door().ExitCode(), 0) << signal;
        EXPECT_NE(caller.Door().ScreenDump().find("Exiting KORAX. . ."), std::string::npos)
            << signal;
        // Here the caller is still connected and must get the closing message too, unlike after a
        // hang-up.
        EXPECT_TRUE(caller.WaitForText("Exiting KORAX. . .")) << signal;
    }
}

TEST(E2eDoorLine, NoMinutesLeftEndsTheDoorAtTheFirstOutput) {
    TempDir node;
    CallerOptions options;
    options.DoorSysText = DoorSys("COM1:", "Test Caller", 0, true);
    CallerSession caller(node, options);
    ASSERT_TRUE(caller.WaitForText("OUT OF TIME!"));
    ASSERT_TRUE(caller.WaitForText("Exiting KORAX. . ."));
    ASSERT_TRUE(caller.Door().WaitForExit());
    EXPECT_EQ(caller.Door().ExitCode(), 0);
    EXPECT_NE(caller.Door().ScreenDump().find("OUT OF TIME!"), std::string::npos);
    EXPECT_EQ(caller.ScreenText().find("KORAX v1.2"), std::string::npos);  // before anything else
}

TEST(E2eDoorLine, ACallerWithoutAnsiGetsNoColourAndAPlainEcho) {
    TempDir node;
    CallerOptions options;
    options.DoorSysText = DoorSys("COM1:", "Test Caller", 60, false);
    CallerSession caller(node, options);
    PromptRow(caller);
    // The literal is split because c is a hexadecimal digit and would otherwise be read as part of
    // the \x08 escape.
    caller.Type(
        "ab\x08"
        "c\r");
    ASSERT_TRUE(caller.WaitForText("Bad command or filename"));
    EXPECT_EQ(caller.Received().find("\x1b[0;"), std::string::npos);
    EXPECT_EQ(caller.Received().find("\x1b[6n"), std::string::npos);
    // The echo holds no backspace byte: "ab" is followed by "ac", the line as corrected, and the
    // line ends with LF before CR.
    EXPECT_NE(caller.Received().find(">abac\n\r"), std::string::npos);
}

TEST(E2eDoorLine, ATerminalThatNeverAnswersTheCursorQuestionStillGetsItsLine) {
    TempDir node;
    CallerSession caller(node);
    caller.StopAnsweringCursorQuestions();
    const int row = PromptRow(caller);
    // The door waits 1.5 s for the answer and throws away what comes before
    // it; the rest is room for a loaded machine.
    caller.Pump(3s);
    caller.Type("AB");
    ASSERT_TRUE(caller.WaitUntil([&] { return caller.Row(row).ends_with(">AB"); }));
    // Two backspaces take AB away again, so that the line entered is just EXIT. The split keeps
    // the E, a hexadecimal digit, out of the escape.
    caller.Type(
        "\x08\x08"
        "EXIT\r");
    ASSERT_TRUE(caller.Door().WaitForExit());
}

TEST(E2eDoorLine, AFloodOfAnyBytesKeepsTheDoorWorking) {
    TempDir node;
    CallerSession caller(node);
    PromptRow(caller);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(1234);
    for (int chunk = 0; chunk < 16; ++chunk) {
        std::string bytes(4096, ' ');
        for (char& byte : bytes) {
            // The remainder is 0 to 254, so adding 1 gives 1 to 255 and leaves out only NUL.
            byte = static_cast<char>(random() % 255 + 1);  // NUL and "-" would be Alt-X
        }
        caller.Type(bytes);
        caller.Pump(10ms);
    }
    caller.Type("\x1b[1~\x1b[");  // unterminated sequences
    caller.Pump(300ms);
    // The flood may leave the door in any state a caller's keys can: finish
    // the line, wait for the prompt, and leave.
    for (int attempt = 0; attempt < 20 && caller.Door().Running(); ++attempt) {
        // Enter finishes whatever the flood left half typed. EXIT follows only once a prompt is
        // there, and the short waits let the loop try again, up to 20 times, if the door is still
        // running.
        caller.Type("\r");
        if (caller.WaitForPrompt(3s) != 0) {
            caller.Type("EXIT\r");
        }
        caller.WaitUntil([&] { return !caller.Door().Running(); }, 2s);
    }
    ASSERT_FALSE(caller.Door().Running());
    EXPECT_EQ(caller.Door().ExitCode(), 0);
}

TEST(E2eDoorLine, ALineThatCannotBeOpenedEndsStartUpWithTheReason) {
    TempDir node;
    node.Write("DOOR.SYS", DoorSys("COM1:", "Test Caller", 60, true));
    ASSERT_EQ(WriteNodeBoardFiles(node), 0);
    KoraxProcess door(
        Launch{.WorkingDirectory = node.Path(), .Environment = {{"KORAX_COM1", "fd:9"}}});
    ASSERT_TRUE(door.WaitForExit());
    // A failed start still exits with 0, so the reason has to be read from the screen and standard
    // error.
    EXPECT_EQ(door.ExitCode(), 0);
    EXPECT_NE(door.ScreenDump().find("Error initializing FOSSIL driver!"), std::string::npos);
    EXPECT_EQ(door.ScreenRow(25), std::string(80, ' '))
        << "no status line of a call that never began";
    EXPECT_NE(door.StandardError().find("descriptor 9 is not open"), std::string::npos)
        << door.StandardError();
}

// ------------------------------------------------------------------ telnet

TEST(E2eTelnetLine, NegotiatesDoublesIacAndReadsCrNulAsEnter) {
    TempDir node;
    node.Write("DOOR.SYS", DoorSys("COM1:", "Telnet Caller", 60, false));
    ASSERT_EQ(WriteNodeBoardFiles(node), 0);
    const testing::ReservedPort reserved;
    const int port = reserved.Number();
    KoraxProcess door(
        Launch{.WorkingDirectory = node.Path(),
               .Environment = {{"KORAX_COM1", "listen:127.0.0.1:" + std::to_string(port)}}});
    const int socket = ConnectTo(port);
    ASSERT_GE(socket, 0);
    CallerTerminal caller(socket, CallerTerminal::Protocol::Telnet);
    PromptRow(caller);
    const std::vector<std::string>& offered = caller.Negotiation();
    // Only the presence of these offers is checked; their order and any further ones do not
    // matter.
    for (const char* option : {"WILL 1", "WILL 3", "DO 3", "WILL 0", "DO 0"}) {
        EXPECT_NE(std::find(offered.begin(), offered.end(), option), offered.end()) << option;
    }

    // The split keeps the B, a hexadecimal digit, out of the \xff escape.
    caller.Type(
        "A\xff"
        "B");  // the client doubles the 0xFF on the wire
    ASSERT_TRUE(caller.WaitUntil([&] {
        // The received bytes are compared as they came over the wire, so the door's echo of the
        // single 0xFF must show it twice.
        return caller.Received().find(
                   "A\xff\xff"
                   "B") != std::string::npos;
    }));
    caller.SendRaw(std::string("\r\0", 2));  // Enter, as a telnet client sends it
    ASSERT_TRUE(caller.WaitForText("Bad command or filename"));
    // This Enter is CR LF, the other form beside CR NUL, and both must count as one key.
    caller.SendRaw("EXIT\r\n");
    ASSERT_TRUE(door.WaitForExit());
    EXPECT_EQ(door.ExitCode(), 0);
    // Had the NUL or the LF been taken as keys, EXIT would not have been EXIT.
    EXPECT_EQ(caller.ScreenText().find("Bad command or filename",
                                       caller.ScreenText().find("Bad command") + 1),
              std::string::npos);
}

}  // namespace
}  // namespace korax::e2e
