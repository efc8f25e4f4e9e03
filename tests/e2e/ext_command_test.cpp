// EXT as a caller uses it, with the built door and real host programs: small
// scripts in a PATH directory of the node, which note what they were given
// in files the test reads (a child's own output never reaches the caller).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/caller_session.h"
#include "support/process_state.h"

namespace korax::e2e {
namespace {

using Lines = std::vector<std::string>;

class E2eExt : public ::testing::Test {
  protected:
    E2eExt() {
        std::filesystem::create_directories(node.Path("BIN"));
        // Each word on a line of its own, in angle brackets.
        Script("BIN/showargs", "for a; do printf '<%s>\\n' \"$a\"; done > " + node.Path("ARGS"));
        Script("BIN/three", "echo ran > " + node.Path("THREE.RAN") + "; exit 3");
        Script("FOO.BAT", "echo \"bat $*\" > " + node.Path("FOO.RAN"));
        Script("BIN/FOO.COM", "echo \"com $*\" > " + node.Path("FOO.RAN"));
        Script("BIN/sleeper", "sleep 600 & echo $$ $! > " + node.Path("PIDS.NEW") + "; mv " +
                                  node.Path("PIDS.NEW") + " " + node.Path("PIDS") + "; wait");
        Script("BIN/chatty",
               "yes 'child output' | head -c 2000000; echo done > " + node.Path("CHATTY.RAN"));
        Script("BIN/leaker",
               "echo TTY-LEAK > /dev/tty; echo OUT-LEAK; echo ERR-LEAK >&2; "
               "echo done > " +
                   node.Path("LEAKER.RAN"));
        // Leaves three processes behind: one in a session of its own, one
        // whose parent has gone (a double fork), and one of its own session
        // that cleans up when asked to end, as an archiver removes its
        // temporary file.
        const std::string left = node.Path("LEFT");
        const std::string trapped = node.Path("TRAPPED");
        Script("BIN/leaver",
               "setsid sleep 600 &\n"
               "echo $! > " +
                   left +
                   ".NEW\n"
                   "(sleep 600 & echo $! >> " +
                   left +
                   ".NEW)\n"
                   "setsid sh -c 'trap \"echo cleaned > " +
                   node.Path("CLEANED") + "; exit 0\" TERM; echo $$ > " + trapped +
                   "; sleep 600 & wait' &\n"
                   "while [ ! -s " +
                   trapped +
                   " ]; do sleep 0.01; done\n"
                   "cat " +
                   trapped + " >> " + left +
                   ".NEW\n"
                   "mv " +
                   left + ".NEW " + left);
        Script("BIN/lingerer", node.Path("BIN/leaver") + "; exec sleep 600");
        // The lingerer, after noting its parent: the reaper the door started it under.
        Script("BIN/orphan", "echo $PPID > " + node.Path("REAPER.NEW") + "; mv " +
                                 node.Path("REAPER.NEW") + " " + node.Path("REAPER") + "; exec " +
                                 node.Path("BIN/lingerer"));
        Script("BIN/locked", "exit 0");
        chmod(node.Path("BIN/locked").c_str(), 0644);
        std::filesystem::create_directories(node.Path("PROGDIR"));
    }

    void Script(const std::string& relative, const std::string& body) {
        node.Write(relative, "#!/bin/sh\n" + body + "\n");
        chmod(node.Path(relative).c_str(), 0755);
    }

    std::unique_ptr<CallerSession> Start(Lines arguments = {},
                                         std::vector<std::pair<std::string, std::string>> more = {},
                                         Lines wrapper = {}) {
        CallerOptions options;
        options.Arguments = std::move(arguments);
        options.Wrapper = std::move(wrapper);
        options.Environment = {{"PATH", node.Path("BIN") + ":/usr/bin:/bin"}};
        options.Environment.insert(options.Environment.end(), more.begin(), more.end());
        auto caller = std::make_unique<CallerSession>(node, options);
        EXPECT_NE(caller->WaitForPrompt(), 0) << caller->ScreenText();
        return caller;
    }

    std::string Read(const std::string& relative) const {
        return node.Exists(relative) ? node.Read(relative) : "(none)";
    }

    // Both processes the sleeper wrote down have gone.
    void ExpectSleeperGone() {
        std::istringstream pids(Read("PIDS"));
        std::string shell;
        std::string sleep;
        pids >> shell >> sleep;
        ASSERT_FALSE(sleep.empty());
        EXPECT_TRUE(testing::WaitUntilGone(shell)) << shell;
        EXPECT_TRUE(testing::WaitUntilGone(sleep)) << sleep;
    }

