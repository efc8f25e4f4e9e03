// IFL, ZIP and UNZIP on a real tree with real children, whose templates are
// printf and friends rather than archivers: what each command puts into a
// template arrives as separate literal arguments, the captured output is
// read with every line end, paged, and never left behind.
#include "external/archive_commands.h"

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/files/command_fixture.h"
#include "platform/process/posix_child_programs.h"
#include "startup/host_files.h"

namespace korax::external {
namespace {

using Lines = std::vector<std::string>;

// Each argument it gets on a line of its own, between < and >.
constexpr const char* EachArgument = "printf '<%s>\\n'";

class ArchiveCommandTest : public testing::FileCommandTest {
  protected:
    ArchiveCommandTest() {
        platform::Installed().Children = &children;
        setenv("TEMP", temp.Root().c_str(), 1);
        startup::HostConfig = startup::HostConfigRecord{};
        startup::ArchiveTable = {};
        startup::ExitRegistrations = startup::ExitRegistrationsRecord{};
        Slot(0, "ZIP", std::string(EachArgument) + " ~AF ~AI",
             std::string(EachArgument) + " ~AF ~AI ~AP", std::string(EachArgument) + " ~AF");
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
    }

    // What the command showed, the empty line the fixture starts with left out.
    Lines Run(void (*command)(std::string_view), std::string_view argument) {
        platform.Screen.ClearWindow();
        command(argument);
        ExpectNothingLeft();
        return Shown();
    }

    std::string C(const std::string& relative) const { return tree.Path("c/" + relative); }

    platform::PosixChildPrograms children{platform::ChildConsole{}, nullptr};
    testing::TempTree temp;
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

    Lines listed = Run(IflCommand, "ARC\\*.ZIP");
    Lines expected;
    for (const std::string& name : hostile) {
        expected.push_back("<" + C("ARC/" + name) + ">");
    }
    expected.push_back("<" + C("ARC/~AI.ZIP") + ">");
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);

    EXPECT_EQ(Run(ZipCommand, "OUT.ZIP FILES\\*.TXT"),
              (Lines{"<" + C("OUT.ZIP") + ">", "<" + C("FILES/x&touch P5&.txt") + ">",
                     "<" + C("FILES/y|touch P6.txt") + ">"}));
    EXPECT_EQ(Run(UnzipCommand, "ARC\\~AI.ZIP $(TOUCH P7) ;LS `ID` 'Q\" *.* \\SUB\\"),
              (Lines{"<" + C("ARC/~AI.ZIP") + ">", "<$(TOUCH>", "<P7)>", "<;LS>", "<`ID`>",
                     "<'Q\">", "<*>", "<" + C("SUB") + ">"}));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.Root())) {
        EXPECT_NE(entry.path().filename().string().front(), 'P') << entry.path();
    }
}

TEST_F(ArchiveCommandTest, ATokenIsFilledOnceAndATemplateWithoutTokensRunsAsWritten) {
    tree.File("c/X.ZIP");
    tree.File("c/A.TXT");
    Slot(0, "ZIP", "printf '<%s>\\n' ~AI ~AF ~AI", "printf '<%s>\\n' fixed words", "");
    EXPECT_EQ(Run(ZipCommand, "X.ZIP A.TXT"),
              (Lines{"<" + C("A.TXT") + ">", "<" + C("X.ZIP") + ">", "<~AI>"}));
    EXPECT_EQ(Run(UnzipCommand, "X.ZIP"), (Lines{"<fixed>", "<words>"}));
}

TEST_F(ArchiveCommandTest, ArchiverDirIsQuotedInFrontOfTheTemplate) {
    tree.File("c/BIN'S/say", "#!/bin/sh\necho \"said $*\"\n");
    std::filesystem::permissions(C("BIN'S/say"), std::filesystem::perms::owner_all);
    tree.File("c/X.ZIP");
    startup::HostConfig.ArchiverDir = "C:\\BIN'S\\";
    Slot(0, "ZIP", "", "", "say ~AF");
    EXPECT_EQ(Run(IflCommand, "X.ZIP"), Lines{"said " + C("X.ZIP")});
    startup::HostConfig.ArchiverDir = "Q:\\NONE\\";  // on no drive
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
