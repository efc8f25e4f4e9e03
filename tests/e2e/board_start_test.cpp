// The door started as today's Linux boards start native doors: a DOOR32.SYS
// with the caller's socket handed on a descriptor, the line named on the
// command line, the settings in the configuration file.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "startup/start_sources.h"
#include "support/caller_session.h"
#include "support/korax_process.h"
#include "support/sysop_terminal.h"

namespace korax::e2e {
namespace {

const std::string StandInBoard = KORAX_SOURCE_DIR "/tests/e2e/boards/door32_board.sh";

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// The status line as the door draws it for the DOOR32.SYS the stand-in
// board writes: Ann Caller, 42 minutes, node 3.
void ExpectStatusLineOfTheDropFile(const std::string& status) {
    ASSERT_GE(status.size(), 77u) << status;
    EXPECT_EQ(status.substr(0, 17), "User:  Ann Caller");
    EXPECT_EQ(status.substr(41, 14), "Time Left:  42");
    EXPECT_EQ(status.substr(69, 8), "Node:  3");
}

// A caller on the other end of a socket the door gets on a descriptor.
class SocketCaller : public CallerTerminal {
  public:
    explicit SocketCaller(int socket) : CallerTerminal(socket, Protocol::Telnet) {}
};

TEST(E2eBoardStart, ADoor32SysBoardHandsTheCallersSocketOnDescriptor5) {
    TempDir node;
    ASSERT_EQ(WriteNodeBoardFiles(node), 0);
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    KoraxProcess door(Launch{.Program = "/bin/sh",
                             .Arguments = {StandInBoard, node.Path(), KORAX_BINARY, "2", "5"},
                             .WorkingDirectory = node.Path(),
                             .Descriptors = {{5, ends[0]}}});
    close(ends[0]);
    SocketCaller caller(ends[1]);
    ASSERT_NE(caller.WaitForPrompt(), 0) << caller.ScreenText() << door.StandardError();
    // The door speaks telnet on the handle: it asked for the caller's echo.
    EXPECT_NE(std::find(caller.Negotiation().begin(), caller.Negotiation().end(), "WILL 1"),
              caller.Negotiation().end());
    ASSERT_TRUE(door.RequestScreenDump());
    ExpectStatusLineOfTheDropFile(door.ScreenRow(25));
    caller.Type("EXIT\r");
    ASSERT_TRUE(door.WaitForExit());
    EXPECT_EQ(door.ExitCode(), 0);
    // With no setting at all drive C is the host's root, and the sysop hears of it.
    EXPECT_EQ(door.StandardError(),
              RootWarningHere() +
                  "korax: drive C: is the host's root directory: the caller can reach every file "
                  "this user can; map the caller's drives with KORAX_DRIVE_X\n");
}

TEST(E2eBoardStart, ADoor32SysOfCommType0IsLocalModeOnTheSysopsTerminal) {
    TempDir node;
    ASSERT_EQ(WriteNodeBoardFiles(node), 0);
    SysopTerminal terminal;
    KoraxProcess door(Launch{.Program = "/bin/sh",
                             .Arguments = {StandInBoard, node.Path(), KORAX_BINARY, "0", "0"},
                             .WorkingDirectory = node.Path(),
                             .Environment = {{"TERM", "xterm-256color"}},
                             .Terminal = terminal.Slave()});
    const std::string prompt = node.DosRoot() + ">";
    ASSERT_TRUE(terminal.WaitFor([&] { return terminal.Row(terminal.CursorRow()) == prompt; }))
        << terminal.Dump();
    ExpectStatusLineOfTheDropFile(terminal.Row(25));
    terminal.Type("EXIT\r");
    ASSERT_TRUE(terminal.WaitFor([&] { return !door.Running(); })) << terminal.Dump();
    EXPECT_EQ(door.ExitCode(), 0);
}

// Comm type 1: a serial line the board opened, here a pseudo-terminal on
// descriptor 5. It is the caller's line with a serial line's settings
// (raw), and gets the board's settings back when the door ends.
TEST(E2eBoardStart, ADoor32SysOfCommType1IsTheSerialLineOnItsHandle) {
    TempDir node;
    ASSERT_EQ(WriteNodeBoardFiles(node), 0);
    SysopTerminal line;
    const termios before = line.Modes();
    ASSERT_TRUE(before.c_lflag & ICANON);
    KoraxProcess door(Launch{.Program = "/bin/sh",
                             .Arguments = {StandInBoard, node.Path(), KORAX_BINARY, "1", "5"},
                             .WorkingDirectory = node.Path(),
                             .Descriptors = {{5, line.Slave()}}});
    const std::string prompt = node.DosRoot() + ">";
    ASSERT_TRUE(line.WaitFor([&] { return line.Row(line.CursorRow()) == prompt; }))
        << line.Dump() << door.StandardError();
    EXPECT_FALSE(line.Modes().c_lflag & ICANON) << "the line is not in raw mode";
    ASSERT_TRUE(door.RequestScreenDump());
    ExpectStatusLineOfTheDropFile(door.ScreenRow(25));
    line.Type("EXIT\r");
    ASSERT_TRUE(line.WaitFor([&] { return !door.Running(); })) << line.Dump();
    EXPECT_EQ(door.ExitCode(), 0);
    EXPECT_TRUE(line.Modes().c_lflag & ICANON) << "the board's settings did not come back";
}

// A board that can only pass arguments names the line with /L:, here the
// pseudo-terminal it started the door on; the line's terminal is no console.
TEST(E2eBoardStart, TheLineSwitchNamesStdioOnAPseudoTerminal) {
    TempDir node;
    node.Write("DOOR.SYS", DoorSys("COM1:", "Pty Caller", 60, false));
    ASSERT_EQ(WriteNodeBoardFiles(node), 0);
    SysopTerminal line;
    KoraxProcess door(Launch{.Arguments = {"/L:stdio"},
                             .WorkingDirectory = node.Path(),
                             .Environment = {{"KORAX_CONSOLE", ""}, {"TERM", "xterm-256color"}},
                             .Terminal = line.Slave()});
    const std::string prompt = node.DosRoot() + ">";
    ASSERT_TRUE(line.WaitFor([&] { return line.Row(line.CursorRow()) == prompt; })) << line.Dump();
    // The caller's screen, not the sysop's: no status line on it.
    EXPECT_EQ(line.RowBeginningWith("User:"), 0) << line.Dump();
    ASSERT_TRUE(door.RequestScreenDump());
    EXPECT_TRUE(door.ScreenRow(25).starts_with("User:  Pty Caller")) << door.ScreenDump();
    line.Type("EXIT\r");
    ASSERT_TRUE(line.WaitFor([&] { return !door.Running(); })) << line.Dump();
    EXPECT_EQ(door.ExitCode(), 0);
}

// KORAX_ settings in the configuration file keep their case (they name host
// paths); the environment's win over them.
TEST(E2eBoardStart, TheConfigurationFileGivesTheSessionLogAndTheEnvironmentWins) {
    TempDir node;
    TempDir logs;
    std::filesystem::create_directories(logs.Path() + "/Node1");
    node.Write("KORAX.CFG", "; the node's settings\r\nCAREFUL = OFF\r\nkorax_log = " +
                                logs.Path() + "/Node1/Sessions.Log   ; one log a node\r\n"
                                "KORAX_LABEL_C = Files\r\n");
    {
        CallerSession caller(node, CallerOptions{.Arguments = {"@KORAX.CFG"}});
        ASSERT_NE(caller.WaitForPrompt(), 0) << caller.ScreenText();
        EXPECT_EQ(caller.Run("VOL").at(1), "Volume in drive C is FILES");
        caller.Type("EXIT\r");
        ASSERT_TRUE(caller.Door().WaitForExit());
    }
    const std::string log = ReadFile(logs.Path() + "/Node1/Sessions.Log");
    EXPECT_NE(log.find(" event=start caller=\"Test Caller\""), std::string::npos) << log;
    EXPECT_NE(log.find(" event=end reason=exit"), std::string::npos) << log;
    {
        CallerSession caller(node, CallerOptions{.Environment = {{"KORAX_LABEL_C", "Board"}},
                                                 .Arguments = {"@KORAX.CFG"}});
        ASSERT_NE(caller.WaitForPrompt(), 0) << caller.ScreenText();
        EXPECT_EQ(caller.Run("VOL").at(1), "Volume in drive C is BOARD");
        caller.Type("EXIT\r");
        ASSERT_TRUE(caller.Door().WaitForExit());
    }
}

// Every setting the README's table names may stand in the configuration
// file: a setting the file does not know would be refused there.
TEST(E2eBoardStart, EverySettingOfTheReadmeIsOneOfTheConfigurationFile) {
    std::istringstream readme(ReadFile(KORAX_SOURCE_DIR "/README.md"));
    std::vector<std::string> names;
    for (std::string line; std::getline(readme, line);) {
        if (line.starts_with("| `KORAX_")) {
            names.push_back(line.substr(3, line.find('`', 3) - 3));
        }
    }
    ASSERT_GE(names.size(), 10u);
    for (std::string name : names) {
        // The families by one of their members: KORAX_COMn, KORAX_DRIVE_X.
        if (name.ends_with("COMn")) {
            name.back() = '1';
        } else if (name.ends_with("_X")) {
            name.back() = 'C';
        }
        EXPECT_TRUE(startup::IsSettingKeyword(name)) << name;
    }
}

}  // namespace
}  // namespace korax::e2e
