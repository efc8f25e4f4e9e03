// The door in local mode on the sysop's terminal: the built korax runs on a
// pseudo-terminal, an independent terminal emulator (libvterm) shows what
// the sysop sees, lines are typed on the terminal's keyboard, and the local
// screen the door leaves is read back through KORAX_SCREEN_DUMP.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>

#include <string>

#include "support/korax_process.h"
#include "support/reserved_port.h"
#include "support/sysop_terminal.h"
#include "support/usage_text.h"

namespace korax::e2e {
namespace {

std::string Repeat(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

constexpr int TerminalLightRed = 9;
constexpr int TerminalYellow = 11;
constexpr int TerminalWhite = 15;

// The door in the node, its local console the sysop's terminal; more
// settings and arguments when given.
Launch OnTheTerminal(const SysopTerminal& terminal, const TempDir& node,
                     const std::vector<std::pair<std::string, std::string>>& settings = {},
                     const std::vector<std::string>& arguments = {}) {
    std::vector<std::pair<std::string, std::string>> environment = {{"KORAX_CONSOLE", "terminal"},
                                                                    {"TERM", "xterm-256color"}};
    environment.insert(environment.end(), settings.begin(), settings.end());
    return Launch{.Arguments = arguments,
                  .WorkingDirectory = node.Path(),
                  .Environment = environment,
                  .Terminal = terminal.Slave()};
}

TEST(E2eTerminal, SysopTypesAtThePromptAndTheDoorAnswersOnTheTerminal) {
    TempDir node;
    node.Write("DOOR.SYS", DoorSys("COM0:", "Sysop Local", 60, true));
    std::string errors;
    ASSERT_EQ(WriteNodeBoardFiles(node, &errors), 0) << errors;
    SysopTerminal terminal;
    KoraxProcess door(OnTheTerminal(terminal, node));
    const std::string prompt = node.DosRoot() + ">";
    // The door waits at a prompt when the cursor's row holds just the prompt.
    const auto atPrompt = [&] { return terminal.Row(terminal.CursorRow()) == prompt; };
    const auto typeLine = [&](const std::string& line) {
        terminal.Type(line + "\r");
        // Done when the typed line stands above a new, empty prompt.
        return terminal.WaitFor([&] {
            const int typed = terminal.RowHolding(prompt + line);
            return typed != 0 && typed < terminal.CursorRow() && atPrompt();
        });
    };

    ASSERT_TRUE(terminal.WaitFor(atPrompt)) << "no prompt on the terminal:\n" << terminal.Dump();
    const int banner = terminal.RowBeginningWith("KORAX v1.2 -- command shell door for Palisade");
    ASSERT_NE(banner, 0);
    EXPECT_EQ(terminal.ForegroundAt(1, banner), TerminalYellow);
    EXPECT_EQ(terminal.Row(banner + 3), "Running under DOS v5.0");

    ASSERT_TRUE(typeLine("HELP"));
    const int words = terminal.RowBeginningWith("VOL     HELP    VER     EXT");
    ASSERT_NE(words, 0);
    EXPECT_EQ(terminal.Row(words),
              "VOL     HELP    VER     EXT     SEND    TYPE    IFL     ZIP     UNZIP");
    EXPECT_EQ(terminal.ForegroundAt(1, words), TerminalWhite);

    ASSERT_TRUE(typeLine("VER /?"));
    EXPECT_NE(terminal.RowBeginningWith("Display KORAX version and copyright information"), 0);

    ASSERT_TRUE(typeLine("xyzzy"));
    const int bad = terminal.RowBeginningWith("Bad command or filename");
    ASSERT_NE(bad, 0);
    EXPECT_EQ(terminal.ForegroundAt(1, bad), TerminalLightRed);

    // CLS: the terminal is redrawn with nothing left but the new prompt.
    terminal.Type("CLS\r");
    ASSERT_TRUE(terminal.WaitFor([&] { return terminal.CursorRow() == 2 && atPrompt(); }));
    for (int row = 1; row <= 24; ++row) {
        EXPECT_EQ(terminal.Row(row), row == 2 ? prompt : "") << "row " << row;
    }

    ASSERT_TRUE(typeLine("VER"));
    ASSERT_TRUE(typeLine("d:"));
    terminal.Type("EXIT\r");
    ASSERT_TRUE(terminal.WaitFor([&] { return !door.Running(); })) << "the door did not end";
    EXPECT_EQ(door.ExitCode(), 0);

    // The local screen the door left: everything since CLS.
    EXPECT_EQ(door.ScreenRow(2).substr(0, prompt.size() + 3), prompt + "VER");
    EXPECT_TRUE(door.ScreenRow(4).starts_with("KORAX v1.2 -- command shell door for Palisade"))
        << door.ScreenDump();
    EXPECT_EQ(door.AttributeRow(4).substr(0, 90), Repeat("0E", 45));  // yellow on black
    EXPECT_TRUE(door.ScreenRow(7).starts_with("Running under DOS v5.0"));
    EXPECT_EQ(door.ScreenRow(9).substr(0, prompt.size() + 2), prompt + "d:");
    EXPECT_TRUE(door.ScreenRow(10).starts_with("Invalid drive number"));
    EXPECT_EQ(door.AttributeRow(10).substr(0, 40), Repeat("0C", 20));  // light red
    EXPECT_EQ(door.ScreenRow(12).substr(0, prompt.size() + 4), prompt + "EXIT");
    EXPECT_TRUE(door.ScreenRow(15).starts_with("Exiting KORAX. . ."));

    // The terminal is back in its ordinary modes.
    const termios modes = terminal.Modes();
    EXPECT_TRUE(modes.c_lflag & ICANON);
    EXPECT_TRUE(modes.c_lflag & ECHO);
}

// EXT on the sysop's terminal: the child has the terminal for its run (its
// group in the foreground, so it reads the sysop's keys without being
// stopped), may change its modes and write on it, and the door takes the
// terminal back: its own modes and its whole screen drawn anew.
TEST(E2eTerminal, AChildHasTheTerminalForItsRunAndTheDoorTakesItBack) {
    TempDir node;
    node.Write("DOOR.SYS", DoorSys("COM0:", "Sysop Local", 60, true));
    node.Write("BIN/asker", "#!/bin/sh\necho CHILD SAYS TYPE\nread line\necho \"$line\" > " +
                                node.Path("GOT") + "\nstty icanon echo isig icrnl\n");
    chmod(node.Path("BIN/asker").c_str(), 0755);
    std::string errors;
    ASSERT_EQ(WriteNodeBoardFiles(node, &errors), 0) << errors;
    SysopTerminal terminal;
    KoraxProcess door(
        OnTheTerminal(terminal, node, {{"PATH", node.Path("BIN") + ":/usr/bin:/bin"}}));
    const std::string prompt = node.DosRoot() + ">";
    const auto atPrompt = [&] { return terminal.Row(terminal.CursorRow()) == prompt; };
    ASSERT_TRUE(terminal.WaitFor(atPrompt)) << terminal.Dump();

    terminal.Type("ext asker\r");
    ASSERT_TRUE(terminal.WaitFor([&] { return terminal.RowHolding("CHILD SAYS TYPE") != 0; }))
        << terminal.Dump();
    terminal.Type("typed by the sysop\r");
    ASSERT_TRUE(terminal.WaitFor([&] {
        return atPrompt() && terminal.RowHolding("Process exit code:  0") != 0;
    })) << terminal.Dump();
    EXPECT_EQ(node.Read("GOT"), "typed by the sysop\n");
    // The door's screen, drawn anew over what the child left.
    EXPECT_EQ(terminal.RowHolding("CHILD SAYS TYPE"), 0) << terminal.Dump();
    EXPECT_NE(terminal.RowBeginningWith("KORAX v1.2 -- command shell door for Palisade"), 0)
        << terminal.Dump();
    // The door's own modes again: every key is a key.
    const termios modes = terminal.Modes();
    EXPECT_FALSE(modes.c_lflag & ICANON);
    EXPECT_FALSE(modes.c_lflag & ECHO);
    EXPECT_FALSE(modes.c_lflag & ISIG);

    terminal.Type("EXIT\r");
    ASSERT_TRUE(terminal.WaitFor([&] { return !door.Running(); })) << "the door did not end";
    EXPECT_EQ(door.ExitCode(), 0);
}

// korax /? typed in a shell: the local screen goes with the door's end, and
// the usage text stands on the terminal afterwards.
TEST(E2eTerminal, UsageStaysReadableAfterTheDoorEnds) {
    TempDir node;
    SysopTerminal terminal;
    KoraxProcess door(OnTheTerminal(terminal, node, {}, {"/?"}));
    const std::vector<std::string>& usage = testing::UsageText;
    ASSERT_TRUE(terminal.WaitFor([&] {
        return !door.Running() && terminal.RowHolding(usage.back()) != 0;
    })) << "no usage on the terminal after the end:\n"
        << terminal.Dump();
    EXPECT_EQ(door.ExitCode(), 0);
    const int first = terminal.RowHolding(usage.front());
    ASSERT_NE(first, 0) << terminal.Dump();
    for (std::size_t i = 0; i < usage.size(); ++i) {
        EXPECT_EQ(terminal.Row(first + static_cast<int>(i)), usage[i]) << terminal.Dump();
    }
    // Nothing of the door's own screen is left: the banner went with it.
    EXPECT_EQ(terminal.RowBeginningWith("KORAX v1.2"), 0) << terminal.Dump();
}

// A node on a listening line waits for its caller: the sysop sees the
// status line and the address, and leaves the wait with Alt-X or Ctrl-C.
TEST(E2eTerminal, TheSysopLeavesTheWaitForACallerAtTheKeyboard) {
    // The board's SIGTERM ends the wait the same way.
    for (const std::string& key : {std::string("\x1bx"), std::string("\x03"), std::string()}) {
        SCOPED_TRACE(key == "\x03" ? "Ctrl-C" : key.empty() ? "SIGTERM" : "Alt-X");
        TempDir node;
        node.Write("DOOR.SYS", DoorSys("COM1:", "Waiting Caller", 42, true, 3));
        std::string errors;
        ASSERT_EQ(WriteNodeBoardFiles(node, &errors), 0) << errors;
        const testing::ReservedPort reserved;
        const std::string address = "127.0.0.1:" + std::to_string(reserved.Number());
        SysopTerminal terminal;
        KoraxProcess door(OnTheTerminal(terminal, node, {{"KORAX_COM1", "listen:" + address}}));
        const std::string status = std::string("User:  Waiting Caller") + std::string(20, ' ') +
                                   "Time Left:  42" + std::string(14, ' ') + "Node:  3";
        ASSERT_TRUE(terminal.WaitFor([&] {
            return terminal.RowHolding("Waiting for a caller on " + address) != 0 &&
                   terminal.Row(25) == status;
        })) << terminal.Dump();
        if (key.empty()) {
            door.Signal(SIGTERM);
        } else {
            terminal.Type(key);
        }
        ASSERT_TRUE(terminal.WaitFor([&] { return !door.Running(); })) << terminal.Dump();
        EXPECT_EQ(door.ExitCode(), 0);
        EXPECT_NE(door.ScreenDump().find("Exiting KORAX. . ."), std::string::npos)
            << door.ScreenDump();
        EXPECT_EQ(door.ScreenDump().find("Error initializing FOSSIL driver!"), std::string::npos)
            << door.ScreenDump();
        // The wait is not begun again once the door is to end: standard
        // error, here the sysop's terminal, says once that it waited.
        terminal.Drain(200);
        const std::string shown = terminal.Dump();
        const std::string waiting = "korax: waiting for a caller on " + address;
        const std::size_t first = shown.find(waiting);
        EXPECT_NE(first, std::string::npos) << shown;
        EXPECT_EQ(shown.find(waiting, first + 1), std::string::npos) << shown;
    }
}

}  // namespace
}  // namespace korax::e2e
