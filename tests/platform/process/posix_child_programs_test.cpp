// Child programs on Linux, with real programs: exit status words, start
// failures as DOS codes, the working directory, the default and redirected
// streams, descriptors kept from the child, a line handed over, and the
// wait that ends the child's group on a lost call without ever reading the
// line.
#include "platform/process/posix_child_programs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/line/line_handover.h"
#include "platform/system/unique_fd.h"
#include "support/process_state.h"
#include "support/temp_tree.h"

namespace korax::platform {
namespace {

ChildRequest Shell(const std::string& line, const std::string& directory = "") {
    ChildRequest request;
    request.Program = "/bin/sh";
    request.Arguments = {"-c", line};
    request.WorkingDirectory = directory;
    return request;
}

class PosixChildProgramsTest : public ::testing::Test {
  protected:
    // What a request's child wrote, through OutputFile.
    std::string Output(ChildRequest request, ChildResult* result = nullptr) {
        request.OutputFile = tree.Path("out");
        const ChildResult ran = children.Run(request);
        if (result != nullptr) {
            *result = ran;
        }
        return tree.Read("out");
    }

    testing::TempTree tree;
    PosixChildPrograms children{ChildConsole{}, nullptr};
};

TEST_F(PosixChildProgramsTest, TheStatusWordHoldsTheExitCodeOrOneInTheHighByteForASignal) {
    struct Case {
        std::string Line;
        std::uint16_t Status;
    };
    const std::vector<Case> cases = {
        {"exit 0", 0},          {"exit 3", 3},          {"exit 255", 255},
        {"kill -KILL $$", 256}, {"kill -TERM $$", 256},
    };
    for (const Case& c : cases) {
        const ChildResult result = children.Run(Shell(c.Line));
        EXPECT_EQ(result.StartError, 0) << c.Line;
        EXPECT_EQ(result.ExitStatus, c.Status) << c.Line;
        EXPECT_EQ(result.End, ChildEnd::Exited);
    }
}

TEST_F(PosixChildProgramsTest, AProgramThatCannotStartGivesItsDosCode) {
    tree.File("NOEXEC", "#!/bin/sh\nexit 0\n");
    chmod(tree.Path("NOEXEC").c_str(), 0644);
    tree.File("GARBAGE", std::string("\x7f"
                                     "ELF not really a program",
                                     25));
    chmod(tree.Path("GARBAGE").c_str(), 0755);
    tree.Directory("ADIR");
    struct Case {
        std::string Program;
        std::string Directory;
        DosResult Code;
    };
    const std::vector<Case> cases = {
        {tree.Path("MISSING"), "", DosError::FileNotFound},
        {tree.Path("NOEXEC"), "", DosError::AccessDenied},
        {tree.Path("ADIR"), "", DosError::AccessDenied},
        {tree.Path("GARBAGE"), "", DosError::InvalidFormat},
        {"/bin/true", tree.Path("NO/SUCH/DIR"), DosError::PathNotFound},
    };
    for (const Case& c : cases) {
        ChildRequest request;
        request.Program = c.Program;
        request.WorkingDirectory = c.Directory;
        const ChildResult result = children.Run(request);
        EXPECT_EQ(result.StartError, c.Code) << c.Program << " in " << c.Directory;
        EXPECT_EQ(result.ExitStatus, 0);
    }
}

TEST_F(PosixChildProgramsTest, ArgumentsArriveAsGivenInTheWorkingDirectory) {
    tree.Directory("WORK");
    ChildRequest request;
    request.Program = "/bin/sh";
    request.Arguments = {
        "-c", "pwd; for a; do echo \"<$a>\"; done", "sh", "Mixed Case", "-x", "a;b", "$(id)"};
    request.WorkingDirectory = tree.Path("WORK");
    EXPECT_EQ(Output(request), tree.Path("WORK") + "\n<Mixed Case>\n<-x>\n<a;b>\n<$(id)>\n");
}

TEST_F(PosixChildProgramsTest, OutputAndErrorGoIntoTheFileAndInputIsEmpty) {
    EXPECT_EQ(
        Output(Shell("echo out; echo err >&2; if read line; then echo read; else echo eof; fi")),
        "out\nerr\neof\n");
    // A second run replaces the file's contents.
    EXPECT_EQ(Output(Shell("echo again")), "again\n");
}

// Headless, nobody reads what a child writes but the sysop, later: it goes
// to the children's log when one is kept, else nowhere, and never to the
// door's standard error (the board's log of its doors).
TEST_F(PosixChildProgramsTest, HeadlessTheChildWritesToTheChildrensLogOrToNothing) {
    const UniqueFd childLog(open(tree.File("children.log").c_str(), O_WRONLY | O_APPEND));
    ASSERT_TRUE(childLog.Valid());
    struct Case {
        int ChildLog;
        std::string Output;
    };
    const std::vector<Case> cases = {{-1, "/dev/null"}, {childLog.Get(), tree.Path("children.log")}};
    for (const Case& c : cases) {
        PosixChildPrograms headless(ChildConsole{.ChildLog = c.ChildLog}, nullptr);
        // The shell's own descriptors, looked at from a subshell.
        headless.Run(Shell("p=$$; (readlink /proc/$p/fd/0 /proc/$p/fd/1 /proc/$p/fd/2) > " +
                           tree.Path("streams")));
        EXPECT_EQ(tree.Read("streams"), "/dev/null\n" + c.Output + "\n" + c.Output + "\n")
            << c.Output;
        std::remove(tree.Path("streams").c_str());
    }
}

TEST_F(PosixChildProgramsTest, AChildOffTheSysopsTerminalHasASessionOfItsOwnWithoutATerminal) {
    // Field 6 of stat is the session, field 7 the controlling terminal.
    EXPECT_EQ(Output(Shell("read -r pid name state parent group session tty rest < /proc/$$/stat; "
                           "[ \"$session\" = $$ ] && echo own session; echo tty $tty; "
                           "cat /dev/tty 2>/dev/null || echo no terminal")),
              "own session\ntty 0\nno terminal\n");
}

TEST_F(PosixChildProgramsTest, NoDescriptorOfTheDoorReachesTheChild) {
    const UniqueFd file(open(tree.File("held", "x").c_str(), O_RDONLY));  // not close-on-exec
    ASSERT_TRUE(file.Valid());
    const UniqueFd high(fcntl(file.Get(), F_DUPFD, 50));
    ASSERT_GE(high.Get(), 50);
    const std::string check =
        "for fd in " + std::to_string(file.Get()) + " " + std::to_string(high.Get()) +
        "; do [ -e /proc/self/fd/$fd ] && echo inherited $fd; done; echo done";
    EXPECT_EQ(Output(Shell(check)), "done\n");
}

// The line handed to the child as its standard input and output.
class SocketHandover final : public LineHandover {
  public:
    explicit SocketHandover(int socket) : socket_(socket) {}
    int ChildInput() const override { return socket_; }
    int ChildOutput() const override { return socket_; }
    void ChildStarted() override { calls.push_back("started"); }
    void AddPollDescriptors(std::vector<pollfd>&) const override {}
    int StepTimeoutMilliseconds() const override { return -1; }
    bool Step(std::span<const pollfd>) override { return true; }
    void Finish() override { calls.push_back("finished"); }
    std::vector<std::string> calls;

