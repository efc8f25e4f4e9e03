// COPY and MOVE on a prepared tree: wildcards, directory destinations, the
// overwrite question, a copy onto the source by any name, what MOVE leaves,
// and that no unfinished copy is ever left behind.
#include "commands/files/copy_move_command.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>

#include "commands/files/command_fixture.h"

namespace korax::testing {
namespace {

using files::CopyMoveCommand;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// Runs the copy command against real files in a temporary tree and checks three things: the text
// left on the local screen, the bytes on the host and the names in the directories. SetUp fills
// drive C afresh for each test, so no test depends on another. Within a test, however, successive
// runs share the tree and the keyboard queue, and later expectations build on what earlier runs
// left. Keys have to be queued before the run that asks for them, because the command finishes
// inside the call.
class CopyMoveTest : public FileCommandTest {
  protected:
    void SetUp() override {
        tree.File("c/a.txt", "alpha");
        tree.File("c/b.txt", "bravo");
        tree.File("c/.hid.txt", "hidden");
        tree.File("c/marked.txt", "system");
        // The length 4 covers the characters of "0x24" without the terminating zero. The attribute
        // belongs to the host file, so it has to be set after the file is created.
        setxattr(tree.Path("c/marked.txt").c_str(), "user.DOSATTRIB", "0x24", 4, 0);
        tree.File("c/readme.txt", "read me");
        tree.Directory("c/sub");
        // The fixture's constructor mapped the drives while the tree was still empty; this builds
        // the DOS services again and refreshes the current directory over the filled one.
        Map();
    }

    // Clearing first keeps an earlier run's rows out of the result. Shown cuts trailing blanks and
    // trailing empty rows, but an empty row at the top or in the middle stays and must appear in
    // the expected lines.
    Lines Run(std::string_view argument, bool move = false) {
        platform.Screen.ClearWindow();
        CopyMoveCommand(argument, move);
        return Shown();
    }

    // The names in a host directory; a copy left unfinished would show here.
    std::vector<std::string> Names(const std::string& relative) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(tree.Path(relative))) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives no fixed order, so the names are sorted to compare with a
        // literal list. The order is by byte value: a leading dot comes before letters, and upper
        // case before lower.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(CopyMoveTest, CopiesEveryMatchIntoADirectory) {
    // Five files end in .txt, but the hidden one and the one marked through its attribute are
    // passed over, which leaves three.
    EXPECT_EQ(Run("*.TXT SUB"),
              (Lines{"C:\\A.TXT --> C:\\SUB\\A.TXT", "C:\\B.TXT --> C:\\SUB\\B.TXT",
                     "C:\\README.TXT --> C:\\SUB\\README.TXT", "3 file(s) copied"}));
    EXPECT_EQ(AttributeAt(1, 1), 0x0A);
    EXPECT_EQ(AttributeAt(1, 4), 0x0A);
    EXPECT_EQ(tree.Read("c/sub/A.TXT"), "alpha");
    EXPECT_EQ(tree.Read("c/sub/README.TXT"), "read me");
    EXPECT_EQ(Names("c/sub"), (std::vector<std::string>{"A.TXT", "B.TXT", "README.TXT"}));
    EXPECT_EQ(tree.Read("c/a.txt"), "alpha");  // COPY keeps the sources
    // A finished run must leave neither registration set, or the exit handling would still hold a
    // file this command is done with.
    EXPECT_FALSE(startup::ExitRegistrations.PendingEraseFile.Set);
    EXPECT_FALSE(startup::ExitRegistrations.PendingCloseFile.Set);
}

TEST_F(CopyMoveTest, NamesTheCopiesByThePattern) {
    // The star in the destination takes the source's base name, so A.TXT becomes A.BAK. Below, NEW
    // is no directory and so becomes the file's name, while D: gives no name and the source's is
    // kept.
    EXPECT_EQ(Run("*.TXT *.BAK"), (Lines{"C:\\A.TXT --> C:\\A.BAK", "C:\\B.TXT --> C:\\B.BAK",
                                         "C:\\README.TXT --> C:\\README.BAK", "3 file(s) copied"}));
    EXPECT_EQ(tree.Read("c/B.BAK"), "bravo");
    EXPECT_EQ(Run("README.TXT NEW"), (Lines{"C:\\README.TXT --> C:\\NEW", "1 file(s) copied"}));
    EXPECT_EQ(tree.Read("c/NEW"), "read me");
    EXPECT_EQ(Run("A.TXT D:"), (Lines{"C:\\A.TXT --> D:\\A.TXT", "1 file(s) copied"}));
    EXPECT_EQ(tree.Read("d/A.TXT"), "alpha");
}

TEST_F(CopyMoveTest, ChunkBordersKeepEveryByte) {
    // Also about the 64 KiB pieces in which the copy is written, the bytes
    // after the last whole piece held back for the next chunk.
    std::string content;
    // The pattern repeats every 251 bytes, and neither 65520 nor 65536 is a multiple of that. A
    // chunk written twice, dropped or misplaced therefore changes the content: byte 0 is 0, but
    // byte 65520 is 238.
    for (std::size_t i = 0; i < 20 * 65520 + 4095; ++i) {
        content.push_back(static_cast<char>(i * 7919 % 251));
    }
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{65519}, std::size_t{65520},
          std::size_t{65521}, std::size_t{65536}, std::size_t{131073}, std::size_t{3 * 65520 + 7},
          content.size()}) {
        tree.File("c/sized.bin", content.substr(0, size));
        // From the second size on the destination exists already, so /Y is needed to keep the
        // overwrite question from waiting for a key.
        Run("SIZED.BIN SUB /Y");
        EXPECT_EQ(tree.Read("c/sub/SIZED.BIN"), content.substr(0, size)) << size;
    }
}