    // The processes the leaver wrote down.
    Lines LeftBehind() {
        std::istringstream pids(Read("LEFT"));
        Lines left;
        for (std::string pid; pids >> pid;) {
            left.push_back(pid);
        }
        EXPECT_EQ(left.size(), 3u) << Read("LEFT");
        return left;
    }

    TempDir node;
};

TEST_F(E2eExt, AProgramGetsTheWordsInTheCallersCaseAndItsExitCodeIsShown) {
    const auto caller = Start();
    EXPECT_EQ(caller->Run("ext showargs Hello -World  x.TXT"),
              (Lines{"", "Process exit code:  0"}));
    EXPECT_EQ(Read("ARGS"), "<Hello>\n<-World>\n<x.TXT>\n");
    EXPECT_EQ(caller->Run("EXT THREE"), (Lines{"", "Process exit code:  3"}));
    EXPECT_EQ(Read("THREE.RAN"), "ran\n");
}

TEST_F(E2eExt, ABatchFileInTheCurrentDirectoryComesBeforeAComOnThePath) {
    const auto caller = Start();
    EXPECT_EQ(caller->Run("ext foo One two"), (Lines{"", "Process exit code:  0"}));
    EXPECT_EQ(Read("FOO.RAN"), "bat One two\n");
}

TEST_F(E2eExt, RefusalsAndHelp) {
    {
        const auto caller = Start({"/E-"});
        EXPECT_EQ(caller->Run("EXT /?"),
                  (Lines{"", "EXT command", "",
                         "Execute the external command specified by command.  Command should "
                         "include all",
                         "command-line parameters required by the program you are executing.", "",
                         "WARNING:  DO NOT EXECUTE COMMANDS THAT REQUIRE USER INPUT!"}));
        EXPECT_EQ(caller->Run("EXT three"),
                  (Lines{"You are not authorized to use EXTernal commands"}));
    }
    const auto caller = Start();
    EXPECT_EQ(caller->Run("EXT progdir"), (Lines{"Bad command or filename"}));
    EXPECT_EQ(caller->Run("EXT"), (Lines{"Required parameter missing"}));
    EXPECT_EQ(Read("THREE.RAN"), "(none)");
}

TEST_F(E2eExt, ProgramsThatCannotStartAreDosErrorsAndAChildsOutputNeverReachesTheCaller) {
    {
        const auto caller = Start({}, {{"COMSPEC", "/no/such/shell"}});
        EXPECT_EQ(caller->Run("ext foo"), (Lines{"File not found"}));
        EXPECT_EQ(Read("FOO.RAN"), "(none)");
    }
    const auto caller = Start();
    EXPECT_EQ(caller->Run("ext locked"), (Lines{"Access denied"}));
    EXPECT_EQ(caller->Run("ext chatty"), (Lines{"", "Process exit code:  0"}));
    EXPECT_EQ(Read("CHATTY.RAN"), "done\n");
    EXPECT_EQ(caller->Received().find("child output"), std::string::npos);
}

// The caller's line is the door's own terminal (a stdio line on a
// pseudo-terminal, the door's controlling terminal): nothing a child writes,
// not even to /dev/tty, reaches the caller.
TEST_F(E2eExt, OnALineThatIsTheDoorsTerminalAChildStillWritesNothingToTheCaller) {
    node.Write("DOOR.SYS", DoorSys("COM1:", "Test Caller", 60, false));
    std::string errors;
    ASSERT_EQ(WriteBoardFiles(node, "[config]\nDataDir = " + DosPath(node.Path()) + "\\\n",
                              node.Path(), &errors),
              0)
        << errors;
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    KoraxProcess door(Launch{
        .WorkingDirectory = node.Path(),
        .Environment = {{"KORAX_COM1", "stdio"}, {"PATH", node.Path("BIN") + ":/usr/bin:/bin"}},
        .Terminal = slave,
    });
    close(slave);
    std::string seen;
    const auto waitFor = [&](const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (seen.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            pollfd output{master, POLLIN, 0};
            if (poll(&output, 1, 100) > 0) {
                char buffer[4096];
                const ssize_t count = read(master, buffer, sizeof buffer);
                if (count <= 0) {
                    return false;
                }
                seen.append(buffer, static_cast<std::size_t>(count));
            }
        }
        return true;
    };
    ASSERT_TRUE(waitFor(">")) << seen;
    ASSERT_EQ(write(master, "ext leaker\r", 11), 11);
    ASSERT_TRUE(waitFor("Process exit code:  0")) << seen;
    EXPECT_EQ(Read("LEAKER.RAN"), "done\n");
    EXPECT_EQ(seen.find("LEAK"), std::string::npos) << seen;
    door.Signal(SIGTERM);
    EXPECT_TRUE(door.WaitForExit());
    close(master);
}

TEST_F(E2eExt, CarefulModeNamesTheProgramFound) {
    const auto caller = Start({"/C+"});
    // The DOS view shows the found program in upper case.
    std::string found = DosPath(node.Path("BIN")) + "\\THREE";
    std::transform(found.begin(), found.end(), found.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const Lines output = caller->RunAnswering("ext three now", {"N"});
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.front().find("Confirm command:  EXT " + found + " now "), 0u)
        << ::testing::PrintToString(output);
    EXPECT_EQ(output.back(), "User abort");
    EXPECT_EQ(Read("THREE.RAN"), "(none)");
}

TEST_F(E2eExt, NothingTheCallerTypesRunsAnythingButTheProgramAskedFor) {
    const auto caller = Start();
    // Lines short enough for the prompt's row, so that no output is a
    // wrapped rest of the command line.
    const std::vector<Lines> typed = {
        {"a;touch", "PWNED", "$(touch", "PWNED)", "`touch", "PWNED`"},
        {"a|touch", "PWNED", "a&&touch", "PWNED", "it's", "\"q\"", "'"},
        {"*", "-n", "$HOME", "~", ">PWNED", "\\", "a\\'b"},
    };
    for (const Lines& words : typed) {
        std::string line;
        std::string expected;
        for (const std::string& word : words) {
            line += " " + word;
            expected += "<" + word + ">\n";
        }
        EXPECT_EQ(caller->Run("ext showargs" + line), (Lines{"", "Process exit code:  0"}));
        EXPECT_EQ(Read("ARGS"), expected);
        EXPECT_EQ(caller->Run("ext foo" + line), (Lines{"", "Process exit code:  0"}));
        EXPECT_EQ(Read("FOO.RAN"), "bat" + line + "\n");
    }
    EXPECT_EQ(caller->Run("ext three;touch PWNED"), (Lines{"Bad command or filename"}));
    for (const char* name : {"PWNED", "pwned", "PWNED)", "PWNED`"}) {
        EXPECT_FALSE(node.Exists(name)) << name;
    }
}

TEST_F(E2eExt, ACallerWhoHangsUpWithTheWatchdogOnEndsTheChildAndTheDoor) {
    const auto caller = Start({"/W+"}, {{"KORAX_LOG", node.Path("SESSION.LOG")}});
    caller->Type("ext sleeper\r");
    ASSERT_TRUE(caller->WaitUntil([&] { return node.Exists("PIDS"); }));
    caller->HangUp();
    ASSERT_TRUE(caller->Door().WaitForExit());
    EXPECT_EQ(caller->Door().ExitCode(), 0);
    EXPECT_NE(caller->Door().ScreenDump().find("Exiting KORAX. . ."), std::string::npos);
    EXPECT_NE(Read("SESSION.LOG").find("lost-call"), std::string::npos) << Read("SESSION.LOG");
    ExpectSleeperGone();
}

TEST_F(E2eExt, TheBoardEndingTheDoorEndsTheChildFirst) {
    const auto caller = Start();
    caller->Type("ext sleeper\r");
    ASSERT_TRUE(caller->WaitUntil([&] { return node.Exists("PIDS"); }));
    caller->Door().Signal(SIGTERM);
    ASSERT_TRUE(caller->Door().WaitForExit());
    EXPECT_EQ(caller->Door().ExitCode(), 0);
    EXPECT_TRUE(caller->WaitForText("Exiting KORAX. . ."));
    ExpectSleeperGone();
}

// A program's leftovers, whatever session they put themselves in, are gone
// when the prompt comes back, each after its SIGTERM.
TEST_F(E2eExt, NothingAProgramLeavesBehindOutlivesItsCommand) {
    const auto caller = Start();
    EXPECT_EQ(caller->Run("ext leaver"), (Lines{"", "Process exit code:  0"}));
    for (const std::string& pid : LeftBehind()) {
        EXPECT_TRUE(testing::ProcessGone(pid)) << pid;
    }
    EXPECT_EQ(Read("CLEANED"), "cleaned\n");
}

// The door ended by the board, or killed outright, while the program runs:
// nothing of the program is left either, also when the board kills the
// door's whole process group (the door then leads one of its own).
TEST_F(E2eExt, NothingAProgramLeavesBehindOutlivesTheDoorEvenKilled) {
    struct Ending {
        int Signal;
        bool WholeGroup;
    };
    for (const Ending ending :
         {Ending{SIGTERM, false}, Ending{SIGKILL, false}, Ending{SIGKILL, true}}) {
        const std::string name =
            std::to_string(ending.Signal) + (ending.WholeGroup ? " to the group" : "");
        std::filesystem::remove(node.Path("LEFT"));
        std::filesystem::remove(node.Path("CLEANED"));
        std::filesystem::remove(node.Path("TRAPPED"));
        const auto caller = Start({}, {}, ending.WholeGroup ? Lines{"/usr/bin/setsid"} : Lines{});
        caller->Type("ext lingerer\r");
        ASSERT_TRUE(caller->WaitUntil([&] { return node.Exists("LEFT"); })) << name;
        if (ending.WholeGroup) {
            ASSERT_EQ(getpgid(caller->Door().Pid()), caller->Door().Pid());
            kill(-caller->Door().Pid(), ending.Signal);
        } else {
            caller->Door().Signal(ending.Signal);
        }
        ASSERT_TRUE(caller->Door().WaitForExit()) << name;
        for (const std::string& pid : LeftBehind()) {
            EXPECT_TRUE(testing::WaitUntilGone(pid)) << pid << " after " << name;
        }
        EXPECT_TRUE(caller->WaitUntil([&] { return node.Exists("CLEANED"); })) << name;
    }
}

// A reaper killed from outside leaves the program's leftovers to the door,
// a subreaper itself: it ends them and the caller is back at the prompt.
TEST_F(E2eExt, WhatAKilledReaperLeavesTheDoorEnds) {
    const auto caller = Start();
    const CallerTerminal::Mark mark = caller->Here();
    caller->Type("ext orphan\r");
    ASSERT_TRUE(caller->WaitUntil([&] { return node.Exists("LEFT") && node.Exists("REAPER"); }));
    ASSERT_EQ(kill(std::stoi(Read("REAPER")), SIGKILL), 0);
    EXPECT_EQ(caller->OutputSince(mark, std::chrono::seconds(10)),
              (Lines{"", "Process exit code:  256"}));
    for (const std::string& pid : LeftBehind()) {
        EXPECT_TRUE(testing::ProcessGone(pid)) << pid;
    }
    EXPECT_EQ(Read("CLEANED"), "cleaned\n");
}

// What a program leaves in its temporary directory goes with it, also when
// it took every right from a directory there and from the directory itself. Root gives up the rights to pass over
// file modes, as a door's user has none.
TEST_F(E2eExt, AProgramsTemporaryDirectoryGoesWhateverItLeftThere) {
    const TempDir temporary;
    Script("BIN/locker", "mkdir \"$TMPDIR/LOCKED\" && echo x > \"$TMPDIR/LOCKED/F\" && "
                         "chmod 0 \"$TMPDIR/LOCKED\" && echo done > " + node.Path("LOCKED.RAN") +
                             " && chmod 0 \"$TMPDIR\"");
    const Lines wrapper =
        geteuid() == 0
            ? Lines{"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search,-fowner",
                    "--"}
            : Lines{};
    const auto caller = Start({}, {{"TEMP", temporary.Path()}}, wrapper);
    EXPECT_EQ(caller->Run("ext locker"), (Lines{"", "Process exit code:  0"}));
    EXPECT_EQ(Read("LOCKED.RAN"), "done\n");
    EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));
}

// The program's own temporary directory (TMPDIR) is a place it writes too:
// its file system keeps the reserve. TEMP a file system of 8 MiB keeping
// 4 MiB free: a program that writes 6 MiB there is ended at the next look.
TEST_F(E2eExt, AProgramFillingItsTemporaryDirectoryStopsAtTheDiskReserve) {
    const TempDir temporary;
    const Lines wrapper = SmallDriveWrapper(temporary.Path(), "8m");
    if (wrapper.empty()) {
        GTEST_SKIP() << "a private mount namespace with a small file system is not permitted "
                        "here (unshare -m, mount -t tmpfs): the reserve is not tried";
    }
    Script("BIN/filler", "head -c 6000000 /dev/zero > \"$TMPDIR/FILL\"; sleep 5; echo done > " +
                             node.Path("FILLED"));
    const auto caller = Start(
        {}, {{"TEMP", temporary.Path()}, {"KORAX_DISK_RESERVE", "4M"}}, wrapper);
    EXPECT_EQ(caller->Run("ext filler"), (Lines{"Disk write error"}));
    EXPECT_FALSE(node.Exists("FILLED"));
}

}  // namespace
}  // namespace korax::e2e
