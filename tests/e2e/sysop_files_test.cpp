// The sysop's files against another local user who can write where they
// lie: the session log's path a link or a FIFO, the screen dump's partial
// file a link, a watch socket served by someone else, and socket names
// that would drive the sysop's terminal. The door goes on with its caller
// in every case, and nothing is written through a link.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/watch/socket_address.h"
#include "platform/watch/watch_messages.h"
#include "support/caller_session.h"
#include "support/sysop_terminal.h"

namespace korax::e2e {
namespace {

const std::string VictimText = "the door user's own file\n";

CallerOptions WithSetting(const std::string& name, const std::string& value) {
    CallerOptions options;
    options.Environment = {{name, value}};
    return options;
}

// The caller has a working session: a command runs and EXIT ends it.
void SessionWorks(CallerSession& caller) {
    EXPECT_EQ(caller.Run("VER").at(1), "KORAX v1.2 -- command shell door for Palisade");
    caller.Type("EXIT\r");
    EXPECT_TRUE(caller.Door().WaitForExit());
}

TEST(E2eSysopFiles, ALogPathThatIsALinkIsRefusedAndTheSessionGoesOnUnlogged) {
    TempDir node;
    TempDir logs;
    const std::string victim = logs.File("victim.txt", VictimText);
    logs.Link("sessions.log", victim);
    CallerSession caller(node, WithSetting("KORAX_LOG", logs.Path("sessions.log")));
    ASSERT_NE(caller.WaitForPrompt(), 0) << caller.Door().StandardError();
    SessionWorks(caller);
    EXPECT_EQ(logs.Read("victim.txt"), VictimText);
    EXPECT_NE(caller.Door().StandardError().find(
                  "korax: KORAX_LOG: " + logs.Path("sessions.log") +
                  " is a symbolic link, not a regular file; the session is not logged\n"),
              std::string::npos)
        << caller.Door().StandardError();
}

TEST(E2eSysopFiles, AFifoAtTheLogPathDoesNotStopTheDoorBeforeItsPrompt) {
    TempDir node;
    TempDir logs;
    const std::string fifo = logs.Path("sessions.log");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CallerSession caller(node, WithSetting("KORAX_LOG", fifo));
    ASSERT_NE(caller.WaitForPrompt(), 0) << caller.Door().StandardError();
    SessionWorks(caller);
    EXPECT_NE(caller.Door().StandardError().find(
                  "korax: KORAX_LOG: " + fifo +
                  " is a FIFO, not a regular file; the session is not logged\n"),
              std::string::npos)
        << caller.Door().StandardError();
}

TEST(E2eSysopFiles, TheScreenDumpIsNeverWrittenThroughALink) {
    TempDir node;
    TempDir dumps;
    const std::string partialVictim = dumps.File("partial-victim.txt", VictimText);
    const std::string dumpVictim = dumps.File("dump-victim.txt", VictimText);
    // Links at both names: the partial file's and the dump's own.
    dumps.Link("screen.txt.partial", partialVictim);
    dumps.Link("screen.txt", dumpVictim);
    CallerSession caller(node, WithSetting("KORAX_SCREEN_DUMP", dumps.Path("screen.txt")));
    ASSERT_NE(caller.WaitForPrompt(), 0);
    SessionWorks(caller);
    EXPECT_EQ(dumps.Read("partial-victim.txt"), VictimText);
    EXPECT_EQ(dumps.Read("dump-victim.txt"), VictimText);
    // The dump took the link's place as a file of its own.
    struct stat status {};
    ASSERT_EQ(lstat(dumps.Path("screen.txt").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_NE(dumps.Read("screen.txt").find("Exiting KORAX"), std::string::npos)
        << dumps.Read("screen.txt");
    EXPECT_FALSE(dumps.Exists("screen.txt.partial"));
}

// Headless, what an EXT program says is kept in the children's log, never
// on the door's standard error (the board's log of its doors).
TEST(E2eSysopFiles, HeadlessAnExtProgramWritesIntoTheChildrensLog) {
    TempDir node;
    TempDir logs;
    node.Write("hello", "#!/bin/sh\necho \"out $1\"\necho \"err $1\" >&2\n");
    ASSERT_EQ(chmod(node.Path("hello").c_str(), 0755), 0);
    CallerSession caller(node, WithSetting("KORAX_CHILD_LOG", logs.Path("children.log")));
    ASSERT_NE(caller.WaitForPrompt(), 0) << caller.Door().StandardError();
    EXPECT_EQ(caller.Run("EXT hello there").back(), "Process exit code:  0");
    SessionWorks(caller);
    EXPECT_EQ(logs.Read("children.log"), "out there\nerr there\n");
    EXPECT_EQ(caller.Door().StandardError().find("there"), std::string::npos)
        << caller.Door().StandardError();
}

// A line a full disk cut short: the log on a 64 KiB file system of the
// door's own (a private mount namespace), filled up meanwhile from outside
// through /proc/PID/root, then freed again.
TEST(E2eSysopFiles, ALogLineAFullDiskCutIsEndedBeforeTheNextLine) {
    TempDir logs;
    const std::string probe = "/usr/bin/unshare -m --propagation private /bin/sh -c "
                              "'mount -t tmpfs -o size=64k korax-probe " +
                              logs.Path() + "' >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) {
        GTEST_SKIP() << "a private mount namespace with a small file system is not permitted "
                        "here (unshare -m, mount -t tmpfs); LogFileTest shows the same with a "
                        "file size limit";
    }
    TempDir node;
    CallerOptions options = WithSetting("KORAX_LOG", logs.Path("sessions.log"));
    options.Wrapper = {"/usr/bin/unshare",
                       "-m",
                       "--propagation",
                       "private",
                       "/bin/sh",
                       "-c",
                       "mount -t tmpfs -o size=64k korax-full \"$0\" && exec \"$@\"",
                       logs.Path()};
    CallerSession caller(node, options);
    ASSERT_NE(caller.WaitForPrompt(), 0) << caller.Door().StandardError();
    const std::string small = "/proc/" + std::to_string(caller.Door().Pid()) + "/root" + logs.Path();
    const std::string log = small + "/sessions.log";
    // The log's first page nearly full, then every other page taken: the
    // next line crosses into a page the disk no longer has.
    {
        struct stat status {};
        ASSERT_EQ(stat(log.c_str(), &status), 0);
        const int file = open(log.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(file, 0);
        const std::string padding(4096 - 10 - static_cast<std::size_t>(status.st_size), 'p');
        ASSERT_EQ(write(file, (padding + "\n").data(), padding.size() + 1),
                  static_cast<ssize_t>(padding.size() + 1));
        close(file);
        const int filler = open((small + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(filler, 0);
        const std::string block(4096, 'f');
        while (write(filler, block.data(), block.size()) > 0) {
        }
        close(filler);
    }
    caller.Run("VER");
    ASSERT_EQ(unlink((small + "/filler").c_str()), 0);
    caller.Run("VOL");
    std::string text;
    {
        const int file = open(log.c_str(), O_RDONLY);
        ASSERT_GE(file, 0);
        char bytes[8192];
        for (ssize_t count; (count = read(file, bytes, sizeof bytes)) > 0;) {
            text.append(bytes, static_cast<std::size_t>(count));
        }
        close(file);
    }
    // The cut line ends at the page's end and its line feed follows it; the
    // next line stands on a line of its own.
    ASSERT_EQ(text.size() > 4096 ? text[4096] : '?', '\n') << text.substr(4000);
    const std::size_t cutStart = text.rfind('\n', 4095) + 1;
    EXPECT_EQ(text.substr(cutStart, 4096 - cutStart).find("event=command line=VER"),
              std::string::npos)
        << "the disk did not cut the line: " << text.substr(cutStart);
    EXPECT_NE(text.find("\n20", 4096), std::string::npos) << text.substr(4096);
    EXPECT_NE(text.find(" event=command line=VOL\n", 4096), std::string::npos) << text.substr(4096);
    EXPECT_NE(caller.Door().StandardError().find("korax: KORAX_LOG: cannot write"),
              std::string::npos)
        << caller.Door().StandardError();
}

// What korax-watch writes on standard output, run with the arguments.
std::string WatchOutput(const std::vector<std::string>& arguments) {
    int out[2];
    if (pipe(out) != 0) {
        return "no pipe";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        std::vector<char*> argv{const_cast<char*>(KORAX_WATCH_BINARY)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(KORAX_WATCH_BINARY, argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string shown;
    char bytes[4096];
    for (ssize_t count; (count = read(out[0], bytes, sizeof bytes)) > 0;) {
        shown.append(bytes, static_cast<std::size_t>(count));
    }
    close(out[0]);
    waitpid(pid, nullptr, 0);
    return shown;
}

// A server on a socket path, run as another user: it greets its one
// watcher as a door would and reports through a pipe how many bytes the
// watcher sent it.
class ForeignServer {
  public:
    ForeignServer(const std::string& path, uid_t user) {
        int report[2];
        EXPECT_EQ(pipe(report), 0);
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        // Everything the server sends is made before the fork.
        platform::SessionFacts facts;
        facts.Node = 1;
        facts.Minutes = 60;
        facts.Caller = "Anyone At All";
        const std::string hello = platform::EncodeHello(facts);
        sockaddr_un address{};
        EXPECT_TRUE(platform::WatchSocketAddress(path, address));
        unlink(path.c_str());
        pid_ = fork();
        if (pid_ == 0) {
            close(report[0]);
            close(ready[0]);
            if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) {
                _exit(1);
            }
            const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
            if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                chmod(path.c_str(), 0666) != 0 || listen(listener, 4) != 0) {
                _exit(2);
            }
            [[maybe_unused]] const ssize_t told = write(ready[1], "r", 1);
            int watcher = -1;
            while ((watcher = accept(listener, nullptr, nullptr)) < 0 && errno == EINTR) {
            }
            if (watcher < 0) {
                _exit(3);
            }
            [[maybe_unused]] const ssize_t sent =
                send(watcher, hello.data(), hello.size(), MSG_NOSIGNAL);
            long received = 0;
            char bytes[256];
            for (pollfd in{watcher, POLLIN, 0}; poll(&in, 1, 3000) > 0;) {
                const ssize_t count = read(watcher, bytes, sizeof bytes);
                if (count <= 0) {
                    break;
                }
                received += count;
            }
            [[maybe_unused]] const ssize_t reported = write(report[1], &received, sizeof received);
            _exit(0);
        }
        close(report[1]);
        close(ready[1]);
        report_ = report[0];
        char byte = 0;
        ready_ = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~ForeignServer() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        close(report_);
    }
    ForeignServer(const ForeignServer&) = delete;
    ForeignServer& operator=(const ForeignServer&) = delete;

    bool Ready() const { return ready_; }
    // What its watcher sent, in bytes; the reason when none was reported.
    std::string WatcherSent() const {
        long received = -1;
        pollfd in{report_, POLLIN, 0};
        if (poll(&in, 1, 10000) <= 0) {
            return "no report from the server";
        }
        if (read(report_, &received, sizeof received) != sizeof received) {
            int status = 0;
            waitpid(pid_, &status, 0);
            return "the server ended without a report, status " + std::to_string(status);
        }
        return std::to_string(received) + " bytes";
    }

  private:
    pid_t pid_ = -1;
    int report_ = -1;
    bool ready_ = false;
};

// A server of another user's must be had for real, so the test needs root
// to start it as another user; without root the same check is shown in the
// unit test of the watch client (ServerRefusal, on given credentials).
TEST(E2eSysopFiles, AWatchServerOfAnotherUserGetsNoKeysAndIsNamed) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "a server of another user needs root to start it; the refusal itself is "
                        "checked in WatchClientTest.AServerIsTalkedToOnlyWhenItIsOursOrRoots";
    }
    constexpr uid_t Nobody = 65534;
    TempDir sockets;
    ASSERT_EQ(chmod(sockets.Path().c_str(), 0777), 0);
    const std::string path = sockets.Path("node1.sock");
    const std::string refusal =
        "not watched: the server on this socket runs as user nobody (uid 65534), not as root";
    {
        ForeignServer server(path, Nobody);
        ASSERT_TRUE(server.Ready());
        SysopTerminal terminal;
        KoraxProcess watcher(Launch{.Program = KORAX_WATCH_BINARY,
                                    .Arguments = {"--keys", path},
                                    .Environment = {{"TERM", "xterm-256color"}},
                                    .Terminal = terminal.Slave()});
        // The sysop types as if at the node's password question.
        terminal.Type("secret\r");
        ASSERT_TRUE(terminal.WaitFor([&] { return !watcher.Running(); }));
        terminal.Drain(200);
        EXPECT_EQ(watcher.ExitCode(), 1);
        // (The line is wider than the terminal: its start is enough.)
        EXPECT_NE(terminal.RowBeginningWith("korax-watch: " + path + ": not watched: the"), 0)
            << terminal.Dump();
        EXPECT_EQ(server.WatcherSent(), "0 bytes");
    }
    {
        ForeignServer server(path, Nobody);
        ASSERT_TRUE(server.Ready());
        EXPECT_EQ(WatchOutput({"--list", sockets.Path()}), path + "  " + refusal + "\n");
        EXPECT_EQ(server.WatcherSent(), "0 bytes");
    }
}

TEST(E2eSysopFiles, TheListShowsControlCharactersInSocketNamesEscaped) {
    TempDir sockets;
    // A name that would clear the sysop's screen and ring its bell.
    const std::string name = "node\x1b[2J\a.sock";
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    ASSERT_TRUE(platform::WatchSocketAddress(sockets.Path(name), address));
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);
    EXPECT_EQ(WatchOutput({"--list", sockets.Path()}),
              sockets.Path("node\\x1b[2J\\x07.sock") + "  no door answers there (it has ended)\n");
}

}  // namespace
}  // namespace korax::e2e
