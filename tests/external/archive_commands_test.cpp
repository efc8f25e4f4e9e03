// IFL, ZIP and UNZIP on a real tree with real children, whose templates are
// printf and friends rather than archivers: what each command puts into a
// template arrives as separate literal arguments (written to a file of the
// test's, as the caller is shown host paths in DOS form), the captured
// output is read with every line end, paged, and never left behind.
#include "external/archive_commands.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/files/command_fixture.h"
#include "platform/process/posix_child_programs.h"
#include "startup/host_files.h"

namespace korax::external {
namespace {

using Lines = std::vector<std::string>;

class ArchiveCommandTest : public testing::FileCommandTest {
  protected:
    ArchiveCommandTest() {
        platform::Installed().Children = &children;
        setenv("TEMP", temp.Root().c_str(), 1);
        startup::HostConfig = startup::HostConfigRecord{};
        startup::ArchiveTable = {};
        startup::ExitRegistrations = startup::ExitRegistrationsRecord{};
        Slot(0, "ZIP", EachArgument() + " ~AF ~AI", EachArgument() + " ~AF ~AI ~AP",
             EachArgument() + " ~AF");
    }
    ~ArchiveCommandTest() override {
        unsetenv("TEMP");
        startup::ArchiveTable = {};
    }

    static void Slot(int slot, const std::string& extension, const std::string& add,
                     const std::string& extract, const std::string& list) {
        startup::ArchiveTable[slot] = startup::ArchiveRecord{true, extension, add, extract, list};
    }

    // Nothing of a command run is left: no temporary file, no registration.
    void ExpectNothingLeft() const {
        EXPECT_TRUE(std::filesystem::is_empty(temp.Root()));
        EXPECT_FALSE(startup::ExitRegistrations.PendingEraseFile.Set);
        EXPECT_FALSE(startup::ExitRegistrations.PendingCloseFile.Set);
        EXPECT_TRUE(startup::ExitRegistrations.PendingStagingDirectory.empty());
    }

    // What the command showed, the empty line the fixture starts with left out.
    Lines Run(void (*command)(std::string_view), std::string_view argument) {
        platform.Screen.ClearWindow();
        command(argument);
        ExpectNothingLeft();
        return Shown();
    }

    std::string C(const std::string& relative) const { return tree.Path("c/" + relative); }

    // A command that writes each argument it gets on a line of its own,
    // between < and >, into the file Heard reads.
    std::string EachArgument() const { return "printf '<%s>\\n' >>'" + heard.Path("heard") + "'"; }
    // What the commands run since the last call were handed.
    Lines Heard() {
        Lines lines;
        std::ifstream in(heard.Path("heard"));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        std::filesystem::remove(heard.Path("heard"));
        return lines;
    }

    platform::PosixChildPrograms children{platform::ChildConsole{}, nullptr};
    testing::TempTree temp;
    testing::TempTree heard;
};

TEST_F(ArchiveCommandTest, EveryPathAndWordReachesTheArchiverAsOneLiteralArgument) {
    const Lines hostile = {"a;touch P1;.zip", "$(touch P2).zip", "`touch P3`.zip",
                           "q'u\"o; touch P4 |.zip"};
    for (const std::string& name : hostile) {
        tree.File("c/ARC/" + name);
    }
    tree.File("c/ARC/~AI.ZIP");  // a token in a value is never filled again
    tree.File("c/FILES/x&touch P5&.txt");
    tree.File("c/FILES/y|touch P6.txt");
    tree.Directory("c/SUB");

    EXPECT_EQ(Run(IflCommand, "ARC\\*.ZIP"), Lines{});
    Lines listed = Heard();
    Lines expected;
    for (const std::string& name : hostile) {
        expected.push_back("<" + C("ARC/" + name) + ">");
    }
    expected.push_back("<" + C("ARC/~AI.ZIP") + ">");
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);

    Run(ZipCommand, "OUT.ZIP FILES\\*.TXT");
    EXPECT_EQ(Heard(), (Lines{"<" + C("OUT.ZIP") + ">", "<" + C("FILES/x&touch P5&.txt") + ">",
                              "<" + C("FILES/y|touch P6.txt") + ">"}));
    // The destination is a staging directory made inside it.
    Run(UnzipCommand, "ARC\\~AI.ZIP $(TOUCH P7) ;LS `ID` 'Q\" *.* \\SUB\\");
    Lines unzipped = Heard();
    ASSERT_EQ(unzipped.size(), 8u);
    EXPECT_TRUE(unzipped.back().starts_with("<" + C("SUB/.korax-staging-"))) << unzipped.back();
    unzipped.pop_back();
    EXPECT_EQ(unzipped, (Lines{"<" + C("ARC/~AI.ZIP") + ">", "<$(TOUCH>", "<P7)>", "<;LS>",
                               "<`ID`>", "<'Q\">", "<*>"}));
    EXPECT_TRUE(std::filesystem::is_empty(C("SUB")));  // the staging directory is gone
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.Root())) {
        EXPECT_NE(entry.path().filename().string().front(), 'P') << entry.path();
    }
}

TEST_F(ArchiveCommandTest, ATokenIsFilledOnceAndATemplateWithoutTokensRunsAsWritten) {
    tree.File("c/X.ZIP");
    tree.File("c/A.TXT");
    Slot(0, "ZIP", EachArgument() + " ~AI ~AF ~AI", EachArgument() + " fixed words", "");
    Run(ZipCommand, "X.ZIP A.TXT");
    EXPECT_EQ(Heard(), (Lines{"<" + C("A.TXT") + ">", "<" + C("X.ZIP") + ">", "<~AI>"}));
    Run(UnzipCommand, "X.ZIP");
    EXPECT_EQ(Heard(), (Lines{"<fixed>", "<words>"}));
}