TEST_F(CopyMoveTest, NeverCopiesOntoTheSourceByAnyName) {
    tree.File("c/longsourcename.txt", "long");
    // A hard link and a symbolic link give a.txt two more names, so comparing paths as text would
    // not reveal that source and destination are one file.
    ASSERT_EQ(link(tree.Path("c/a.txt").c_str(), tree.Path("c/hard.txt").c_str()), 0);
    tree.Link("c/soft.txt", "a.txt");
    struct Case {
        const char* Argument;
        bool Move;
    };
    for (const Case& c :
         {Case{"A.TXT /Y", false}, Case{"A.TXT A.TXT /Y", false}, Case{"A.TXT HARD.TXT /Y", false},
          Case{"A.TXT SOFT.TXT /Y", false}, Case{"LONGSO~1.TXT LONGSO~1.TXT /Y", false},
          Case{"A.TXT /Y", true}, Case{"HARD.TXT A.TXT /Y", true}}) {
        EXPECT_EQ(Run(c.Argument, c.Move),
                  (Lines{"Access denied", c.Move ? "0 file(s) moved" : "0 file(s) copied"}))
            << c.Argument;
    }
    // Opening the destination for writing would have emptied the shared file, and a MOVE would
    // then have deleted a name of it; whole contents and a full listing rule out both.
    EXPECT_EQ(tree.Read("c/a.txt"), "alpha");
    EXPECT_EQ(tree.Read("c/hard.txt"), "alpha");
    EXPECT_EQ(tree.Read("c/longsourcename.txt"), "long");
    EXPECT_TRUE(fs::is_symlink(tree.Path("c/soft.txt")));
    EXPECT_EQ(Names("c"), (std::vector<std::string>{".hid.txt", "a.txt", "b.txt", "hard.txt",
                                                    "longsourcename.txt", "marked.txt",
                                                    "readme.txt", "soft.txt", "sub"}));
}

