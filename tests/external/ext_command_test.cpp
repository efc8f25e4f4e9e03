// EXT and FindProgram on a real tree (drive C and D mapped, a temporary
// PATH), with the recording child programs: what would run, in which form,
// and what the caller reads.
#include "external/ext_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "commands/files/command_fixture.h"
#include "external/child_frame.h"
#include "shell/command_table.h"

namespace korax::external {
namespace {

using Lines = std::vector<std::string>;

constexpr std::uint8_t LightGreen = 0x0A;

// Each test lays out files in the temporary tree, sets the result the child recorder should hand
// back, calls Ext, then compares the recorded requests and the screen. The recorder only notes
// what would be started, so the stub scripts never run.
class ExtCommandTest : public testing::FileCommandTest {
  protected:
    ExtCommandTest() {
        tree.Directory("c/UTIL");
        tree.Directory("c/LATER");
        tree.Directory("c/WORK");
        Map("WORK");
        // The order matters to the lookups: UTIL is searched before LATER, and the root of D comes
        // last.
        startup::Settings.SavedPath = "C:\\UTIL;C:\\LATER;D:\\";
    }

    void Program(const std::string& relative) {
        tree.File(relative, "#!/bin/sh\n");
        // Sets the execute bits explicitly, since chmod, unlike file creation, is not narrowed by
        // the umask.
        chmod(tree.Path(relative).c_str(), 0755);
    }

    // Runs EXT with the rest of the line as the caller typed it, parsed as
    // the shell parses it.
    void Ext(const std::string& typed) {
        // The command word is put in front so that the parser splits it off, leaving both forms of
        // the argument just as EXT gets them from the shell.
        const shell::ParsedLine parsed = shell::ParseCommandLine("ext " + typed);
        ExtCommand(parsed.ArgumentText, parsed.ArgumentAsTyped);
    }

    const std::vector<platform::ChildRequest>& Requests() const {
        return platform.Children.Requests;
    }
};

TEST_F(ExtCommandTest, FindProgramTriesExtensionsFirstAndDirectoriesSecond) {
    Program("c/UTIL/ARJ.EXE");
    Program("c/WORK/FOO.BAT");
    Program("c/UTIL/FOO.COM");
    Program("c/UTIL/BAR.EXE");
    Program("c/LATER/BAR.COM");
    Program("d/tool");
    // One directory has the bare name and the other a program extension, so neither form of the
    // lookup may accept a directory.
    tree.Directory("c/WORK/DIRPROG");
    tree.Directory("c/UTIL/DIRPROG.COM");
    struct Case {
        std::string Name;
        std::string Found;
    };
    // For BAR, UTIL holds BAR.EXE and comes first on the path, yet LATER's BAR.COM wins: one
    // extension is tried in every directory before the next extension. A hit in the current
    // directory is returned without drive or path, as with FOO.BAT.
    const std::vector<Case> cases = {
        {"ARJ", "C:\\UTIL\\ARJ.EXE"},
        {"ARJ.EXE", "C:\\UTIL\\ARJ.EXE"},  // an extension given: candidate 5
        {"FOO", "FOO.BAT"},                // the current directory before the PATH
        {"BAR", "C:\\LATER\\BAR.COM"},     // .COM anywhere on the PATH before .EXE
        {"TOOL", "D:\\TOOL"},              // a host program without an extension
        {"DIRPROG", ""},                   // directories are no programs
        {"NOSUCH", ""},
        {"AR?", ""},
        {"C:\\UTIL\\ARJ", "C:\\UTIL\\ARJ.EXE"},  // a path is taken as written
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindProgram(c.Name), c.Found) << c.Name;
    }
}

TEST_F(ExtCommandTest, HelpComesBeforeEveryOtherCheck) {
    // With EXT disabled and no program called foo, help can appear only if it is answered before
    // both the permission check and the lookup.
    startup::Settings.ExternalCommandsDisabled = true;
    for (const std::string typed : {"/?", "foo /?", "foo/?"}) {
        Ext(typed);
        EXPECT_EQ(Shown(),
                  (Lines{"", "EXT command", "",
                         "Execute the external command specified by command.  Command "
                         "should include all",
                         "command-line parameters required by the program you are "
                         "executing.",
                         "", "WARNING:  DO NOT EXECUTE COMMANDS THAT REQUIRE USER INPUT!"}))
            << typed;
        // All rounds share one screen, so without this the next comparison would also see the
        // previous help text.
        platform.Screen.ClearWindow();
    }
    EXPECT_TRUE(Requests().empty());
}

TEST_F(ExtCommandTest, RefusalsNameTheirReason) {
    Program("c/UTIL/ARJ.EXE");
    // Makes the foo case meet a directory of that name, which must be refused like a missing
    // program.
    tree.Directory("c/WORK/FOO");
    struct Case {
        bool Disabled;
        std::string Typed;
        std::string Message;
    };
    // ARJ exists, so the first case can fail only because of the disabled flag.
    const std::vector<Case> cases = {
        {true, "arj l x.arj", "You are not authorized to use EXTernal commands"},
        {false, "", "Required parameter missing"},
        {false, "foo", "Bad command or filename"},
        {false, "nosuch a b", "Bad command or filename"},
        {false, std::string(300, 'n') + " x", "Bad command or filename"},
        {false, "..\\..\\..\\..\\..\\..\\BIN\\*", "Bad command or filename"},
    };
    for (const Case& c : cases) {
        // Set on every round, so the first case's true does not carry over to the others.
        startup::Settings.ExternalCommandsDisabled = c.Disabled;
        Ext(c.Typed);
        EXPECT_EQ(Shown(), (Lines{c.Message})) << c.Typed;
        platform.Screen.ClearWindow();
    }
    EXPECT_TRUE(Requests().empty());
}

TEST_F(ExtCommandTest, AProgramRunsDirectlyWithTheWordsAsTypedAndItsExitCodeIsShown) {
    Program("c/UTIL/ARJ.EXE");
    platform.Children.Result.ExitStatus = 3;
    Ext("arj  l X.arj  'quoted' $(x)");
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0].Program, tree.Path("c/UTIL/ARJ.EXE"));
    // The double spaces vanish, but quotes and $(x) arrive literally because no shell reads them.
    EXPECT_EQ(Requests()[0].Arguments, (Lines{"l", "X.arj", "'quoted'", "$(x)"}));
    EXPECT_EQ(Requests()[0].WorkingDirectory, tree.Path("c/WORK"));
    EXPECT_EQ(Shown(), (Lines{"", "Process exit code:  3"}));
    EXPECT_EQ(AttributeAt(1, 2), LightGreen);
}

