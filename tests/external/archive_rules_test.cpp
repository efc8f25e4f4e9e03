// The archive commands' decisions before anything runs: the archive type of
// a name, IFL's fixed list commands, how UNZIP reads its argument (on a real
// tree) and the member words it hands on.
#include "external/archive_rules.h"

#include "commands/files/command_fixture.h"
#include "startup/host_files.h"

namespace korax::external {
namespace {

using startup::ArchiveRecord;
using startup::ArchiveTable;

ArchiveRecord Slot(bool active, const std::string& extension) {
    ArchiveRecord record;
    record.Active = active;
    record.Extension = extension;
    record.ExtractCommand = "x ~AF";
    return record;
}

TEST(ArchiveTypeOf, FirstActiveSlotOfTheExtensionElseDisabledElseUndefined) {
    ArchiveTable = {};
    ArchiveTable[0] = Slot(false, "ZIP");
    ArchiveTable[1] = Slot(true, "ARJ");
    ArchiveTable[2] = Slot(false, "LZH");
    ArchiveTable[5] = Slot(true, "ZIP");
    ArchiveTable[7] = Slot(true, "ZIP");
    struct Case {
        const char* Name;
        int Type;
    };
    for (const Case& c : {
             Case{"A.ZIP", 5},  // slot 0 is inactive, slot 5 comes before 7
             Case{"B.ARJ", 1},
             Case{"C.LZH", ArchiveType::Disabled},
             Case{"README", ArchiveType::Disabled},  // the empty slots
             Case{"README.", ArchiveType::Disabled},
             Case{"X.RAR", ArchiveType::Undefined},
             Case{"OLD.ZIP.ARJ", 1},                 // the extension follows the last dot
             Case{"A.zip", ArchiveType::Undefined},  // byte for byte
             Case{"A.ZI", ArchiveType::Undefined},
         }) {
        EXPECT_EQ(ArchiveTypeOf(c.Name), c.Type) << c.Name;
    }

    // With every slot holding an extension, a name without one is unknown.
    for (ArchiveRecord& record : ArchiveTable) {
        if (record.Extension.empty()) {
            record = Slot(false, "TMP");
        }
    }
    EXPECT_EQ(ArchiveTypeOf("README"), ArchiveType::Undefined);
    EXPECT_EQ(ArchiveTypeOf("A.TMP"), ArchiveType::Disabled);
    ArchiveTable = {};
}

TEST(FixedListCommand, ChosenByTheArchiverTheExtractCommandNames) {
    struct Case {
        const char* ExtractCommand;
        const char* ListCommand;
    };
    for (const Case& c : {
             Case{"PKUNZIP -O ~AF ~AP", "unzip -v ~AF"},
             Case{"unzip -o -C ~AF ~AI -d ~AP", "unzip -v ~AF"},
             Case{"C:\\UTIL\\Arj.exe x -y ~AF ~AI", "arj l ~AF"},
             Case{"lha xfw=~AP ~AF ~AI", "lha l ~AF"},
             Case{"PKXARC ~AF", ""},
             Case{"7z x ~AF", ""},
             Case{"", ""},
         }) {
        EXPECT_EQ(FixedListCommand(c.ExtractCommand), c.ListCommand) << c.ExtractCommand;
    }
}

// The tree: C:\DIR (the current directory) with the file A.TXT and the
// directory SUB; C:\OUT; drive D empty.
class ReadUnzipArgumentTest : public testing::FileCommandTest {
  protected:
    ReadUnzipArgumentTest() {
        tree.File("c/DIR/A.TXT");
        tree.Directory("c/DIR/SUB");
        tree.Directory("c/OUT");
    }
};

TEST_F(ReadUnzipArgumentTest, EveryWayOfNamingTheMembersAndTheDestination) {
    struct Case {
        const char* Start;  // the current directory below C:\ ("" the root)
        const char* Argument;
        const char* Archive;
        const char* FileList;
        const char* Destination;
    };
    for (const Case& c : {
             // No file list: everything, here.
             Case{"DIR", "X.ZIP", "X.ZIP", "*.*", "C:\\DIR\\"},
             Case{"", "X.ZIP", "X.ZIP", "*.*", "C:\\"},
             // A lone directory: everything, into it.
             Case{"DIR", "X.ZIP C:\\OUT", "X.ZIP", "*.*", "C:\\OUT\\"},
             Case{"DIR", "X.ZIP SUB", "X.ZIP", "*.*", "C:\\DIR\\SUB\\"},
             Case{"DIR", "X.ZIP ..", "X.ZIP", "*.*", "C:\\"},
             // One word that is no directory is a member, even when a file
             // of that name is here.
             Case{"DIR", "X.ZIP A.TXT", "X.ZIP", "A.TXT", "C:\\DIR\\"},
             Case{"DIR", "X.ZIP NOWHERE", "X.ZIP", "NOWHERE", "C:\\DIR\\"},
             // The last of several words: a destination that reads as a
             // directory (*.*, a trailing backslash, a drive, ".", "..")...
             Case{"DIR", "X.ZIP A.TXT D:\\", "X.ZIP", "A.TXT", "D:\\"},
             Case{"DIR", "X.ZIP A.TXT D:", "X.ZIP", "A.TXT", "D:\\"},
             Case{"DIR", "X.ZIP A.TXT *.*", "X.ZIP", "A.TXT", "C:\\DIR\\"},
             Case{"DIR", "X.ZIP A.TXT \\OUT\\", "X.ZIP", "A.TXT", "C:\\OUT\\"},
             Case{"DIR", "X.ZIP A.TXT NEW\\", "X.ZIP", "A.TXT", "C:\\DIR\\NEW\\"},
             Case{"DIR", "X.ZIP A.TXT .", "X.ZIP", "A.TXT", "C:\\DIR\\"},
             Case{"DIR", "X.ZIP A.TXT ..", "X.ZIP", "A.TXT", "C:\\"},
             // ... or an existing directory ...
             Case{"DIR", "X.ZIP A.TXT C:\\OUT", "X.ZIP", "A.TXT", "C:\\OUT\\"},
             Case{"DIR", "X.ZIP *.TXT B.TXT SUB", "X.ZIP", "*.TXT B.TXT", "C:\\DIR\\SUB\\"},
             Case{"DIR", "\\ARC\\X.ZIP A.TXT C:/OUT", "\\ARC\\X.ZIP", "A.TXT", "C:\\OUT\\"},
             // ... else one more member, and the destination is here.
             Case{"DIR", "X.ZIP A.TXT B.TXT", "X.ZIP", "A.TXT B.TXT", "C:\\DIR\\"},
             Case{"DIR", "X.ZIP A.TXT D:\\NONE", "X.ZIP", "A.TXT D:\\NONE", "C:\\DIR\\"},
             Case{"", "X.ZIP A.TXT B.TXT", "X.ZIP", "A.TXT B.TXT", "C:\\"},
         }) {
        Map(c.Start);
        const UnzipRequest request = ReadUnzipArgument(c.Argument);
        SCOPED_TRACE(std::string(c.Argument) + " in \\" + c.Start);
        EXPECT_EQ(request.ArchiveArg, c.Archive);
        EXPECT_EQ(request.FileList, c.FileList);
        EXPECT_EQ(std::string(1, request.DestDrive) + ":" + request.DestDir, c.Destination);
    }
}

TEST(MemberWords, EveryMemberStarForDotStarAndNoOptions) {
    using Words = std::vector<std::string>;
    struct Case {
        const char* FileList;
        std::optional<Words> Expected;
    };
    for (const Case& c : {
             Case{"*.*", Words{"*"}},
             Case{"A.TXT B.TXT", Words{"A.TXT", "B.TXT"}},
             Case{"README  *.*", Words{"README", "*"}},
             Case{"*.TXT A?.DOC", Words{"*.TXT", "A?.DOC"}},
             Case{"A-B.TXT", Words{"A-B.TXT"}},
             Case{"$(RM) ;LS `ID`", Words{"$(RM)", ";LS", "`ID`"}},
             Case{"-D", std::nullopt},
             Case{"A.TXT -X /ELSEWHERE", std::nullopt},
             Case{"--", std::nullopt},
         }) {
        EXPECT_EQ(MemberWords(c.FileList), c.Expected) << c.FileList;
    }
}

}  // namespace
}  // namespace korax::external