TEST_F(CopyMoveTest, AsksBeforeOverwritingAndAllStopsAsking) {
    tree.File("c/sub/A.TXT", "old a");
    tree.File("c/sub/B.TXT", "old b");
    tree.File("c/sub/README.TXT", "old readme");
    // One key per question: Enter takes the default No for A.TXT, y copies B.TXT, n keeps
    // README.TXT.
    platform.Keyboard.Type("\ryn");
    EXPECT_EQ(Run("*.TXT SUB"), (Lines{"Overwrite C:\\SUB\\A.TXT?  (Yes/No/All) [No] No",
                                       "Overwrite C:\\SUB\\B.TXT?  (Yes/No/All) [No] Yes",
                                       "C:\\B.TXT --> C:\\SUB\\B.TXT",
                                       "Overwrite C:\\SUB\\README.TXT?  (Yes/No/All) "
                                       "[No] No",
                                       "1 file(s) copied"}));
    EXPECT_EQ(tree.Read("c/sub/A.TXT"), "old a");
    EXPECT_EQ(tree.Read("c/sub/B.TXT"), "bravo");
    EXPECT_EQ(AttributeAt(1, 1), 0x03);

    // Only one key is queued, so a second question in this run would find none. The answer All
    // covers B.TXT and README.TXT as well.
    platform.Keyboard.Type("a");
    EXPECT_EQ(Run("*.TXT SUB"),
              (Lines{"Overwrite C:\\SUB\\A.TXT?  (Yes/No/All) [No] All",
                     "C:\\A.TXT --> C:\\SUB\\A.TXT", "C:\\B.TXT --> C:\\SUB\\B.TXT",
                     "C:\\README.TXT --> C:\\SUB\\README.TXT", "3 file(s) copied"}));
    // The old content is put back so that reading "alpha" below proves this run replaced it, with
    // the switch standing before the names.
    tree.File("c/sub/A.TXT", "old a");
    EXPECT_EQ(Run("/Y *.TXT SUB"),
              (Lines{"C:\\A.TXT --> C:\\SUB\\A.TXT", "C:\\B.TXT --> C:\\SUB\\B.TXT",
                     "C:\\README.TXT --> C:\\SUB\\README.TXT", "3 file(s) copied"}));
    EXPECT_EQ(tree.Read("c/sub/A.TXT"), "alpha");
    EXPECT_EQ(Names("c/sub"), (std::vector<std::string>{"A.TXT", "B.TXT", "README.TXT"}));
}

TEST_F(CopyMoveTest, AskingCountsHiddenFilesAndNotDirectories) {
    tree.File("c/sub/.HID", "x");
    tree.Directory("c/sub/A.TXT");
    // The key is meant for the last of the three runs; a question in either earlier one would use
    // it up.
    platform.Keyboard.Type("n");
    // A hidden destination is a file that exists; a directory of the name is not.
    EXPECT_EQ(Run(".HID.TXT SUB"), (Lines{"0 file(s) copied"}));  // hidden sources are passed over
    EXPECT_EQ(Run("A.TXT SUB\\A.TXT\\X.TXT"),
              (Lines{"C:\\A.TXT --> C:\\SUB\\A.TXT\\X.TXT", "1 file(s) copied"}));
    EXPECT_EQ(Run("B.TXT SUB\\.HID"),
              (Lines{"Overwrite C:\\SUB\\.HID?  (Yes/No/All) [No] No", "0 file(s) copied"}));
}

TEST_F(CopyMoveTest, AReadOnlyDestinationIsNotReplaced) {
    tree.File("c/sub/A.TXT", "kept");
    tree.ReadOnly("c/sub/A.TXT");
    // /Y answers the overwrite question but does not override the read-only attribute.
    EXPECT_EQ(Run("A.TXT SUB /Y"), (Lines{"Access denied", "0 file(s) copied"}));
    EXPECT_EQ(tree.Read("c/sub/A.TXT"), "kept");
    EXPECT_EQ(Names("c/sub"), std::vector<std::string>{"A.TXT"});
}