TEST_F(ExtCommandTest, ABatchFileRunsThroughTheInterpreterWithEveryPieceQuoted) {
    Program("c/WORK/FOO.BAT");
    Program("c/UTIL/FOO.COM");
    Ext("foo it's a;b");
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0].Program, "/bin/sh");
    // Inside single quotes an apostrophe is written by closing the quote, adding an escaped one
    // and reopening, so it's becomes 'it'\''s'. The semicolon stays inside its word.
    EXPECT_EQ(Requests()[0].Arguments,
              (Lines{"-c", "'" + tree.Path("c/WORK/FOO.BAT") + "' 'it'\\''s' 'a;b'"}));
}

TEST_F(ExtCommandTest, CarefulModeNamesTheProgramFoundAndADeclineRunsNothing) {
    Program("c/UTIL/ARJ.EXE");
    startup::Settings.CarefulMode = true;
    // The answer must be queued before Ext, which asks for it while running.
    platform.Keyboard.Type("n");
    Ext("ARJ L X.ARJ");
    EXPECT_TRUE(Requests().empty());
    ASSERT_FALSE(Shown().empty());
    // Position 0 ties the text to the start of the line and leaves the rest of the prompt open.
    EXPECT_EQ(Shown()[0].find("Confirm command:  EXT C:\\UTIL\\ARJ.EXE L X.ARJ "), 0u)
        << Shown()[0];
    EXPECT_EQ(Shown().back(), "User abort");
}

TEST_F(ExtCommandTest, AStartFailureShowsTheDosErrorAndNoExitCode) {
    Program("c/UTIL/ARJ.EXE");
    platform.Children.Result.StartError = platform::DosError::InvalidFormat;
    Ext("arj");
    EXPECT_EQ(Shown(), (Lines{files::DosErrorMessage(11)}));
}

TEST_F(ExtCommandTest, AChildEndedByASignalShows256) {
    Program("c/UTIL/ARJ.EXE");
    // 0x100 is 256, one above the largest ordinary exit code of 255, so the two cannot be
    // confused.
    platform.Children.Result.ExitStatus = 0x100;
    Ext("arj");
    EXPECT_EQ(Shown(), (Lines{"", "Process exit code:  256"}));
}

TEST_F(ExtCommandTest, ChildMinutesAreChargedAtTheNextWrite) {
    Program("c/UTIL/ARJ.EXE");
    door::Link().MinutesLeft = 60;
    door::Link().ReferenceTime = util::CurrentDateTime();
    platform.Children.During = [&](const platform::ChildRequest&) {
        // The child appears to take 190 seconds. Three full minutes are charged, 60 - 3 = 57, and
        // the odd 10 seconds cost nothing yet.
        platform.Clock.Advance((3 * 60 + 10) * 1000);
    };
    Ext("arj");
    EXPECT_EQ(door::Link().MinutesLeft, 57);
}

}  // namespace
}  // namespace korax::external