TEST_F(ArchiveCommandTest, ArchiverDirIsQuotedInFrontOfTheTemplate) {
    tree.File("c/BIN'S/say", "#!/bin/sh\necho \"said $*\"\n");
    std::filesystem::permissions(C("BIN'S/say"), std::filesystem::perms::owner_all);
    tree.File("c/X.ZIP");
    startup::HostConfig.ArchiverDir = "C:\\BIN'S\\";
    Slot(0, "ZIP", "", "", "say ~AF");
    EXPECT_EQ(Run(IflCommand, "X.ZIP"), Lines{"said C:\\X.ZIP"});  // the host path in DOS form
    startup::HostConfig.ArchiverDir = "Q:\\NONE\\";                // on no drive
    EXPECT_EQ(Run(IflCommand, "X.ZIP"), Lines{"Path not found"});
}

TEST_F(ArchiveCommandTest, TheListingIsReadWithEveryLineEndAndCutAt255) {
    tree.File("c/X.ZIP");
    Slot(0, "ZIP", "", "",
         "printf 'one\\r\\ntwo\\nthree\\rfour\\n'; head -c 300 /dev/zero | tr '\\0' x; "
         "echo; echo error >&2");
    const std::string row(80, 'x');
    EXPECT_EQ(Run(IflCommand, "X.ZIP"),
              (Lines{"one", "two", "three", "four", row, row, row, std::string(15, 'x'), "error"}));
}

TEST_F(ArchiveCommandTest, IflPausesAfter24LinesZipAndUnzipAfter23) {
    tree.File("c/X.ZIP");
    Slot(0, "ZIP", "seq 1 40", "seq 1 40", "seq 1 40");
    struct Case {
        void (*Command)(std::string_view);
        const char* Argument;
        int Lines;
    };
    for (const Case& c : {Case{IflCommand, "X.ZIP", 24}, Case{ZipCommand, "Y.ZIP X.ZIP", 23},
                          Case{UnzipCommand, "X.ZIP", 23}}) {
        platform.Keyboard.Type("n");
        // The window's last rows: the page's last line, then the question.
        const Lines shown = Run(c.Command, c.Argument);
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown.back(), "Press N to stop, any other key to continue . . .") << c.Argument;
        EXPECT_EQ(shown[shown.size() - 2], std::to_string(c.Lines)) << c.Argument;
        EXPECT_EQ(std::find(shown.begin(), shown.end(), std::to_string(c.Lines + 1)), shown.end());
    }
}

TEST_F(ArchiveCommandTest, CarefulModeAsksWithTheFullNamesAndNothingRunsOnNo) {
    tree.File("c/DIR/X.ZIP");
    tree.File("c/DIR/A.TXT");
    tree.Directory("c/OUT");
    Map("DIR");
    startup::Settings.CarefulMode = true;
    Slot(0, "ZIP", "touch RAN", "touch RAN", "touch RAN");
    struct Case {
        void (*Command)(std::string_view);
        const char* Argument;
        const char* Question;
    };
    for (const Case& c : {
             Case{IflCommand, "*.ZIP", "IFL C:\\DIR\\*.ZIP"},
             Case{ZipCommand, "X.ZIP A.TXT", "ZIP C:\\DIR\\X.ZIP A.TXT"},
             Case{UnzipCommand, "X.ZIP A.TXT C:\\OUT", "UNZIP C:\\DIR\\X.ZIP A.TXT TO C:\\OUT\\"},
         }) {
        platform.Keyboard.Type("n");
        EXPECT_EQ(Run(c.Command, c.Argument),
                  (Lines{std::string("Confirm command:  ") + c.Question + "  (Yes/No) [Yes] No",
                         "User abort"}));
    }
    EXPECT_FALSE(tree.Exists("c/DIR/RAN"));
}

TEST_F(ArchiveCommandTest, HelpComesBeforeEverythingElse) {
    EXPECT_EQ(
        Run(IflCommand, "NOFILE /?"),
        (Lines{"", "IFL [drive:][path]filespec", "",
               "Show list of files in archive filespec in directory path on drive drive:.  If",
               "you omit the drive and/or directory, current drive/directory is assumed.  IFL",
               "will operate on most active archive types defined in Palisade."}));
    EXPECT_EQ(
        Run(ZipCommand, "/?"),
        (Lines{"", "ZIP [drive:][path]filespec filelist", "",
               "Adds all files matching filelist to archive filespec in directory path on drive",
               "drive:.  If you omit the drive and/or directory, current drive/directory is",
               "assumed.  ZIP will operate on all active archive types defined in Palisade."}));
    EXPECT_EQ(Run(UnzipCommand, "X.ZIP /?"),
              (Lines{"", "UNZIP [drive:][path]filespec filelist [destination]", "",
                     "Extracts all files matching filelist from archive filespec in directory path",
                     "on drive drive: to destination.  If you omit the drive, directory or",
                     "destination, current drive/directory is assumed.  UNZIP will operate on all",
                     "active archive types defined in Palisade."}));
    EXPECT_EQ(AttributeAt(1, 2), 0x0F);   // the usage line white
    EXPECT_EQ(AttributeAt(1, 4), 0x03);   // the description cyan
    EXPECT_EQ(AttributeAt(29, 4), 0x0F);  // "filelist" white
}

}  // namespace
}  // namespace korax::external
