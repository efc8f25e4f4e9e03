// REN and RENAME on a prepared tree: wildcard renames listed with full
// paths, the refusals, taken names, careful mode and help.
#include "commands/files/rename_command.h"

#include <sys/stat.h>

#include <filesystem>

#include "commands/files/command_fixture.h"

namespace korax::testing {
namespace {

using files::RenameCommand;
using Lines = std::vector<std::string>;

// Each test starts from the same tree: at the root of C: three plain .TXT files, one of them
// read-only, and a dot file, then one file in SUB and one on D:. The counts and listings expected
// below follow from it, so one more .TXT file at the root of C: would change the "3 file(s)
// renamed" of the wildcard tests.
class RenameTest : public FileCommandTest {
  protected:
    void SetUp() override {
        tree.File("c/a.txt", "a");
        tree.File("c/b.txt", "b");
        tree.File("c/ro.txt", "r");
        tree.ReadOnly("c/ro.txt");
        tree.File("c/.hid.txt", "h");
        tree.File("c/sub/in.txt", "i");
        tree.File("d/x.txt", "x");
        Map();
    }
};

TEST_F(RenameTest, RenamesEveryMatchOnceAndListsIt) {
    // The expected list is compared in order, so this also pins the order in which the matches are
    // taken: A, B, RO.
    RenameCommand("*.TXT *.BAK");
    EXPECT_EQ(Shown(), (Lines{"C:\\A.TXT --> C:\\A.BAK", "C:\\B.TXT --> C:\\B.BAK",
                              "C:\\RO.TXT --> C:\\RO.BAK", "3 file(s) renamed"}));
    EXPECT_EQ(AttributeAt(1, 1), 0x0A);
    EXPECT_EQ(tree.Read("c/A.BAK"), "a");
    EXPECT_EQ(tree.Read("c/RO.BAK"), "r");  // read-only files get their new names too
    EXPECT_FALSE(tree.Exists("c/a.txt"));
    EXPECT_TRUE(tree.Exists("c/.hid.txt"));  // hidden: passed over
}

// In "?X*" the "?" keeps the first letter, the X takes the second place and "*" adds what is left
// from the third on. A and B have nothing there and become AX and BX, while RO loses its O to the
// X and becomes RX.
TEST_F(RenameTest, TheSearchNeverMeetsARenamedFileAgain) {
    // Every new name matches the search too; met again, AX.TXT would be
    // renamed onto itself and end the command with "Access denied".
    RenameCommand("*.TXT ?X*.TXT");
    EXPECT_EQ(Shown(), (Lines{"C:\\A.TXT --> C:\\AX.TXT", "C:\\B.TXT --> C:\\BX.TXT",
                              "C:\\RO.TXT --> C:\\RX.TXT", "3 file(s) renamed"}));
}

TEST_F(RenameTest, RefusalsChangeNothing) {
    struct Case {
        const char* Argument;
        Lines Shown;
    };
    // The cases share one tree with no reset between them. That works only because each one is
    // refused: a rename that went through would change what the next argument finds.
    for (const Case& c : {
             Case{"", {"Required parameter missing"}},
             Case{"SUB\\IN.TXT B.TXT", {"Can not rename across directories.  Use MOVE instead."}},
             Case{"D:X.TXT Y.TXT", {"Can not rename across drives.  Use MOVE instead."}},
             Case{"A.TXT D:Y.TXT", {"Can not rename across drives.  Use MOVE instead."}},
             Case{"NOSUCH.TXT NEW.TXT", {"File not found"}},
             Case{"NOWHERE\\A.TXT NOWHERE\\B.TXT", {"Path not found"}},
             // The new name is taken, or is the file's own: never a replacement.
             Case{"A.TXT B.TXT", {"Access denied"}},
             Case{"A.TXT A.TXT", {"Access denied"}},
             Case{"A.TXT", {"Access denied"}},
         }) {
        // EXPECT lets the loop go on after a mismatch, so the argument is added to the message to
        // tell which case it was.
        EXPECT_EQ(ShownAfter(RenameCommand, c.Argument), c.Shown) << c.Argument;
    }
    EXPECT_EQ(tree.Read("c/a.txt"), "a");
    EXPECT_EQ(tree.Read("c/b.txt"), "b");
    EXPECT_TRUE(tree.Exists("c/sub/in.txt"));
    EXPECT_TRUE(tree.Exists("d/x.txt"));
    // The host name keeps its own case: a.txt is still a.txt.
    EXPECT_TRUE(std::filesystem::exists(tree.Path("c/a.txt")));
}

TEST_F(RenameTest, AFailedRenameEndsTheCommandWithoutTheCount) {
    // B.BAK blocks only the second match. A.TXT is renamed before it and stays renamed, RO.TXT
    // after it is not listed any more, and the count line is left out.
    tree.File("c/B.BAK", "taken");
    RenameCommand("*.TXT *.BAK");
    EXPECT_EQ(Shown(), (Lines{"C:\\A.TXT --> C:\\A.BAK", "Access denied"}));
    // Row 2 holds the error, which has its own colour instead of that of the rename line above it.
    EXPECT_EQ(AttributeAt(1, 2), 0x0C);
    EXPECT_EQ(tree.Read("c/B.BAK"), "taken");
    EXPECT_EQ(tree.Read("c/b.txt"), "b");
}

TEST_F(RenameTest, RenamesInsideAnotherDirectoryOrDrive) {
    // A directory or drive in the second name is accepted when it is the one of the first name.
    // SUB\IN.TXT to a bare B.TXT is refused in the table above, as that names another directory.
    RenameCommand("SUB\\IN.TXT SUB\\OUT.TXT");
    RenameCommand("D:X.TXT D:Y.TXT");
    EXPECT_EQ(Shown(), (Lines{"C:\\SUB\\IN.TXT --> C:\\SUB\\OUT.TXT", "1 file(s) renamed",
                              "D:\\X.TXT --> D:\\Y.TXT", "1 file(s) renamed"}));
    // The new name lands on the host in the capitals it was typed in, while the directory keeps
    // its lower-case name.
    EXPECT_TRUE(tree.Exists("c/sub/OUT.TXT"));
    EXPECT_TRUE(tree.Exists("d/Y.TXT"));
}

TEST_F(RenameTest, CarefulModeReadsRenameForBothWords) {
    startup::Settings.CarefulMode = true;
    // The key has to be queued before the command runs, as the question reads it from there. The
    // default answer is Yes, so only an explicit N declines.
    platform.Keyboard.Type("n");
    RenameCommand("A.TXT C.TXT");
    EXPECT_EQ(Shown(), (Lines{"Confirm command:  RENAME C:\\A.TXT C:\\C.TXT  (Yes/No) [Yes] No",
                              "User abort"}));
    EXPECT_TRUE(tree.Exists("c/a.txt"));
}

TEST_F(RenameTest, Help) {
    RenameCommand("/?");
    EXPECT_EQ(Shown(),
              (Lines{"", "RENAME [drive:][path]filespec1 filespec2",
                     "REN [drive:][path]filespec1 filespec2", "",
                     "Renames all files matching filespec1 in directory path on drive drive: to",
                     "filespec2.  Both filespec1 and filespec2 may contain wildcards.  You may not",
                     "include a drive or directory in filespec2."}));
    // AttributeAt takes the column first, then the row, both from 1, and the empty first line
    // counts as a row. Row 6 begins with "filespec2" in columns 1 to 9, so column 1 tests the
    // highlighted word and column 10 the full stop after it, back in the text colour.
    EXPECT_EQ(AttributeAt(1, 6), 0x0F);
    EXPECT_EQ(AttributeAt(10, 6), 0x03);
}

}  // namespace
}  // namespace korax::testing