TEST_F(CopyMoveTest, MoveSparesReadOnlyFilesAndDeletesTheOthers) {
    tree.ReadOnly("c/b.txt");
    // The read-only source is reported and left out of the count, and the run goes on to
    // README.TXT: three matches, two moved.
    EXPECT_EQ(Run("*.TXT SUB", true),
              (Lines{"C:\\A.TXT --> C:\\SUB\\A.TXT", "C:\\B.TXT not moved:  file is read-only",
                     "C:\\README.TXT --> C:\\SUB\\README.TXT", "2 file(s) moved"}));
    EXPECT_FALSE(tree.Exists("c/a.txt"));
    EXPECT_FALSE(tree.Exists("c/readme.txt"));
    EXPECT_EQ(tree.Read("c/b.txt"), "bravo");
    EXPECT_EQ(tree.Read("c/sub/A.TXT"), "alpha");
    EXPECT_TRUE(tree.Exists("c/.hid.txt"));
    EXPECT_TRUE(tree.Exists("c/marked.txt"));
    EXPECT_FALSE(tree.Exists("c/sub/.HID.TXT"));
    EXPECT_FALSE(tree.Exists("c/sub/MARKED.TXT"));
}

TEST_F(CopyMoveTest, ErrorsEndTheRunWithTheCount) {
    struct Case {
        const char* Argument;
        Lines Shown;
    };
    // A source that cannot be found ends the command before any count. Once the source matches, a
    // bad destination adds the count line after its error, and a source that is only passed over
    // gives the count alone.
    for (const Case& c : {
             Case{"", {"Required parameter missing"}},
             Case{"/Y", {"Required parameter missing"}},
             Case{"NOSUCH.TXT SUB", {"File not found"}},
             Case{"NOWHERE\\*.* SUB", {"Path not found"}},
             Case{".HID.TXT SUB", {"0 file(s) copied"}},
             Case{"A.TXT NOWHERE\\A.TXT", {"Path not found", "0 file(s) copied"}},
             Case{"A.TXT Q:\\", {"Path not found", "0 file(s) copied"}},
             Case{"MARKED.TXT SUB", {"0 file(s) copied"}},
         }) {
        EXPECT_EQ(Run(c.Argument), c.Shown) << c.Argument;
    }
    EXPECT_TRUE(fs::is_empty(tree.Path("c/sub")));
}

TEST_F(CopyMoveTest, CarefulModeNamesBothSides) {
    startup::Settings.CarefulMode = true;
    // The confirmation defaults to Yes, unlike the overwrite question, so the refusal has to be
    // typed. The directory destination is shown with *.* added.
    platform.Keyboard.Type("n");
    EXPECT_EQ(
        Run("A.TXT SUB", true),
        (Lines{"Confirm command:  MOVE C:\\A.TXT C:\\SUB\\*.*  (Yes/No) [Yes] No", "User abort"}));
    EXPECT_TRUE(tree.Exists("c/a.txt"));
    EXPECT_TRUE(fs::is_empty(tree.Path("c/sub")));
}

TEST_F(CopyMoveTest, Help) {
    EXPECT_EQ(Run("/?", true),
              (Lines{"", "MOVE source [destination] [/Y]", "",
                     "Moves all files matching source to destination.  Both source and destination",
                     "may include a drive, directory and wildcards.", "",
                     "/Y  Causes MOVE to assume you want to overwrite destination files if they",
                     "    already exist.  If you do not specify this switch, MOVE will ask you",
                     "    whether you wish to overwrite each existing destination file."}));
    // Row 7 is the /Y line: the switch has its own colour, and column 4, the blank before the
    // description, already has the text's.
    EXPECT_EQ(AttributeAt(1, 7), 0x0F);
    EXPECT_EQ(AttributeAt(4, 7), 0x03);
    // /? wins even after a file name, and the text names the command that was called.
    EXPECT_EQ(Run("A.TXT /?"),
              (Lines{"", "COPY source [destination] [/Y]", "",
                     "Copies all files matching source to destination.  Both source and "
                     "destination",
                     "may include a drive, directory and wildcards.", "",
                     "/Y  Causes COPY to assume you want to overwrite destination files if they",
                     "    already exist.  If you do not specify this switch, COPY will ask you",
                     "    whether you wish to overwrite each existing destination file."}));
}

}  // namespace
}  // namespace korax::testing
