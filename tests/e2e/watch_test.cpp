// Watching a node: the door on a socket line with KORAX_WATCH, the built
// korax-watch on a pseudo-terminal read through libvterm, and plain socket
// clients that misbehave. The door's local screen is read back through its
// screen dump, so a watcher is checked against exactly what the door holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/watch/socket_address.h"
#include "platform/watch/watch_messages.h"
#include "support/caller_session.h"
#include "support/reserved_port.h"
#include "support/sysop_terminal.h"
#include "support/watch_stream.h"

namespace korax::e2e {
namespace {

constexpr int TerminalYellow = 11;
constexpr std::string_view CtrlBracket = "\x1d";
constexpr std::string_view AltX = "\x1bx";

bool Exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

// True once the door has made its socket (it does so first thing).
bool SocketAppears(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!Exists(path)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A socket file as a door killed outright leaves it: bound, nobody listening.
void LeaveStaleSocket(const std::string& path) {
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    ASSERT_TRUE(platform::WatchSocketAddress(path, address));
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);
}

// The door's row without the blanks that end it, as a terminal row reads.
std::string Trimmed(std::string row) {
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

// korax-watch on a sysop's terminal of its own.
class WatchWindow {
  public:
    explicit WatchWindow(const std::string& socket, std::vector<std::string> options = {},
                         int user = -1) {
        options.push_back(socket);
        program_ = std::make_unique<KoraxProcess>(Launch{
            .Program = KORAX_WATCH_BINARY,
            .Arguments = options,
            .Environment = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}},
            .Terminal = Terminal.Slave(),
            .User = user,
        });
    }

    // True once the window shows the door's local screen, cell text for
    // cell text, all 25 rows. The door is asked for its screen meanwhile,
    // so it must be waiting for a key.
    bool ShowsTheDoorsScreen(KoraxProcess& door) {
        std::string difference;
        const bool same = Terminal.WaitFor([&] {
            if (!door.RequestScreenDump()) {
                return false;
            }
            for (int row = 1; row <= 25; ++row) {
                if (Terminal.Row(row) != Trimmed(door.ScreenRow(row))) {
                    difference = "row " + std::to_string(row) + ": watcher \"" + Terminal.Row(row) +
                                 "\", door \"" + Trimmed(door.ScreenRow(row)) + "\"";
                    return false;
                }
            }
            return true;
        });
        EXPECT_TRUE(same) << difference << "\n" << Terminal.Dump();
        return same;
    }

    // True once the window shows a row beginning with the text.
    bool Shows(const std::string& text) {
        const bool shown = Terminal.WaitFor([&] { return Terminal.RowBeginningWith(text) != 0; });
        EXPECT_TRUE(shown) << "not shown: " << text << "\n" << Terminal.Dump();
        return shown;
    }

    // Waits for korax-watch to end, reading what it writes meanwhile.
    bool Ended() {
        return Terminal.WaitFor([&] { return !program_->Running(); });
    }

    KoraxProcess& Program() { return *program_; }
    SysopTerminal Terminal;

  private:
    std::unique_ptr<KoraxProcess> program_;
};

// A door on a socket line that publishes its screen on a socket in a
// directory of its own.
class WatchedNode {
  public:
    explicit WatchedNode(const std::string& caller = "Test Caller",
                         std::vector<std::pair<std::string, std::string>> environment = {})
        : Socket(sockets.Path("node1.sock")) {
        CallerOptions options;
        options.DoorSysText = DoorSys("COM1:", caller, 60, true);
        options.Environment = std::move(environment);
        options.Environment.emplace_back("KORAX_WATCH", Socket);
        Caller = std::make_unique<CallerSession>(node, options);
    }

