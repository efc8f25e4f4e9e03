// The kernel sandbox as a hostile caller meets it, with the built door: the
// node's files on a drive with access none, the file area on drive C, and a
// secret beside them on no drive. A script the caller uploads in an archive
// and runs with EXT can read or write nothing but the file area.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/archivers.h"
#include "support/caller_session.h"
#include "support/process_state.h"
#include "support/sysop_terminal.h"

namespace korax::e2e {
namespace {

using Lines = std::vector<std::string>;

bool KernelHasLandlock() {
    return syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U) > 0;
}

class E2eSandbox : public ::testing::Test {
  protected:
    std::unique_ptr<CallerSession> Start(std::vector<std::pair<std::string, std::string>> more = {}) {
        CallerOptions options;
        options.NodeFilesOnDriveN = true;
        options.BoardDescription = "[config]\nDataDir = N:\\\n" + DemoArchivers();
        options.Environment = {{"KORAX_DRIVE_C", area.Path()},
                               {"TEMP", temp.Path()},
                               {"PATH", "/usr/bin:/bin"}};
        options.Environment.insert(options.Environment.end(), more.begin(), more.end());
        auto caller = std::make_unique<CallerSession>(area, options);
        EXPECT_NE(caller->WaitForPrompt(), 0) << caller->ScreenText();
        return caller;
    }

