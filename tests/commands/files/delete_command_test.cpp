// DEL and ERASE on a prepared tree: what is spared, the "*.*" question,
// careful mode, the count and the errors.
#include "commands/files/delete_command.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include "commands/files/command_fixture.h"

namespace korax::testing {
namespace {

using files::DeleteCommand;
using Lines = std::vector<std::string>;

// Gives each test the same tree: two plain .TXT files that may go, and beside them one entry for
// each reason to spare something. The tests below expect exact counts, so an extra matching entry
// here changes them.
class DeleteTest : public FileCommandTest {
  protected:
    void SetUp() override {
        tree.File("c/a.txt", "a");
        tree.File("c/b.txt", "b");
        tree.File("c/locked.txt", "keep");
        tree.ReadOnly("c/locked.txt");
        tree.File("c/.hidden.txt", "h");
        tree.File("c/marked.txt", "s");  // a system file, as a DOS layer marks one
        // The length 4 leaves out the terminating NUL, so the attribute holds just the characters
        // 0x24. That value is 0x20 plus 0x04, the DOS archive and system bits.
        setxattr(tree.Path("c/marked.txt").c_str(), "user.DOSATTRIB", "0x24", 4, 0);
        mkfifo(tree.Path("c/pipe.txt").c_str(), 0600);  // neither file nor directory: system
        tree.File("c/keep.dat", "d");
        tree.File("c/sub/inner.txt", "i");
        Map();
    }
};

// Five entries match *.TXT without being deleted or stay out of reach, yet a single one is named:
// the read-only file. The hidden file, the marked file and the pipe are skipped silently, and the
// count of 2 covers just a.txt and b.txt. The mask does not reach into SUB.
TEST_F(DeleteTest, SparesReadOnlyHiddenAndSystemFiles) {
    DeleteCommand("*.TXT");
    EXPECT_EQ(Shown(), (Lines{"LOCKED.TXT not deleted:  read-only file.", "Deleted 2 file(s)"}));
    EXPECT_EQ(AttributeAt(1, 1), 0x0A);
    EXPECT_EQ(AttributeAt(1, 2), 0x0A);
    EXPECT_FALSE(tree.Exists("c/a.txt"));
    EXPECT_FALSE(tree.Exists("c/b.txt"));
    for (const char* kept : {"c/locked.txt", "c/.hidden.txt", "c/marked.txt", "c/pipe.txt",
                             "c/keep.dat", "c/sub/inner.txt"}) {
        EXPECT_TRUE(tree.Exists(kept)) << kept;
    }
}

// Separates two outcomes that look alike. A mask that matches no entry is an error, while one that
// matches only spared entries runs to the end and reports a count of 0. None of the cases changes
// the tree, so their order does not matter.
TEST_F(DeleteTest, ArgumentsThatDeleteNothing) {
    struct Case {
        const char* Argument;
        Lines Shown;
    };
    for (const Case& c : {
             Case{"", {"Required parameter missing"}},
             Case{"NOSUCH.TXT", {"File not found"}},
             Case{"NOWHERE\\*.TXT", {"Path not found"}},
             Case{"Q:*.*", {"Path not found"}},
             Case{"SUB", {"Deleted 0 file(s)"}},  // the directory entry itself is passed over
             Case{".HIDDEN.TXT", {"Deleted 0 file(s)"}},
         }) {
        EXPECT_EQ(ShownAfter(DeleteCommand, c.Argument), c.Shown) << c.Argument;
    }
    EXPECT_TRUE(tree.Exists("c/sub/inner.txt"));
    EXPECT_TRUE(tree.Exists("c/.hidden.txt"));
}

TEST_F(DeleteTest, AllFilesAsksFirstAndEnterMeansNo) {
    const Lines question = {"All files in C:\\SUB\\ will be deleted!",
                            "Continue?  (Yes/No) [No] No"};
    // Three spellings of one request: the mask written out, a bare directory and the current
    // directory. The last works only with SUB as the current directory, hence the new mapping in
    // that pass. Going through std::string compares the text and not the pointers.
    for (const char* argument : {"SUB\\*.*", "SUB\\", "."}) {
        Map(argument == std::string(".") ? "sub" : "");
        platform.Screen.ClearWindow();
        platform.Keyboard.Type("\r");
        DeleteCommand(argument);
        EXPECT_EQ(Shown(), question) << argument;
    }
    EXPECT_EQ(AttributeAt(1, 1), 0x03);
    EXPECT_TRUE(tree.Exists("c/sub/inner.txt"));

    // The last pass left SUB as the current directory, so this argument starts at the root.
    platform.Screen.ClearWindow();
    platform.Keyboard.Type("y");
    DeleteCommand("\\SUB\\*.*");
    EXPECT_EQ(Shown(), (Lines{"All files in C:\\SUB\\ will be deleted!",
                              "Continue?  (Yes/No) [No] Yes", "Deleted 1 file(s)"}));
    EXPECT_FALSE(tree.Exists("c/sub/inner.txt"));
}

// The question hangs on the mask being *.*, written or implied, and not on how much it matches. No
// key is typed here, and inner.txt goes at once.
TEST_F(DeleteTest, OtherMasksThatMatchEverythingDoNotAsk) {
    DeleteCommand("SUB\\????????.???");
    EXPECT_EQ(Shown(), Lines{"Deleted 1 file(s)"});
}

// The two questions have opposite defaults, Yes for the command and No for all files. An "n" to
// the first ends the command before the second is shown, and "yy" supplies one key for each.
TEST_F(DeleteTest, CarefulModeAsksBeforeTheAllFilesQuestion) {
    startup::Settings.CarefulMode = true;
    platform.Keyboard.Type("n");
    DeleteCommand("SUB\\*.*");
    EXPECT_EQ(Shown(),
              (Lines{"Confirm command:  DEL C:\\SUB\\*.*  (Yes/No) [Yes] No", "User abort"}));
    platform.Screen.ClearWindow();
    platform.Keyboard.Type("yy");
    DeleteCommand("SUB\\*.*");
    EXPECT_EQ(Shown(), (Lines{"Confirm command:  DEL C:\\SUB\\*.*  (Yes/No) [Yes] Yes",
                              "All files in C:\\SUB\\ will be deleted!",
                              "Continue?  (Yes/No) [No] Yes", "Deleted 1 file(s)"}));
    EXPECT_FALSE(tree.Exists("c/sub/inner.txt"));
    // Nothing matches: no question at all.
    EXPECT_EQ(ShownAfter(DeleteCommand, "NOSUCH.*"), Lines{"File not found"});
}

// Both ways of making the delete fail must lead to the same screen: one error line and no count.
// The command stops at ONE.TXT, so TWO.TXT brings no second error and stays in place.
TEST_F(DeleteTest, AFailedDeleteEndsTheCommandWithoutTheCount) {
    tree.File("c/shut/one.txt");
    tree.File("c/shut/two.txt");
    chmod(tree.Path("c/shut").c_str(), 0555);  // the files may not be taken out of it
    // Unlinking needs write permission on the directory, which the mode above takes away from
    // ordinary users. Where access still succeeds, the mode is put back and an exclusive open
    // makes the delete fail instead.
    if (access(tree.Path("c/shut").c_str(), W_OK) == 0) {
        // root may write anywhere: a file held open for the copy stands in
        chmod(tree.Path("c/shut").c_str(), 0755);
        platform::FileHandle handle = -1;
        ASSERT_EQ(dos->OpenFile("C:\\SHUT\\ONE.TXT", platform::OpenMode::ReadExclusive, handle), 0);
    }
    DeleteCommand("SHUT\\*.TXT");
    EXPECT_EQ(Shown(), Lines{"Access denied"});
    EXPECT_EQ(AttributeAt(1, 1), 0x0C);
    EXPECT_TRUE(tree.Exists("c/shut/one.txt"));
    EXPECT_TRUE(tree.Exists("c/shut/two.txt"));
}

TEST_F(DeleteTest, HelpNamesBothWords) {
    DeleteCommand("X /?");
    EXPECT_EQ(Shown(),
              (Lines{"", "ERASE [drive:][path][filespec]", "DEL [drive:][path][filespec]", "",
                     "Deletes all files matching filespec from directory path on drive drive:.  If",
                     "you do not specify a drive and/or path, current drive/path is assumed."}));
    EXPECT_EQ(AttributeAt(1, 2), 0x0F);
    // AttributeAt takes the column first and then the row. "Deletes all files matching " is 27
    // characters long, so filespec starts in column 28.
    EXPECT_EQ(AttributeAt(1, 5), 0x03);
    EXPECT_EQ(AttributeAt(28, 5), 0x0F);  // filespec
    EXPECT_TRUE(tree.Exists("c/a.txt"));
}

}  // namespace
}  // namespace korax::testing