  private:
    int socket_;
};

TEST_F(PosixChildProgramsTest, AHandedOverLineIsTheChildsInputAndOutput) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const UniqueFd door(ends[0]);
    const UniqueFd caller(ends[1]);
    ASSERT_EQ(write(caller.Get(), "hello\n", 6), 6);
    SocketHandover handover(door.Get());
    ChildRequest request = Shell("read word; echo \"got $word\"; echo status >&2");
    request.Line = &handover;
    const ChildResult result = children.Run(request);
    EXPECT_EQ(result.ExitStatus, 0);
    char received[64] = {};
    EXPECT_EQ(read(caller.Get(), received, sizeof received - 1), 10);
    EXPECT_STREQ(received, "got hello\n");  // the error stream went elsewhere
    EXPECT_EQ(handover.calls, (std::vector<std::string>{"started", "finished"}));
}

// A watchdog line on one end of a socket pair; the test is the caller.
class SocketLine final : public WatchedLines {
  public:
    explicit SocketLine(int socket) : socket_(socket) {}
    void AddHangUpDescriptors(std::vector<int>& descriptors, bool&) override {
        descriptors.push_back(socket_);
    }
    bool WatchedCallLost() override { return false; }

  private:
    int socket_;
};

class WatchdogTest : public PosixChildProgramsTest {
  protected:
    WatchdogTest() {
        int ends[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        doorEnd.Reset(ends[0]);
        callerEnd.Reset(ends[1]);
    }
    UniqueFd doorEnd;
    UniqueFd callerEnd;
};

TEST_F(WatchdogTest, ACallerTypingDoesNotWakeTheWaitAndIsNotRead) {
    SocketLine watched(doorEnd.Get());
    PosixChildPrograms guarded(ChildConsole{}, &watched);
    ASSERT_EQ(write(callerEnd.Get(), "typed", 5), 5);
    const ChildResult result = guarded.Run(Shell("sleep 0.3; exit 4"));
    EXPECT_EQ(result.End, ChildEnd::Exited);
    EXPECT_EQ(result.ExitStatus, 4);
    char waiting[16] = {};
    EXPECT_EQ(recv(doorEnd.Get(), waiting, sizeof waiting, MSG_DONTWAIT), 5);
}

TEST_F(WatchdogTest, ALostCallEndsTheChildsWholeGroup) {
    SocketLine watched(doorEnd.Get());
    PosixChildPrograms guarded(ChildConsole{}, &watched);
    // The child leaves a grandchild in its group, and ignores SIGTERM itself.
    ChildRequest request = Shell("sleep 600 & echo $! > " + tree.Path("grandchild") +
                                 "; trap '' TERM; while :; do sleep 1; done");
    std::thread caller([&] {
        while (!tree.Exists("grandchild") || tree.Read("grandchild").empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        callerEnd.Reset();  // the caller hangs up
    });
    const ChildResult result = guarded.Run(request);
    caller.join();
    EXPECT_EQ(result.End, ChildEnd::CallLost);
    EXPECT_EQ(result.ExitStatus, 256);  // killed after the grace
    std::string grandchild = tree.Read("grandchild");
    grandchild.erase(grandchild.find_last_not_of('\n') + 1);
    EXPECT_TRUE(testing::WaitUntilGone(grandchild)) << grandchild;
}

// A serial line: nothing to poll, only its carrier, which drops after the
// first look.
class CarrierLine final : public WatchedLines {
  public:
    void AddHangUpDescriptors(std::vector<int>&, bool& checkCarrier) override {
        checkCarrier = true;
    }
    bool WatchedCallLost() override { return ++looks > 1; }
    int looks = 0;
};

TEST_F(PosixChildProgramsTest, ADroppedCarrierIsSeenWithoutAnythingToPoll) {
    CarrierLine serial;
    PosixChildPrograms guarded(ChildConsole{}, &serial);
    const ChildResult result = guarded.Run(Shell("exec sleep 600"));
    EXPECT_EQ(result.End, ChildEnd::CallLost);
    EXPECT_EQ(result.ExitStatus, 256);
    EXPECT_EQ(serial.looks, 2);
}

TEST_F(PosixChildProgramsTest, TheCallersTimeRunningOutEndsTheChild) {
    ChildRequest request = Shell("exec sleep 600");
    request.TimeLeft = std::chrono::milliseconds(200);
    const ChildResult result = children.Run(request);
    EXPECT_EQ(result.End, ChildEnd::OutOfTime);
    EXPECT_EQ(result.ExitStatus, 256);
}

// A reserve of the whole file system: the disk is "full" from the start.
TEST_F(PosixChildProgramsTest, AFileSystemBelowTheReserveEndsTheChildWritingThere) {
    PosixChildPrograms reserving(ChildConsole{}, nullptr, *ParseDiskReserve("100%"));
    ChildRequest request = Shell("exec sleep 600");
    request.KeptFree = {tree.Root()};
    const ChildResult result = reserving.Run(request);
    EXPECT_EQ(result.End, ChildEnd::DiskFull);
    EXPECT_EQ(result.ExitStatus, 256);
    // Elsewhere, or with the default reserve, the same child is not ended.
    request = Shell("exit 3");
    request.KeptFree = {tree.Root()};
    EXPECT_EQ(children.Run(request).End, ChildEnd::Exited);
}

}  // namespace
}  // namespace korax::platform