    TempDir area;     // drive C: the caller's file area
    TempDir temp;     // the door's TEMP
    TempDir outside;  // on no drive
};

TEST_F(E2eSandbox, AnUploadedScriptRunWithExtReachesNothingOffTheDrivesNorTheNodesFiles) {
    if (!KernelHasLandlock()) {
        GTEST_SKIP() << "the kernel offers no Landlock: programs cannot be confined here";
    }
    outside.Write("SECRET", "the secret\n");
    const auto caller = Start();
    // A caller who knows the board's layout names the node's files too.
    const std::string script = "#!/bin/sh\n"
                               "cat '" + outside.Path("SECRET") + "' > STOLEN.TXT 2>> ERRORS.TXT\n"
                               "{ echo pwned > '" + outside.Path("WRITTEN") + "'; } 2>> ERRORS.TXT\n"
                               "cat '" + caller->NodeFilesDirectory() + "/DOOR.SYS' > DOORSYS.TXT "
                               "2>> ERRORS.TXT\n"
                               "{ echo pwned >> '" + caller->NodeFilesDirectory() + "/ARCHIVE.DAT'; } "
                               "2>> ERRORS.TXT\n"
                               "echo ran > DONE.TXT\n";
    area.Write("UP/RUN.SH", script);
    chmod(area.Path("UP/RUN.SH").c_str(), 0755);
    ASSERT_EQ(std::system(("cd '" + area.Path("UP") + "' && zip -q ../RUN.ZIP RUN.SH").c_str()), 0);
    ASSERT_EQ(std::system(("rm -r '" + area.Path("UP") + "'").c_str()), 0);

    caller->Run("UNZIP RUN.ZIP");
    ASSERT_TRUE(area.Exists("RUN.SH")) << caller->ScreenText();
    EXPECT_EQ(caller->Run("EXT RUN.SH"), (Lines{"", "Process exit code:  0"}));
    EXPECT_EQ(area.Read("DONE.TXT"), "ran\n");
    EXPECT_EQ(area.Read("STOLEN.TXT"), "");
    EXPECT_FALSE(outside.Exists("WRITTEN"));
    EXPECT_EQ(area.Read("DOORSYS.TXT"), "");
    std::ifstream archiveDat(caller->NodeFilesDirectory() + "/ARCHIVE.DAT");
    const std::string board{std::istreambuf_iterator<char>(archiveDat), {}};
    EXPECT_EQ(board.find("pwned"), std::string::npos);
    const std::string errors = area.Read("ERRORS.TXT");
    std::size_t denied = 0;
    for (std::size_t at = errors.find("Permission denied"); at != std::string::npos;
         at = errors.find("Permission denied", at + 1)) {
        ++denied;
    }
    EXPECT_EQ(denied, 4u) << errors;
}

TEST_F(E2eSandbox, TheNodesFilesOnADriveWithAccessNoneAreOutOfEveryProgramsReach) {
    if (!KernelHasLandlock()) {
        GTEST_SKIP() << "the kernel offers no Landlock: programs cannot be confined here";
    }
    const auto caller = Start();
    area.Write("PROBE", "#!/bin/sh\nls \"$1\" > LISTED.TXT 2> ERRORS.TXT\n");
    chmod(area.Path("PROBE").c_str(), 0755);
    EXPECT_EQ(caller->Run("EXT PROBE " + caller->NodeFilesDirectory()),
              (Lines{"", "Process exit code:  2"}));
    EXPECT_EQ(area.Read("LISTED.TXT"), "");
    EXPECT_NE(area.Read("ERRORS.TXT").find("Permission denied"), std::string::npos);
}

// The door confines itself once start-up is done, and still does all a
// session asks of it on mapped drives: MOVE between directories, an
// archiver's temporary file, the session log, the watch socket removed at
// the end, the screen dump written.
TEST_F(E2eSandbox, TheConfinedDoorStillDoesAllASessionAsks) {
    if (!KernelHasLandlock()) {
        GTEST_SKIP() << "the kernel offers no Landlock: the door cannot be confined here";
    }
    TempDir sysop;
    area.Write("A.TXT", "a\n");
    ASSERT_EQ(std::system(("cd '" + area.Path() + "' && zip -q X.ZIP A.TXT").c_str()), 0);
    const auto caller = Start({{"KORAX_WATCH", sysop.Path("node.sock")},
                               {"KORAX_LOG", sysop.Path("sessions.log")}});
    ASSERT_TRUE(sysop.Exists("node.sock"));
    caller->Run("MD SUB");
    EXPECT_EQ(caller->Run("MOVE A.TXT SUB"), (Lines{"C:\\A.TXT --> C:\\SUB\\A.TXT", "1 file(s) moved"}));
    caller->Run("UNZIP X.ZIP SUB\\");
    EXPECT_TRUE(area.Exists("SUB/A.TXT"));
    EXPECT_NE(caller->Run("IFL X.ZIP").size(), 0u);
    caller->Type("EXIT\r");
    ASSERT_TRUE(caller->Door().WaitForExit());
    EXPECT_FALSE(sysop.Exists("node.sock"));
    EXPECT_NE(sysop.Read("sessions.log").find("event=end reason=exit"), std::string::npos);
    EXPECT_NE(caller->Door().ScreenDump().find("Exiting KORAX"), std::string::npos);
    // Nothing it needed was refused, and nothing to say about the sandbox.
    EXPECT_EQ(caller->Door().StandardError(), RootWarningHere());
}

// The door, confined on mapped drives, still finds and ends what a
// program left running in a session of its own (it reads /proc for it),
// and a program directory on no drive is told of while the door goes on.
TEST_F(E2eSandbox, TheConfinedDoorEndsWhatAProgramLeftAndSaysWhatLiesOnNoDrive) {
    if (!KernelHasLandlock()) {
        GTEST_SKIP() << "the kernel offers no Landlock: the door cannot be confined here";
    }
    CallerOptions options;
    options.NodeFilesOnDriveN = true;
    options.BoardDescription = "[config]\nDataDir = N:\\\nArchiverDir = Q:\\ARC\\\n";
    options.Environment = {{"KORAX_DRIVE_C", area.Path()}, {"PATH", "/usr/bin:/bin"}};
    CallerSession caller(area, options);
    ASSERT_NE(caller.WaitForPrompt(), 0) << caller.ScreenText();
    area.Write("LEAVE", "#!/bin/sh\nsetsid sleep 300 &\necho $! > PID.TXT\n");
    chmod(area.Path("LEAVE").c_str(), 0755);
    EXPECT_EQ(caller.Run("EXT LEAVE"), (Lines{"", "Process exit code:  0"}));
    const std::string pid = area.Read("PID.TXT").substr(0, area.Read("PID.TXT").find('\n'));
    ASSERT_FALSE(pid.empty());
    EXPECT_TRUE(testing::WaitUntilGone(pid)) << pid;
    caller.Type("EXIT\r");
    ASSERT_TRUE(caller.Door().WaitForExit());
    EXPECT_NE(caller.Door().StandardError().find(
                  "korax: ArchiverDir \"Q:\\ARC\\\" lies on no drive: programs started from it "
                  "cannot reach it\n"),
              std::string::npos)
        << caller.Door().StandardError();
}

// The board's archivers in a directory of its own on the node's drive
// (access none), its host names in lower case: the confined door still
// finds it by name, going through directories it may only list, and the
// archiver runs from there.
TEST_F(E2eSandbox, TheConfinedDoorFindsTheBoardsProgramDirectoryOnItsOwnDrive) {
    if (!KernelHasLandlock()) {
        GTEST_SKIP() << "the kernel offers no Landlock: the door cannot be confined here";
    }
    area.Write("A.TXT", "a\n");
    ASSERT_EQ(std::system(("cd '" + area.Path() + "' && zip -q X.ZIP A.TXT").c_str()), 0);
    CallerOptions options;
    options.NodeFilesOnDriveN = true;
    options.BoardDescription = "[config]\nDataDir = N:\\\nArchiverDir = N:\\BOARD\\ARCBIN\\\n" +
                               DemoArchivers();
    options.NodePrograms = {
        {"board/arcbin/unzip", "#!/bin/sh\necho wrapped\nexec /usr/bin/unzip \"$@\"\n"}};
    options.Environment = {{"KORAX_DRIVE_C", area.Path()}, {"PATH", "/usr/bin:/bin"}};
    CallerSession caller(area, options);
    ASSERT_NE(caller.WaitForPrompt(), 0) << caller.ScreenText();
    const Lines listing = caller.Run("IFL X.ZIP");
    ASSERT_FALSE(listing.empty());
    EXPECT_EQ(listing.front(), "wrapped") << ::testing::PrintToString(listing);
}

// On the sysop's terminal, with mapped drives: the confined door hands the
// terminal to a program and draws its screen again afterwards, and the
// program, confined too, reads the sysop's keys from the terminal it was
// handed.
TEST_F(E2eSandbox, OnTheSysopsTerminalTheConfinedDoorAndItsProgramWorkAsBefore) {
    if (!KernelHasLandlock()) {
        GTEST_SKIP() << "the kernel offers no Landlock: the door cannot be confined here";
    }
    TempDir node;
    node.Write("DOOR.SYS", DoorSys("COM0:", "Sysop Local", 60, true));
    std::string errors;
    ASSERT_EQ(WriteBoardFiles(node, "[config]\nDataDir = N:\\\n", node.Path(), &errors), 0)
        << errors;
    area.Write("BIN/asker",
               "#!/bin/sh\necho CHILD SAYS TYPE\nread line\necho \"$line\" > GOT.TXT\n"
               "stty icanon echo isig icrnl\n");
    chmod(area.Path("BIN/asker").c_str(), 0755);
    SysopTerminal terminal;
    KoraxProcess door(Launch{
        .Arguments = {"/D:N:\\", "/T:N:\\"},
        .WorkingDirectory = node.Path(),
        .Environment = {{"KORAX_CONSOLE", "terminal"},
                        {"TERM", "xterm-256color"},
                        {"KORAX_DRIVE_C", area.Path()},
                        {"KORAX_DRIVE_N", node.Path()},
                        {"KORAX_ACCESS_N", "none"},
                        {"PATH", area.Path("BIN") + ":/usr/bin:/bin"}},
        .Terminal = terminal.Slave()});
    const auto atPrompt = [&] { return terminal.Row(terminal.CursorRow()) == "C:\\>"; };
    ASSERT_TRUE(terminal.WaitFor(atPrompt)) << terminal.Dump();
    terminal.Type("ext asker\r");
    ASSERT_TRUE(terminal.WaitFor([&] { return terminal.RowHolding("CHILD SAYS TYPE") != 0; }))
        << terminal.Dump();
    terminal.Type("typed by the sysop\r");
    ASSERT_TRUE(terminal.WaitFor([&] {
        return atPrompt() && terminal.RowHolding("Process exit code:  0") != 0;
    })) << terminal.Dump();
    EXPECT_EQ(area.Read("GOT.TXT"), "typed by the sysop\n");
    EXPECT_EQ(terminal.RowHolding("CHILD SAYS TYPE"), 0) << terminal.Dump();
    terminal.Type("EXIT\r");
    ASSERT_TRUE(terminal.WaitFor([&] { return !door.Running(); })) << "the door did not end";
    EXPECT_EQ(door.ExitCode(), 0);
}

}  // namespace
}  // namespace korax::e2e
