// CD, MD and RD on a prepared tree: the prompt's cache, the errors, careful
// mode and the help texts.
#include "commands/files/directory_commands.h"

#include "commands/files/command_fixture.h"

namespace korax::testing {
namespace {

using files::ChangeDirCommand;
using files::MakeRemoveDirCommand;

class DirectoryCommandTest : public FileCommandTest {
  protected:
    // OLD contains a file so that removing it must fail, while EMPTY can be removed. FILE.TXT
    // serves as a target that exists but is no directory.
    void SetUp() override {
        tree.File("c/work/old/keep.txt");
        tree.Directory("c/work/empty");
        tree.Directory("c/sub");
        tree.File("c/file.txt");
        Map();
    }
};

TEST_F(DirectoryCommandTest, CdWithoutArgumentShowsWhereTheCallerIs) {
    ChangeDirCommand("");
    EXPECT_EQ(Shown(), std::vector<std::string>{"C:\\"});
    EXPECT_EQ(AttributeAt(1, 1), 0x0A);
}

// The steps build on each other, each starting where the one before ended. From \WORK, going up
// three levels stops at the root and is no error. Forward slashes and a trailing dot are accepted,
// but the cache holds the plain form with backslashes.
TEST_F(DirectoryCommandTest, CdMovesAndTheCacheFollows) {
    struct Step {
        const char* Argument;
        const char* Directory;
    };
    for (const Step& step :
         {Step{"SUB", "\\SUB"}, Step{"\\", "\\"}, Step{"WORK\\OLD", "\\WORK\\OLD"},
          Step{"..", "\\WORK"}, Step{"..\\..\\..", "\\"}, Step{"/WORK/EMPTY", "\\WORK\\EMPTY"},
          Step{"\\SUB\\.", "\\SUB"}}) {
        ChangeDirCommand(step.Argument);
        EXPECT_EQ(files::CurrentDirectory, step.Directory) << step.Argument;
        EXPECT_EQ(files::LastDosError, 0);
    }
    // A successful change writes nothing to the screen.
    EXPECT_TRUE(Shown().empty());
}

// Starts in WORK and not at the root, so that a failed change which fell back to the root would be
// noticed. The arguments cover a missing directory on another drive and on this one, files in
// place of directories, and a wildcard.
TEST_F(DirectoryCommandTest, CdErrorsLeaveTheDirectoryAsItWas) {
    ChangeDirCommand("WORK");
    for (const char* argument : {"D:\\X", "NOSUCH", "\\FILE.TXT", "OLD\\KEEP.TXT", "A*"}) {
        ChangeDirCommand(argument);
        EXPECT_EQ(files::CurrentDirectory, "\\WORK") << argument;
    }
    EXPECT_EQ(Shown(), std::vector<std::string>(5, "Path not found"));
    EXPECT_EQ(AttributeAt(1, 1), 0x0C);
}

// Relative names are taken from the current directory, so NEW lands in WORK, while the forms with
// a backslash or a drive go where they say. New directories keep the upper case as typed, which is
// why the host paths checked here mix both cases.
TEST_F(DirectoryCommandTest, MdAndRdMakeAndRemove) {
    ChangeDirCommand("WORK");
    MakeRemoveDirCommand("NEW", false);
    MakeRemoveDirCommand("\\TOP", false);
    EXPECT_TRUE(tree.Exists("c/work/NEW"));
    EXPECT_TRUE(tree.Exists("c/TOP"));
    MakeRemoveDirCommand("NEW", true);
    MakeRemoveDirCommand("C:\\TOP", true);
    EXPECT_FALSE(tree.Exists("c/work/NEW"));
    EXPECT_FALSE(tree.Exists("c/TOP"));
    // The current directory is now a lone backslash, which already ends in the separator that the
    // join would otherwise add.
    ChangeDirCommand("\\");
    MakeRemoveDirCommand("ATROOT", false);  // the join at the root: C:\\ATROOT
    EXPECT_TRUE(tree.Exists("c/ATROOT"));
    MakeRemoveDirCommand("D:NEW", false);
    EXPECT_TRUE(tree.Exists("d/NEW"));
    EXPECT_TRUE(Shown().empty());
}

// Each call adds one line, so the expected list reads in the order of the calls. OLD gives "Access
// denied" twice for different reasons: it exists when it is to be made, and it is not empty when
// it is to be removed. WORK has a message of its own because the test is standing in it.
TEST_F(DirectoryCommandTest, MdAndRdReportDosErrors) {
    ChangeDirCommand("WORK");
    MakeRemoveDirCommand("", false);
    MakeRemoveDirCommand("OLD", false);
    MakeRemoveDirCommand("NOSUCH\\NEW", false);
    MakeRemoveDirCommand("OLD", true);
    MakeRemoveDirCommand("\\WORK", true);
    MakeRemoveDirCommand("NOSUCH", true);
    MakeRemoveDirCommand("Q:\\X", false);
    MakeRemoveDirCommand("A;B", false);
    EXPECT_EQ(Shown(), (std::vector<std::string>{
                           "Required parameter missing", "Access denied", "Path not found",
                           "Access denied", "Cannot remove current directory", "Path not found",
                           "Path not found", "Path not found"}));
    EXPECT_TRUE(tree.Exists("c/work/old/keep.txt"));
}

// CD is not confirmed: the change to WORK leaves no line although careful mode is already on. The
// question shows the relative name NEW joined to drive and directory, but the rooted \WORK\EMPTY
// without a drive. Enter takes the default, Yes, and the directory is removed.
TEST_F(DirectoryCommandTest, CarefulModeConfirmsWithTheLongNameAndTheFullPath) {
    startup::Settings.CarefulMode = true;
    ChangeDirCommand("WORK");
    platform.Keyboard.Type("n");
    MakeRemoveDirCommand("NEW", false);
    EXPECT_FALSE(tree.Exists("c/work/NEW"));
    platform.Keyboard.Type("y");
    MakeRemoveDirCommand("NEW", false);
    EXPECT_TRUE(tree.Exists("c/work/NEW"));
    platform.Keyboard.Type("\r");
    MakeRemoveDirCommand("\\WORK\\EMPTY", true);
    EXPECT_FALSE(tree.Exists("c/work/empty"));
    EXPECT_EQ(Shown(), (std::vector<std::string>{
                           "Confirm command:  MKDIR C:\\WORK\\NEW  (Yes/No) [Yes] No",
                           "User abort",
                           "Confirm command:  MKDIR C:\\WORK\\NEW  (Yes/No) [Yes] Yes",
                           "Confirm command:  RMDIR \\WORK\\EMPTY  (Yes/No) [Yes] Yes",
                       }));
}

// The three texts are shown one after the other on one screen, so the blank line that opens each
// also separates it from the one before.
TEST_F(DirectoryCommandTest, HelpTexts) {
    ChangeDirCommand("/?");
    MakeRemoveDirCommand("X /?", false);
    MakeRemoveDirCommand("/?", true);
    EXPECT_EQ(Shown(),
              (std::vector<std::string>{
                  "",
                  "CHDIR [path]",
                  "CD [path]",
                  "",
                  "Changes the current directory to path.  If you do not specify a path, CHDIR",
                  "displays the directory you are currently in.",
                  "",
                  "MKDIR [drive:][path]",
                  "MD [drive:][path]",
                  "",
                  "Creates a directory named path on drive drive:.  If you do not specify a drive,",
                  "current drive is assumed.",
                  "",
                  "RMDIR [drive:][path]",
                  "RD [drive:][path]",
                  "",
                  "Removes directory named path on drive drive:.  If you do not specify a drive,",
                  "current drive is assumed.",
              }));
    EXPECT_EQ(AttributeAt(1, 2), 0x0F);
    EXPECT_EQ(AttributeAt(1, 5), 0x03);
    // The word follows "Changes the current directory to ", which is 33 characters long.
    EXPECT_EQ(AttributeAt(34, 5), 0x0F);  // "path"
    // The X in front of the switch must not be taken as the name of a directory to make.
    EXPECT_FALSE(tree.Exists("c/X"));
}

}  // namespace
}  // namespace korax::testing