    TempDir node;
    TempDir sockets;
    std::string Socket;
    std::unique_ptr<CallerSession> Caller;
};

// A watcher made of a bare socket: it reads only when told to.
class RawWatcher {
  public:
    explicit RawWatcher(const std::string& path) {
        socket_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        connected_ = platform::WatchSocketAddress(path, address) &&
                     connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawWatcher() { close(socket_); }
    RawWatcher(const RawWatcher&) = delete;
    RawWatcher& operator=(const RawWatcher&) = delete;

    bool Connected() const { return connected_; }
    int Socket() const { return socket_; }

    // Reads until nothing more comes for a while; false when the door closed
    // the socket.
    bool ReadForAWhile(int quietMilliseconds = 500) {
        for (;;) {
            pollfd door{socket_, POLLIN, 0};
            if (poll(&door, 1, quietMilliseconds) <= 0) {
                return true;
            }
            char bytes[65536];
            const ssize_t count = read(socket_, bytes, sizeof bytes);
            if (count <= 0) {
                return false;
            }
            received_.append(bytes, static_cast<std::size_t>(count));
        }
    }

    // The messages read so far, decoded; empty on garbage.
    std::vector<platform::WatchMessage> Messages() const {
        return testing::DoorMessages(received_);
    }

  private:
    int socket_ = -1;
    bool connected_ = false;
    std::string received_;
};

TEST(E2eWatch, TwoWatchersShowTheCallersSessionAsTheDoorsScreenHoldsIt) {
    WatchedNode node("Ann Watched");
    CallerSession& caller = *node.Caller;
    ASSERT_NE(caller.WaitForPrompt(), 0);
    WatchWindow first(node.Socket);
    ASSERT_TRUE(first.ShowsTheDoorsScreen(caller.Door()));
    EXPECT_TRUE(first.Terminal.Row(25).starts_with("User:  Ann Watched"));
    EXPECT_NE(first.Terminal.Row(25).find("Node:  1"), std::string::npos);

    // What the caller does shows as it happens, on both watchers.
    caller.Run("VER");
    WatchWindow second(node.Socket);
    ASSERT_TRUE(first.ShowsTheDoorsScreen(caller.Door()));
    ASSERT_TRUE(second.ShowsTheDoorsScreen(caller.Door()));
    const int banner = first.Terminal.RowBeginningWith("KORAX v1.2 -- command shell door");
    ASSERT_NE(banner, 0);
    EXPECT_EQ(first.Terminal.ForegroundAt(1, banner), TerminalYellow);
    caller.Run("DIR");
    ASSERT_TRUE(first.ShowsTheDoorsScreen(caller.Door()));
    ASSERT_TRUE(second.ShowsTheDoorsScreen(caller.Door()));

    // Both hear of the end, say so and end well.
    caller.Type("EXIT\r");
    ASSERT_TRUE(caller.Door().WaitForExit());
    for (WatchWindow* window : {&first, &second}) {
        ASSERT_TRUE(window->Ended());
        EXPECT_EQ(window->Program().ExitCode(), 0);
        EXPECT_TRUE(window->Shows("korax-watch: node 1: the session has ended."));
    }
}

TEST(E2eWatch, TheSysopsKeysReachThePromptAndAltXEndsTheSession) {
    WatchedNode node;
    CallerSession& caller = *node.Caller;
    const int prompt = caller.WaitForPrompt();
    ASSERT_NE(prompt, 0);
    const std::string promptText = caller.Row(prompt);
    WatchWindow sysop(node.Socket, {"--keys"});
    ASSERT_TRUE(sysop.ShowsTheDoorsScreen(caller.Door()));

    sysop.Terminal.Type("VER\r");
    // The caller sees the line typed at the prompt and VER's answer below it.
    ASSERT_TRUE(caller.WaitUntil([&] {
        const int typed = caller.RowOf(promptText + "VER");
        return typed != 0 && caller.RowOf("Running under DOS v5.0") > typed;
    })) << caller.ScreenText();

    sysop.Terminal.Type(std::string(AltX));
    ASSERT_TRUE(caller.WaitForText("Exiting KORAX. . ."));
    ASSERT_TRUE(caller.Door().WaitForExit());
    EXPECT_EQ(caller.Door().ExitCode(), 0);
    ASSERT_TRUE(sysop.Ended());
    EXPECT_EQ(sysop.Program().ExitCode(), 0);
    EXPECT_FALSE(Exists(node.Socket));
}

TEST(E2eWatch, AWatcherWithoutKeysTypesNothingAndTheQuitKeyNeverReachesTheDoor) {
    WatchedNode node;
    CallerSession& caller = *node.Caller;
    const int prompt = caller.WaitForPrompt();
    ASSERT_NE(prompt, 0);
    const std::string promptText = caller.Row(prompt);
    WatchWindow onlyWatching(node.Socket);
    WatchWindow typing(node.Socket, {"--keys"});
    ASSERT_TRUE(onlyWatching.ShowsTheDoorsScreen(caller.Door()));
    ASSERT_TRUE(typing.ShowsTheDoorsScreen(caller.Door()));

    onlyWatching.Terminal.Type("VOL\r");
    typing.Terminal.Type(std::string(CtrlBracket));
    ASSERT_TRUE(typing.Ended());
    EXPECT_EQ(typing.Program().ExitCode(), 0);
    caller.Pump(300ms);
    // Neither the read-only watcher's keys nor the quit key came to the prompt.
    EXPECT_EQ(caller.Row(prompt), promptText);
    EXPECT_EQ(caller.Run("VER").at(1), "KORAX v1.2 -- command shell door for Palisade");
    ASSERT_TRUE(onlyWatching.ShowsTheDoorsScreen(caller.Door()));
    // Ended from outside, korax-watch gives the terminal back as it was.
    onlyWatching.Program().Signal(SIGTERM);
    ASSERT_TRUE(onlyWatching.Ended());
    EXPECT_EQ(onlyWatching.Program().ExitCode(), 0);
    const termios modes = onlyWatching.Terminal.Modes();
    EXPECT_TRUE(modes.c_lflag & ICANON);
    EXPECT_TRUE(modes.c_lflag & ECHO);
    EXPECT_TRUE(caller.Door().Running());
}

// A headless node in local mode (no port): the sysop types through
// korax-watch --keys, so the door starts and waits for those keys.
TEST(E2eWatch, AHeadlessLocalNodeWithAWatchSocketStartsForTheSysopsKeys) {
    TempDir node;
    TempDir sockets;
    const std::string socketPath = sockets.Path("local.sock");
    node.Write("DOOR.SYS", DoorSys("COM0:", "Sysop Local", 60, true));
    ASSERT_EQ(WriteNodeBoardFiles(node), 0);
    KoraxProcess door(
        Launch{.WorkingDirectory = node.Path(),
               .Environment = {{"KORAX_CONSOLE", "none"}, {"KORAX_WATCH", socketPath}}});
    ASSERT_TRUE(SocketAppears(socketPath));
    WatchWindow sysop(socketPath, {"--keys"});
    const std::string prompt = node.DosRoot() + ">";
    ASSERT_TRUE(sysop.Shows(prompt));
    sysop.Terminal.Type("VER\r");
    ASSERT_TRUE(sysop.Terminal.WaitFor([&] {
        return sysop.Terminal.RowBeginningWith("Running under DOS v5.0") >
               sysop.Terminal.RowBeginningWith(prompt + "VER");
    })) << sysop.Terminal.Dump();
    sysop.Terminal.Type("EXIT\r");
    ASSERT_TRUE(door.WaitForExit());
    EXPECT_EQ(door.ExitCode(), 0);
    ASSERT_TRUE(sysop.Ended());
    EXPECT_EQ(sysop.Program().ExitCode(), 0);
}

// A node on a listening line, waiting for its caller, can be watched, and
// the sysop leaves the wait from korax-watch as at the local keyboard.
TEST(E2eWatch, ANodeWaitingForItsCallerIsWatchedAndTheSysopLeavesTheWaitWithAltX) {
    TempDir node;
    TempDir sockets;
    const std::string socketPath = sockets.Path("node4.sock");
    node.Write("DOOR.SYS", DoorSys("COM1:", "Awaited Caller", 42, true, 4));
    ASSERT_EQ(WriteNodeBoardFiles(node), 0);
    const testing::ReservedPort reserved;
    const std::string address = "127.0.0.1:" + std::to_string(reserved.Number());
    KoraxProcess door(
        Launch{.WorkingDirectory = node.Path(),
               .Environment = {{"KORAX_COM1", "listen:" + address}, {"KORAX_WATCH", socketPath}}});
    ASSERT_TRUE(SocketAppears(socketPath));
    WatchWindow sysop(socketPath, {"--keys"});
    ASSERT_TRUE(sysop.Shows("Waiting for a caller on " + address));
    EXPECT_TRUE(sysop.Shows("User:  Awaited Caller"));
    sysop.Terminal.Type(std::string(AltX));
    ASSERT_TRUE(door.WaitForExit());
    EXPECT_EQ(door.ExitCode(), 0);
    ASSERT_TRUE(sysop.Ended());
    EXPECT_EQ(sysop.Program().ExitCode(), 0);
    EXPECT_FALSE(Exists(socketPath));
}

TEST(E2eWatch, TheSocketGoesAtEveryWayOut) {
    enum class WayOut { Exit, LostCall, Terminate };
    for (const WayOut way : {WayOut::Exit, WayOut::LostCall, WayOut::Terminate}) {
        WatchedNode node;
        CallerSession& caller = *node.Caller;
        ASSERT_NE(caller.WaitForPrompt(), 0);
        struct stat status {};
        ASSERT_EQ(lstat(node.Socket.c_str(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        RawWatcher watcher(node.Socket);
        ASSERT_TRUE(watcher.Connected());
        switch (way) {
            case WayOut::Exit:
                caller.Type("EXIT\r");
                ASSERT_TRUE(caller.Door().WaitForExit());
                break;
            case WayOut::LostCall:
                caller.HangUp();
                ASSERT_TRUE(caller.Door().WaitForExit());
                break;
            case WayOut::Terminate:
                ASSERT_TRUE(caller.Door().Terminate());
                break;
        }
        EXPECT_FALSE(caller.Door().KilledBySignal());
        EXPECT_FALSE(Exists(node.Socket)) << static_cast<int>(way);
        // The watcher heard the goodbye.
        EXPECT_FALSE(watcher.ReadForAWhile());
        const auto messages = watcher.Messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().Type, platform::WatchType::Bye) << static_cast<int>(way);
    }
}

TEST(E2eWatch, ASocketLeftByAnEndedDoorIsReplacedAndALiveOneIsNeverTaken) {
    TempDir sockets;
    const std::string path = sockets.Path("node1.sock");
    LeaveStaleSocket(path);
    TempDir firstNode;
    CallerOptions first;
    first.DoorSysText = DoorSys("COM1:", "First Caller", 60, true);
    first.Environment = {{"KORAX_WATCH", path}};
    CallerSession firstCaller(firstNode, first);
    ASSERT_NE(firstCaller.WaitForPrompt(), 0);

    TempDir secondNode;
    CallerOptions second = first;
    second.DoorSysText = DoorSys("COM1:", "Second Caller", 60, true);
    CallerSession secondCaller(secondNode, second);
    ASSERT_NE(secondCaller.WaitForPrompt(), 0);
    EXPECT_NE(secondCaller.Door().StandardError().find("a running door watches on " + path),
              std::string::npos)
        << secondCaller.Door().StandardError();

    WatchWindow watcher(path);
    EXPECT_TRUE(watcher.Shows("User:  First Caller"));
    // The second door, ending, leaves the first one's socket alone.
    secondCaller.Type("EXIT\r");
    ASSERT_TRUE(secondCaller.Door().WaitForExit());
    EXPECT_TRUE(Exists(path));
    EXPECT_TRUE(firstCaller.Door().Running());
}

TEST(E2eWatch, TheListShowsEachNodesCallerAndMinutesAndTheSocketsOfEndedDoors) {
    TempDir sockets;
    const auto nodeOn = [&](const std::string& name, const std::string& caller, int node,
                            int minutes) {
        CallerOptions options;
        options.DoorSysText = DoorSys("COM1:", caller, minutes, true, node);
        options.Environment = {{"KORAX_WATCH", sockets.Path(name)}};
        return options;
    };
    TempDir firstNode;
    CallerSession first(firstNode, nodeOn("node1.sock", "Ann Caller", 1, 60));
    TempDir secondNode;
    CallerSession second(secondNode, nodeOn("node2.sock", "Bob Caller", 2, 25));
    ASSERT_NE(first.WaitForPrompt(), 0);
    ASSERT_NE(second.WaitForPrompt(), 0);
    LeaveStaleSocket(sockets.Path("node3.sock"));
    sockets.Write("notes.txt", "not a socket");

    SysopTerminal terminal;
    KoraxProcess list(Launch{.Program = KORAX_WATCH_BINARY,
                             .Arguments = {"--list", sockets.Path()},
                             .Terminal = terminal.Slave()});
    ASSERT_TRUE(terminal.WaitFor([&] { return !list.Running(); }));
    terminal.Drain(200);
    EXPECT_EQ(list.ExitCode(), 0);
    EXPECT_NE(
        terminal.RowHolding(sockets.Path("node1.sock") + "  node 1  60 minutes left  Ann Caller"),
        0)
        << terminal.Dump();
    EXPECT_NE(
        terminal.RowHolding(sockets.Path("node2.sock") + "  node 2  25 minutes left  Bob Caller"),
        0)
        << terminal.Dump();
    EXPECT_NE(
        terminal.RowHolding(sockets.Path("node3.sock") + "  no door answers there (it has ended)"),
        0)
        << terminal.Dump();
    EXPECT_EQ(terminal.RowBeginningWith(sockets.Path("notes.txt")), 0) << terminal.Dump();
}

TEST(E2eWatch, AnotherUsersWatcherIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "the door and a watcher of another user need two users: run as root";
    }
    WatchedNode node;
    CallerSession& caller = *node.Caller;
    ASSERT_NE(caller.WaitForPrompt(), 0);
    ASSERT_EQ(chmod(node.sockets.Path().c_str(), 0755), 0);
    constexpr int Nobody = 65534;
    {
        // The socket's mode keeps the other user out.
        WatchWindow stranger(node.Socket, {}, Nobody);
        ASSERT_TRUE(stranger.Ended());
        EXPECT_EQ(stranger.Program().ExitCode(), 1);
        EXPECT_TRUE(stranger.Shows("korax-watch: " + node.Socket + ": Permission denied"));
    }
    {
        // And where the mode was opened up, the door itself refuses.
        ASSERT_EQ(chmod(node.Socket.c_str(), 0666), 0);
        WatchWindow stranger(node.Socket, {}, Nobody);
        ASSERT_TRUE(stranger.Ended());
        EXPECT_EQ(stranger.Program().ExitCode(), 1);
        // (The line is wider than the terminal: its start is enough.)
        EXPECT_TRUE(stranger.Shows("korax-watch: " + node.Socket + ": refused: Only the door's"));
    }
    EXPECT_EQ(caller.Run("VER").at(1), "KORAX v1.2 -- command shell door for Palisade");
}

TEST(E2eWatch, AWatcherThatStopsReadingIsSkippedAndCatchesUpWithAWholeScreen) {
    WatchedNode node;
    for (int i = 0; i < 200; ++i) {
        node.node.Write("FLOOD/F" + std::to_string(i) + ".TXT", std::string(i, 'x'));
    }
    CallerSession& caller = *node.Caller;
    ASSERT_NE(caller.WaitForPrompt(), 0);
    RawWatcher stuck(node.Socket);
    ASSERT_TRUE(stuck.Connected());
    // The caller floods while the watcher reads nothing: every listing
    // comes to its end as it would unwatched, and once the watcher's socket
    // is full, the door sends it nothing more. (Listings that differ, so
    // that each screen the door publishes is mostly new.)
    int queued = 0;
    int runsSkipped = 0;
    for (int run = 0; run < 200 && runsSkipped < 2; ++run) {
        const std::vector<std::string> listing = caller.Run(run % 2 ? "DIR FLOOD /W" : "DIR FLOOD");
        ASSERT_FALSE(listing.empty());
        ASSERT_NE(listing.back().find("bytes free"), std::string::npos) << "run " << run;
        caller.Pump(100ms);  // the door publishes once it waits at the prompt
        int now = 0;
        ASSERT_EQ(ioctl(stuck.Socket(), FIONREAD, &now), 0);
        // (Below the socket's room a pause in growth is only a slow moment.)
        runsSkipped = now == queued && now > 32 * 1024 ? runsSkipped + 1 : 0;
        queued = now;
    }
    ASSERT_EQ(runsSkipped, 2) << "the door kept sending to a watcher that read nothing";
    caller.Run("VER");
    // Now it reads: after the screen it got on connecting, a whole screen
    // again, and the last one it gets is the door's screen now.
    ASSERT_TRUE(stuck.ReadForAWhile());
    const auto messages = stuck.Messages();
    int screens = 0;
    for (const platform::WatchMessage& message : messages) {
        screens += message.Type == platform::WatchType::Screen;
    }
    EXPECT_GE(screens, 2);
    platform::ScreenImage image{};
    for (const platform::WatchMessage& message : messages) {
        if (message.Type == platform::WatchType::Screen) {
            image = message.Image;
        } else if (message.Type == platform::WatchType::Rows) {
            for (const platform::WatchRow& row : message.Rows) {
                std::copy(row.Cells.begin(), row.Cells.end(),
                          image.begin() + (row.Number - 1) * 160);
            }
        }
    }
    ASSERT_TRUE(caller.Door().RequestScreenDump());
    for (int row = 1; row <= 24; ++row) {
        std::string text;
        for (int column = 0; column < 80; ++column) {
            text += static_cast<char>(image[((row - 1) * 80 + column) * 2]);
        }
        EXPECT_EQ(Trimmed(text), Trimmed(caller.Door().ScreenRow(row))) << "row " << row;
    }
}

TEST(E2eWatch, ClientsThatMisbehaveAreDroppedAndTheDoorGoesOn) {
    WatchedNode node;
    CallerSession& caller = *node.Caller;
    ASSERT_NE(caller.WaitForPrompt(), 0);

    // Garbage: dropped.
    RawWatcher garbage(node.Socket);
    ASSERT_TRUE(garbage.Connected());
    ASSERT_EQ(write(garbage.Socket(), "GET / HTTP/1.0\r\n\r\n", 18), 18);
    EXPECT_FALSE(garbage.ReadForAWhile(10000)) << "the door kept a client that sent garbage";

    // Thousands of connections, each gone at once.
    for (int i = 0; i < 2000; ++i) {
        RawWatcher passing(node.Socket);
        ASSERT_TRUE(passing.Connected()) << i;
    }
    EXPECT_EQ(caller.Run("VER").at(1), "KORAX v1.2 -- command shell door for Palisade");

    // Keys far faster than the door takes them: the door takes what it
    // takes, the rest waits in the client's socket, and the door still ends
    // at once when asked.
    RawWatcher flooding(node.Socket);
    ASSERT_TRUE(flooding.Connected());
    fcntl(flooding.Socket(), F_SETFL, O_NONBLOCK);
    const std::string keys = platform::EncodeKeys(std::string(64, 'a'));
    std::size_t sent = 0;
    while (send(flooding.Socket(), keys.data(), keys.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(keys.size())) {
        sent += keys.size();
    }
    EXPECT_GT(sent, 4u * 1024);
    ASSERT_TRUE(caller.WaitForText(std::string(40, 'a')));
    // The caller reads no more of the echo: the door's output stalls, and
    // the node can still be watched meanwhile.

    WatchWindow watcher(node.Socket);
    EXPECT_TRUE(watcher.Shows("User:  Test Caller"));
    ASSERT_TRUE(caller.Door().Terminate());
    EXPECT_FALSE(caller.Door().KilledBySignal());
    EXPECT_FALSE(Exists(node.Socket));
}

}  // namespace
}  // namespace korax::e2e
