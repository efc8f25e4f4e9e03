// The DOS services over real temporary directories: drives, the search,
// names, attributes, files and directories, and their DOS result codes.
#include "platform/dos/posix_dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/dos/dos_fixture.h"
#include "platform/dos/host_file_system.h"
#include "support/ordinary_user.h"

namespace korax::testing {
namespace {

using platform::DosError::AccessDenied;
using platform::DosError::CurrentDirectory;
using platform::DosError::FileNotFound;
using platform::DosError::NoMoreFiles;
using platform::DosError::PathNotFound;
namespace Attr = platform::FileAttribute;

// Takes its list by value and so sorts a copy. It is for checks where the order does not matter; a
// test of the order compares the listing directly.
std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Ten host names in lower case, picked so that each pattern below has near misses: with and
// without an extension, and with none, one or two characters after the first.
class WildcardSearchTest : public DosTest {
  protected:
    void SetUp() override {
        for (const char* name : {"readme.txt", "readme", "ab.txt", "a.txt", "abc.txt", "axb.txt",
                                 "a1b.txt", "abb", "ab", "b.txt"}) {
            tree.File(name);
        }
        Start();
    }
};

TEST_F(WildcardSearchTest, MatchesNamesWithAndWithoutExtensions) {
    struct Case {
        const char* Pattern;
        std::vector<std::string> Names;
    };
    const std::vector<std::string> all = {"A.TXT",   "A1B.TXT", "AB",    "AB.TXT", "ABB",
                                          "ABC.TXT", "AXB.TXT", "B.TXT", "README", "README.TXT"};
    // "*." asks for an empty extension. In the base name all that follows a "*" is ignored, so
    // A*B.TXT finds A.TXT as well. A "?" also matches the end of the name, so A?.TXT finds A.TXT.
    // A trailing "*" with no dot covers extensions too, which is why A* finds AB.TXT, while A*B is
    // held to names without one.
    for (const Case& c :
         {Case{"*.*", all}, Case{"*", all}, Case{"*.", {"AB", "ABB", "README"}},
          Case{"A*B.TXT", {"A.TXT", "A1B.TXT", "AB.TXT", "ABC.TXT", "AXB.TXT"}},
          Case{"A?.TXT", {"A.TXT", "AB.TXT"}},
          Case{"A*", {"A.TXT", "A1B.TXT", "AB", "AB.TXT", "ABB", "ABC.TXT", "AXB.TXT"}},
          Case{"A*B", {"AB", "ABB"}}, Case{"README.*", {"README", "README.TXT"}},
          Case{"readme.txt", {"README.TXT"}}}) {
        EXPECT_EQ(Sorted(Names(std::string("C:\\") + c.Pattern)), Sorted(c.Names)) << c.Pattern;
    }
}

TEST_F(WildcardSearchTest, DeliversInHostNameOrderAndAnswersNoMatchWith18) {
    // The order is that of the host names, not of creation: in a.txt, a1b.txt, ab.txt the dot
    // sorts before the digit and the digit before the letter.
    EXPECT_EQ(Names("*.TXT"), (std::vector<std::string>{"A.TXT", "A1B.TXT", "AB.TXT", "ABC.TXT",
                                                        "AXB.TXT", "B.TXT", "README.TXT"}));
    platform::SearchRecord record;
    // An existing directory without a match answers NoMoreFiles; a directory that cannot be
    // reached answers PathNotFound, so a caller can tell the two apart.
    EXPECT_EQ(dos->FindFirst("*.XYZ", 63, record), NoMoreFiles);
    EXPECT_EQ(dos->FindFirst("\\NOSUCH\\*.*", 63, record), PathNotFound);
    EXPECT_EQ(dos->FindFirst("A*\\*.*", 63, record), PathNotFound);  // wildcards in a directory
}

TEST_F(DosTest, LongNamesGetStableAliasesThatOpenTheirFiles) {
    tree.File("longfilename.txt", "first");
    tree.File("longfilename2.txt", "second");
    tree.File("Another Long Name.doc", "third");
    Start();
    // An alias is the first six characters, a tilde and a number given in host-name order. The dot
    // of longfilename.txt sorts before the 2 of longfilename2.txt, so the former is number 1.
    const std::vector<std::string> expected = {"ANOTHE~1.DOC", "LONGFI~1.TXT", "LONGFI~2.TXT"};
    EXPECT_EQ(Names("*.*"), expected);
    // Listed twice on purpose: with nothing changed, the numbers must come out the same.
    EXPECT_EQ(Names("*.*"), expected);
    EXPECT_EQ(ReadAll("LONGFI~2.TXT"), "second");
    EXPECT_EQ(ReadAll("ANOTHE~1.DOC"), "third");
    // The sysop's host name works too.
    EXPECT_EQ(ReadAll("LONGFILENAME.TXT"), "first");
    // A search by the long host name finds the file but delivers its alias, the name a DOS program
    // can hold.
    EXPECT_EQ(Names("LONGFILENAME2.TXT"), std::vector<std::string>{"LONGFI~2.TXT"});
}

TEST_F(DosTest, CaseCollisionsShowBothFiles) {
    tree.File("README.TXT", "upper");
    tree.File("readme.txt", "lower");
    Start();
    // The host tells the two files apart by case and DOS cannot. README.TXT sorts first and keeps
    // its name; the other gets a number.
    EXPECT_EQ(Names("*.*"), (std::vector<std::string>{"README.TXT", "README~1.TXT"}));
    EXPECT_EQ(ReadAll("README.TXT"), "upper");
    // The name a listing shows wins over an exact match with a host name, so this opens the file
    // shown as README.TXT.
    EXPECT_EQ(ReadAll("readme.txt"), "upper");
    EXPECT_EQ(ReadAll("README~1.TXT"), "lower");
}

TEST_F(DosTest, AttributesFollowTheHostAndTheSearchAttributeRules) {
    tree.File("plain.txt", "12345");
    tree.File(".profile");
    tree.Directory("sub");
    tree.File("locked.txt");
    tree.ReadOnly("locked.txt");
    // A pipe is neither file nor directory to DOS and is listed as a System entry.
    mkfifo(tree.Path("pipe").c_str(), 0600);
    tree.Link("dangling", "nowhere");
    Start("", true, "Files One");
    const Found label{"FILES ONE", Attr::VolumeLabel};
    // The leading dot makes the file hidden. It is dropped from the alias, and the name is
    // numbered because it differs from the host's.
    const Found profile{"PROFIL~1", Attr::Hidden | Attr::Archive};
    const Found dangling{"DANGLING", Attr::System};
    const Found locked{"LOCKED.TXT", Attr::ReadOnly | Attr::Archive};
    const Found pipe{"PIPE", Attr::System};
    const Found plain{"PLAIN.TXT", Attr::Archive};
    const Found sub{"SUB", Attr::Directory};
    struct Case {
        std::uint16_t Attributes;
        std::vector<Found> Entries;
    };
    // Hidden, System and Directory entries come only when their bit is asked for, and then in
    // addition to the plain files. ReadOnly and Archive do not filter, so LOCKED.TXT comes even
    // with 0. VolumeLabel alone delivers just the label, while 63 delivers all entries with the
    // label first.
    for (const Case& c :
         {Case{0, {locked, plain}}, Case{Attr::Hidden, {profile, locked, plain}},
          Case{Attr::System, {dangling, locked, pipe, plain}},
          Case{Attr::Directory, {locked, plain, sub}}, Case{Attr::VolumeLabel, {label}},
          Case{63, {label, profile, dangling, locked, pipe, plain, sub}}}) {
        EXPECT_EQ(Search("C:\\*.*", c.Attributes), c.Entries) << c.Attributes;
    }
    platform::SearchRecord record;
    ASSERT_EQ(dos->FindFirst("PLAIN.TXT", 0, record), 0);
    EXPECT_EQ(record.Size, 5u);
    std::uint8_t attributes = 0;
    // The root has no entry in a parent directory to take attributes from, yet must answer as a
    // directory.
    EXPECT_EQ(dos->GetAttributes("C:\\", attributes), 0);
    EXPECT_EQ(attributes, Attr::Directory);
    EXPECT_EQ(dos->GetAttributes(".PROFILE", attributes), 0);
    EXPECT_EQ(attributes, Attr::Hidden | Attr::Archive);
    EXPECT_EQ(dos->GetAttributes("MISSING", attributes), FileNotFound);
    // The same missing name gives another code when its directory is missing too: 2 stands for the
    // file, 3 for the path.
    EXPECT_EQ(dos->GetAttributes("\\NODIR\\MISSING", attributes), PathNotFound);
}

TEST_F(DosTest, TheLabelIsOnlyInTheRootAndOnlyWhenSet) {
    tree.Directory("sub");
    Start();
    platform::SearchRecord record;
    EXPECT_EQ(dos->FindFirst("C:\\*.*", Attr::VolumeLabel, record), NoMoreFiles);
    // Starting again replaces the DOS services over the same tree, now with a label.
    Start("", true, "x\x1b[2Jlong label text");
    ASSERT_EQ(dos->FindFirst("C:\\*.*", Attr::VolumeLabel, record), 0);
    EXPECT_EQ(record.Name, "X_[2JLONG L");  // upper case, 11 characters, no escape
    EXPECT_EQ(dos->FindFirst("C:\\SUB\\*.*", Attr::VolumeLabel, record), NoMoreFiles);
}

TEST_F(DosTest, DosAttribOverridesHiddenSystemAndArchive) {
    tree.File("shown.txt");
    tree.File("hidden.txt");
    tree.File(".visible");
    tree.File("system.bin");
    // Answers whether the attribute was stored, so that the first use can find out if the file
    // system supports it.
    const auto set = [&](const char* name, const std::string& value) {
        return setxattr(tree.Path(name).c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) ==
               0;
    };
    // Some file systems have no user extended attributes. Skipping keeps that from looking like a
    // failure of the attribute code.
    if (!set("hidden.txt", "0x22")) {
        GTEST_SKIP() << "no user extended attributes on this file system";
    }
    set(".visible", "0x20");
    // The binary form: empty text, version 4, version again, valid fields, attributes.
    const std::string binary("\0\x04\x00\x04\x00\x00\x00\x01\x00\x00\x00\x04\x00\x00\x00", 15);
    set("system.bin", binary);
    Start();
    // The stored value replaces what the host name and kind suggest and is not added to it:
    // SYSTEM.BIN loses Archive because its value has only the System bit.
    EXPECT_EQ(Search("*.*", 63), (std::vector<Found>{{"VISIBL~1", Attr::Archive},
                                                     {"HIDDEN.TXT", Attr::Hidden | Attr::Archive},
                                                     {"SHOWN.TXT", Attr::Archive},
                                                     {"SYSTEM.BIN", Attr::System}}));
}

TEST(ParseDosAttrib, ReadsTheTextAndBinaryForms) {
    using platform::ParseDosAttrib;
    EXPECT_EQ(ParseDosAttrib("0x22"), 0x22);
    // Four characters with the zero at the end included: a terminator stored along with the text
    // must not spoil the number.
    EXPECT_EQ(ParseDosAttrib(std::string("0x2\0", 4)), 0x02);
    EXPECT_EQ(ParseDosAttrib(
                  std::string("\0\x03\x00\x03\x00\x00\x00\x01\x00\x00\x00\x06\x00\x00\x00", 15)),
              0x06);
    EXPECT_EQ(ParseDosAttrib(
                  std::string("\0\x05\x00\x05\x00\x00\x00\x00\x00\x00\x00\x06\x00\x00\x00", 15)),
              std::nullopt);  // attributes not marked valid
    // A prefix without digits, no value at all and a binary form cut short all count as no
    // attributes, which is different from attributes of zero.
    EXPECT_EQ(ParseDosAttrib("0x"), std::nullopt);
    EXPECT_EQ(ParseDosAttrib(""), std::nullopt);
    EXPECT_EQ(ParseDosAttrib(std::string("\0\x04", 2)), std::nullopt);
}

TEST_F(DosTest, DotAndDotDotComeFirstInSubdirectoriesOnly) {
    tree.File("sub/inner.txt");
    Start();
    EXPECT_EQ(Names("C:\\SUB\\*.*"), (std::vector<std::string>{".", "..", "INNER.TXT"}));
    EXPECT_EQ(Names("C:\\*.*"), std::vector<std::string>{"SUB"});
    // As the last part of a search, ".." is a name to match, so the answer is the entry itself and
    // not a listing of the parent.
    EXPECT_EQ(Names("C:\\SUB\\.."), std::vector<std::string>{".."});
    // "*." wants names without an extension; both dot entries qualify and INNER.TXT does not.
    EXPECT_EQ(Names("C:\\SUB\\*.", Attr::Directory), (std::vector<std::string>{".", ".."}));
}

TEST_F(DosTest, DotDotAtTheRootStaysAtTheRoot) {
    tree.File("sub/inner.txt");
    tree.File("top.txt");
    Start();
    EXPECT_EQ(dos->ChangeDirectory("\\.."), 0);
    EXPECT_EQ(dos->CurrentDirectoryOf(0), "C:\\");
    // SUB is entered, the first ".." returns to the root, the next two stay there, and SUB is
    // entered again.
    EXPECT_EQ(dos->ChangeDirectory("\\SUB\\..\\..\\..\\SUB"), 0);
    EXPECT_EQ(dos->CurrentDirectoryOf(0), "C:\\SUB");
    EXPECT_EQ(Names("..\\..\\..\\*.*"), (std::vector<std::string>{"SUB", "TOP.TXT"}));
    // Forward slashes separate directories just as backslashes do.
    EXPECT_EQ(Names("C:/SUB/../../*.TXT"), std::vector<std::string>{"TOP.TXT"});
}

TEST_F(DosTest, ARenameDuringASearchDoesNotBringAFileBack) {
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        tree.File(name);
    }
    Start();
    std::vector<std::string> seen;
    platform::SearchRecord record;
    // The loop body changes the directory between two calls on one record, as a DOS program does
    // when it renames what it finds.
    for (platform::DosResult result = dos->FindFirst("*.TXT", 63, record); result == 0;
         result = dos->FindNext(record)) {
        seen.push_back(record.Name);
        if (record.Name == "A.TXT") {
            // Renamed ahead of the search under a name it would still match,
            // and a later entry renamed away: neither comes (again).
            ASSERT_EQ(dos->RenameFile("A.TXT", "Z.TXT"), 0);
            ASSERT_EQ(dos->RenameFile("C.TXT", "Y.TXT"), 0);
        }
        if (record.Name == "B.TXT") {
            // Another program moves a delivered file over a later name.
            ASSERT_EQ(rename(tree.Path("Z.TXT").c_str(), tree.Path("d.txt").c_str()), 0);
        }
    }
    // C.TXT is gone under that name, Z.TXT and Y.TXT were not there at the start, and D.TXT now
    // holds a file already delivered, so nothing follows B.TXT.
    EXPECT_EQ(seen, (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

// What a command does to the entries a search delivers (DEL, REN, COPY)
// lands on exactly those files, although each change renumbers the
// aliases of the directory.
TEST_F(DosTest, NamesASearchDeliveredKeepNamingTheirFiles) {
    for (const char* name : {"longname-a.txt", "longname-b.txt", "longname-c.txt"}) {
        tree.File(name, name);
    }
    tree.File("longname-d.txt", "longname-d.txt");
    Start();
    platform::SearchRecord record;
    std::vector<std::string> deleted;
    // The pattern matches the aliases, not the host names, so the deletions depend on the numbers
    // alone.
    for (platform::DosResult result = dos->FindFirst("LONGNA~?.TXT", 63, record); result == 0;
         result = dos->FindNext(record)) {
        if (record.Name == "LONGNA~4.TXT") {
            break;
        }
        // With fresh numbers after the first deletion, longname-c.txt would be number 2, and the
        // second round would delete it in place of longname-b.txt. The names must keep the meaning
        // they had when the search delivered them.
        ASSERT_EQ(dos->DeleteFile(record.Name), 0) << record.Name;
        deleted.push_back(record.Name);
    }
    EXPECT_EQ(deleted, (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT"}));
    EXPECT_FALSE(tree.Exists("longname-a.txt"));
    EXPECT_FALSE(tree.Exists("longname-b.txt"));
    EXPECT_FALSE(tree.Exists("longname-c.txt"));
    EXPECT_EQ(tree.Read("longname-d.txt"), "longname-d.txt");
    // A new search numbers what is there now.
    EXPECT_EQ(Names("*.*"), std::vector<std::string>{"LONGNA~1.TXT"});
    EXPECT_EQ(ReadAll("LONGNA~1.TXT"), "longname-d.txt");
}

TEST_F(DosTest, ANameWhoseFileIsGoneIsNotFoundRatherThanAnother) {
    tree.File("longname-a.txt", "a");
    tree.File("longname-b.txt", "b");
    Start();
    EXPECT_EQ(Names("*.*"), (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT"}));
    unlink(tree.Path("longname-a.txt").c_str());  // another program removes the first
    platform::FileHandle handle = -1;
    // Numbered afresh, longname-b.txt would now be LONGNA~1.TXT and would be opened or deleted in
    // place of the missing file. A name already shown must fail instead.
    EXPECT_EQ(dos->OpenFile("LONGNA~1.TXT", platform::OpenMode::Read, handle), FileNotFound);
    EXPECT_EQ(dos->DeleteFile("LONGNA~1.TXT"), FileNotFound);
    EXPECT_EQ(ReadAll("LONGNA~2.TXT"), "b");
}

TEST_F(DosTest, TheCurrentDirectoryStaysTheDirectoryEnteredWhenAliasesMove) {
    tree.File("uploads-new/mine.txt", "mine");
    Start();
    ASSERT_EQ(dos->ChangeDirectory("\\UPLOAD~1"), 0);
    EXPECT_EQ(dos->CurrentDirectoryOf(0), "C:\\UPLOAD~1");
    // The sysop adds a directory that sorts first: it now shows as UPLOAD~1.
    tree.File("uploads-archive/theirs.txt", "theirs");
    // "uploads-archive" sorts before "uploads-new", so the name used to enter the current
    // directory now belongs to the other one.
    EXPECT_EQ(Names("\\*.*"), (std::vector<std::string>{"UPLOAD~1", "UPLOAD~2"}));
    EXPECT_EQ(Names("*.TXT"), std::vector<std::string>{"MINE.TXT"});
    // A relative name goes to the directory that was entered. Resolving the text C:\UPLOAD~1 again
    // would lead into the sysop's new directory.
    EXPECT_EQ(dos->DeleteFile("MINE.TXT"), 0);
    EXPECT_FALSE(tree.Exists("uploads-new/mine.txt"));
    EXPECT_EQ(tree.Read("uploads-archive/theirs.txt"), "theirs");
    // Removed altogether, it is not found rather than replaced by another.
    ASSERT_EQ(rmdir(tree.Path("uploads-new").c_str()), 0);
    platform::SearchRecord record;
    EXPECT_EQ(dos->FindFirst("*.*", 63, record), PathNotFound);
    // Even with its current directory gone, the drive can still be used from the root.
    EXPECT_EQ(dos->ChangeDirectory("\\"), 0);
}

// A big directory of long names and case collisions: each entry comes once,
// in host-name order, under the name the directory's view gives it.
TEST_F(DosTest, ABigDirectoryIsListedWholeUnderItsView) {
    std::vector<std::string> hostNames;
    // Each of the 3000 long names shares its start with the others, and each hundredth round adds
    // a pair that differs only in case: 3060 entries in all.
    for (int i = 0; i < 3000; ++i) {
        const std::string number = std::to_string(100000 + i);
        hostNames.push_back("upload number " + number + " of the files area.zip");
        if (i % 100 == 0) {
            hostNames.push_back("F" + number + ".ZIP");
            hostNames.push_back("f" + number + ".zip");
        }
    }
    for (const std::string& name : hostNames) {
        tree.File(name);
    }
    Start();
    // DirectoryView gets its names in the order HostNameBefore defines, the order the search is
    // expected to deliver as well.
    std::sort(hostNames.begin(), hostNames.end(), [](const std::string& a, const std::string& b) {
        return platform::HostNameBefore(a, b);
    });
    const std::vector<std::string> expected = platform::DirectoryView(hostNames);
    EXPECT_EQ(Names("*.*"), expected);
    // The pattern allows seven characters before the dot. Of the pair, only the entry that kept
    // its name fits; the alias of the other is eight long.
    EXPECT_EQ(Names("F1000??.ZIP"), std::vector<std::string>{"F100000.ZIP"});
}

// Two names for one file are two entries. A search that leaves out files it has already delivered
// under another name must not drop the second of these.
TEST_F(DosTest, HardLinksAreBothShown) {
    tree.File("one.txt", "x");
    ASSERT_EQ(link(tree.Path("one.txt").c_str(), tree.Path("two.txt").c_str()), 0);
    Start();
    EXPECT_EQ(Names("*.*"), (std::vector<std::string>{"ONE.TXT", "TWO.TXT"}));
}

TEST_F(DosTest, ADirectoryThatVanishesMidSearchEndsTheSearch) {
    tree.File("sub/a.txt");
    tree.File("sub/b.txt");
    Start();
    platform::SearchRecord record;
    ASSERT_EQ(dos->FindFirst("\\SUB\\*.TXT", 63, record), 0);
    EXPECT_EQ(record.Name, "A.TXT");
    unlink(tree.Path("sub/b.txt").c_str());
    unlink(tree.Path("sub/a.txt").c_str());
    rmdir(tree.Path("sub").c_str());
    // Asked twice, because a search that has ended must stay ended and not fail with another code.
    EXPECT_EQ(dos->FindNext(record), NoMoreFiles);
    EXPECT_EQ(dos->FindNext(record), NoMoreFiles);
}

TEST_F(DosTest, ReadOnlyFilesAreNeitherWrittenReplacedNorDeleted) {
    tree.File("locked.txt", "keep");
    tree.ReadOnly("locked.txt");
    Start();
    platform::FileHandle handle = -1;
    EXPECT_EQ(dos->OpenFile("LOCKED.TXT", platform::OpenMode::Write, handle), AccessDenied);
    EXPECT_EQ(dos->OpenFile("LOCKED.TXT", platform::OpenMode::ReadWrite, handle), AccessDenied);
    // Creating over an existing file would empty it, so the read-only mark must hold here just as
    // it does for writing and deleting.
    EXPECT_EQ(dos->CreateFile("LOCKED.TXT", handle), AccessDenied);
    EXPECT_EQ(dos->DeleteFile("LOCKED.TXT"), AccessDenied);
    EXPECT_EQ(ReadAll("LOCKED.TXT"), "keep");
    // A rename leaves the content alone and is allowed for a read-only file.
    EXPECT_EQ(dos->RenameFile("LOCKED.TXT", "MOVED.TXT"), 0);
    EXPECT_EQ(tree.Read("MOVED.TXT"), "keep");
}

TEST_F(DosTest, FilesAreCreatedWrittenReadAndDeleted) {
    tree.Directory("sub");
    tree.File("old.txt", "old content");
    Start();
    platform::FileHandle handle = -1;
    ASSERT_EQ(dos->CreateFile("SUB\\NEW.TXT", handle), 0);
    const std::string text = "hello";
    std::size_t count = 0;
    EXPECT_EQ(
        dos->WriteFile(handle,
                       std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                       count),
        0);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(dos->CloseFile(handle), 0);
    // The first close gives the handle up, so a second one must not reach a file that is no longer
    // the caller's.
    EXPECT_EQ(dos->CloseFile(handle), platform::DosError::InvalidHandle);
    EXPECT_EQ(tree.Read("sub/NEW.TXT"), "hello");      // new names as given
    ASSERT_EQ(dos->CreateFile("OLD.TXT", handle), 0);  // an existing file is replaced
    dos->CloseFile(handle);
    EXPECT_EQ(tree.Read("old.txt"), "");
    // The plus sign is not allowed in an 8.3 name; the answer is the same as for a missing
    // directory.
    EXPECT_EQ(dos->CreateFile("A+B.TXT", handle), PathNotFound);
    EXPECT_EQ(dos->CreateFile("NOSUCH\\A.TXT", handle), PathNotFound);
    EXPECT_EQ(dos->CreateFile("SUB", handle), AccessDenied);
    EXPECT_EQ(dos->OpenFile("MISSING.TXT", platform::OpenMode::Read, handle), FileNotFound);
    EXPECT_EQ(dos->OpenFile("NOSUCH\\A.TXT", platform::OpenMode::Read, handle), PathNotFound);
    // The name exists but is a directory, hence AccessDenied and not FileNotFound. Creating over
    // it and deleting it as a file answer the same.
    EXPECT_EQ(dos->OpenFile("SUB", platform::OpenMode::Read, handle), AccessDenied);
    EXPECT_EQ(dos->DeleteFile("SUB\\NEW.TXT"), 0);
    EXPECT_FALSE(tree.Exists("sub/new.txt"));
    EXPECT_EQ(dos->DeleteFile("SUB\\NEW.TXT"), FileNotFound);
    EXPECT_EQ(dos->DeleteFile("SUB"), AccessDenied);
    std::uint8_t buffer[4];
    // A handle number that was not handed out must be refused before anything is read.
    EXPECT_EQ(dos->ReadFile(12345, buffer, count), platform::DosError::InvalidHandle);
}

TEST_F(DosTest, TheCopySourceHeldExclusivelyCannotBeReopenedOrEmptied) {
    tree.File("a.txt", "precious");
    Start();
    platform::FileHandle source = -1;
    platform::FileHandle other = -1;
    ASSERT_EQ(dos->OpenFile("A.TXT", platform::OpenMode::ReadExclusive, source), 0);
    // Copying a file onto itself would empty the source here before a byte of it was read; the
    // exclusive open is what prevents that.
    EXPECT_EQ(dos->CreateFile("A.TXT", other), AccessDenied);
    // Another spelling of the name is still the same file, so the hold applies.
    EXPECT_EQ(dos->OpenFile("a.txt", platform::OpenMode::Read, other), AccessDenied);
    EXPECT_EQ(dos->DeleteFile("A.TXT"), AccessDenied);
    EXPECT_EQ(tree.Read("a.txt"), "precious");
    dos->CloseFile(source);
    // The hold ends with the close.
    EXPECT_EQ(dos->OpenFile("A.TXT", platform::OpenMode::Read, other), 0);
    dos->CloseFile(other);
}

TEST_F(DosTest, DevicesAndPipesAreNotOpened) {
    mkfifo(tree.Path("pipe").c_str(), 0600);
    Start();
    platform::FileHandle handle = -1;
    // Opening a pipe to read normally waits for a writer, and none comes here, so the refusal must
    // not wait or the test would hang.
    EXPECT_EQ(dos->OpenFile("PIPE", platform::OpenMode::Read, handle), AccessDenied);
    EXPECT_EQ(dos->CreateFile("PIPE", handle), AccessDenied);
}

TEST_F(DosTest, RenameNeverReplacesAnExistingName) {
    tree.File("a.txt", "a");
    tree.File("b.txt", "b");
    tree.Directory("sub");
    Start();
    EXPECT_EQ(dos->RenameFile("A.TXT", "B.TXT"), AccessDenied);
    // In DOS terms the file would be renamed to itself. The name is taken, so the answer is the
    // same as for another file's name.
    EXPECT_EQ(dos->RenameFile("A.TXT", "a.txt"), AccessDenied);
    EXPECT_EQ(tree.Read("a.txt"), "a");
    EXPECT_EQ(tree.Read("b.txt"), "b");
    EXPECT_EQ(dos->RenameFile("MISSING", "X"), FileNotFound);
    EXPECT_EQ(dos->RenameFile("A.TXT", "NOSUCH\\X"), PathNotFound);
    // A rename may move a file to another directory of the same drive; the new name is kept in the
    // case it was given.
    EXPECT_EQ(dos->RenameFile("A.TXT", "SUB\\A.BAK"), 0);
    EXPECT_EQ(tree.Read("sub/A.BAK"), "a");
}

TEST_F(DosTest, DirectoriesAreMadeChangedAndRemoved) {
    tree.File("full/file.txt");
    tree.File("file.txt");
    Start();
    EXPECT_EQ(dos->MakeDirectory("NEW"), 0);
    EXPECT_TRUE(tree.Exists("NEW"));
    EXPECT_EQ(dos->MakeDirectory("C:\\\\NEW2"), 0);  // the double backslash of a join at the root
    EXPECT_TRUE(tree.Exists("NEW2"));
    EXPECT_EQ(dos->MakeDirectory("NEW"), AccessDenied);
    EXPECT_EQ(dos->MakeDirectory("NOSUCH\\NEW"), PathNotFound);
    EXPECT_EQ(dos->ChangeDirectory("\\NEW"), 0);
    EXPECT_EQ(dos->CurrentDirectoryOf(0), "C:\\NEW");
    // Even an empty directory cannot be removed while it is the current one; after ".." below, the
    // same call succeeds.
    EXPECT_EQ(dos->RemoveDirectory("\\NEW"), CurrentDirectory);
    EXPECT_EQ(dos->ChangeDirectory("\\NOSUCH"), PathNotFound);
    EXPECT_EQ(dos->ChangeDirectory("\\FILE.TXT"), PathNotFound);
    // A drive letter in the middle of a path is not a change of drive but a name that cannot
    // exist.
    EXPECT_EQ(dos->ChangeDirectory("\\WORK\\D:\\X"), PathNotFound);
    // Three refused changes in a row must leave the current directory as it was.
    EXPECT_EQ(dos->CurrentDirectoryOf(0), "C:\\NEW");
    EXPECT_EQ(dos->ChangeDirectory(".."), 0);
    EXPECT_EQ(dos->RemoveDirectory("NEW"), 0);
    EXPECT_FALSE(tree.Exists("NEW"));
    // A directory that still has entries is denied, while a missing one and a plain file both
    // answer PathNotFound below.
    EXPECT_EQ(dos->RemoveDirectory("FULL"), AccessDenied);
    EXPECT_EQ(dos->RemoveDirectory("NEW"), PathNotFound);
    EXPECT_EQ(dos->RemoveDirectory("FILE.TXT"), PathNotFound);
}

TEST_F(DosTest, UniqueFilesAreCreatedUnderNewNames) {
    tree.Directory("temp");
    Start();
    std::string first;
    std::string second;
    platform::FileHandle a = -1;
    platform::FileHandle b = -1;
    ASSERT_EQ(dos->CreateUniqueFile("C:\\TEMP", first, a), 0);
    ASSERT_EQ(dos->CreateUniqueFile("", second, b), 0);
    dos->CloseFile(a);
    dos->CloseFile(b);
    EXPECT_EQ(first.substr(0, 8), "C:\\TEMP\\");
    // Eight characters of "C:\TEMP\" and an eight-character name without an extension.
    EXPECT_EQ(first.size(), 16u);
    EXPECT_EQ(second.size(), 8u);  // the current directory: the bare name
    std::uint8_t attributes = 0;
    EXPECT_EQ(dos->GetAttributes(first, attributes), 0);
    EXPECT_EQ(dos->DeleteFile(first), 0);
    EXPECT_EQ(dos->DeleteFile(second), 0);
    EXPECT_EQ(dos->CreateUniqueFile("C:\\NOSUCH\\", first, a), PathNotFound);
}

TEST_F(DosTest, TemporaryFilesAreNamedByHostPathAndReadWithoutFollowingLinks) {
    Start();
    // Temporary files are given by host path and do not go through the drive mapping, so this tree
    // is deliberately outside it.
    TempTree elsewhere;  // on no drive
    std::string name;
    ASSERT_EQ(dos->CreateTempFile(elsewhere.Root(), name), 0);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(name.rfind(elsewhere.Root() + "/", 0), 0u) << name;
    // The stream is a temporary object and is closed at the end of this statement, so the text is
    // on disk before the file is opened below.
    std::ofstream(name) << "captured";
    platform::FileHandle handle = -1;
    ASSERT_EQ(dos->OpenTempFile(name, handle), 0);
    std::uint8_t buffer[16];
    std::size_t count = 0;
    ASSERT_EQ(dos->ReadFile(handle, buffer, count), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), count), "captured");
    EXPECT_EQ(dos->CloseFile(handle), 0);

    elsewhere.Link("link", name);
    // A link in the place of the temporary file must not be followed, though its target is
    // readable. Which error comes back is left open.
    EXPECT_NE(dos->OpenTempFile(elsewhere.Path("link"), handle), 0);
    EXPECT_EQ(dos->OpenTempFile(elsewhere.Path("gone"), handle), FileNotFound);
    EXPECT_EQ(dos->DeleteTempFile(name), 0);
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_EQ(dos->DeleteTempFile(name), FileNotFound);
    EXPECT_EQ(dos->CreateTempFile(elsewhere.Path("missing"), name), PathNotFound);
}

TEST_F(DosTest, PathsLongerThanDosAllowsAreRefused) {
    Start();
    // 300 characters in one component are too long for a DOS path, and each call that takes a path
    // must say so without touching the host.
    const std::string deep = "C:\\" + std::string(300, 'A');
    platform::SearchRecord record;
    platform::FileHandle handle = -1;
    EXPECT_EQ(dos->FindFirst(deep, 63, record), PathNotFound);
    EXPECT_EQ(dos->CreateFile(deep, handle), PathNotFound);
    EXPECT_EQ(dos->MakeDirectory(deep), PathNotFound);
    EXPECT_EQ(dos->ChangeDirectory(deep), PathNotFound);
    EXPECT_FALSE(tree.Exists(std::string(300, 'A')));
}

TEST_F(DosTest, DrivesAreMappedByLetter) {
    tree.File("c/on-c.txt");
    tree.File("d/on-d.txt");
    platform::DosSettings settings;
    // DriveRoots counts from 0 for A, so 2, 3 and 5 are C, D and F.
    settings.DriveRoots[2] = tree.Path("c");
    settings.DriveRoots[3] = tree.Path("d");
    settings.DriveRoots[5] = tree.Path("missing");
    settings.WorkingDirectory = tree.Path("d");
    dos = platform::MakePosixDos(settings);
    // The working directory picks the drive: it is the root of D, so D is current although C is
    // mapped too.
    EXPECT_EQ(dos->CurrentDrive(), 'D');
    EXPECT_EQ(dos->CurrentDirectoryOf(0), "D:\\");
    EXPECT_EQ(Names("*.*"), std::vector<std::string>{"ON-D.TXT"});
    EXPECT_EQ(Names("C:*.*"), std::vector<std::string>{"ON-C.TXT"});
    dos->SelectDrive('c');
    EXPECT_EQ(dos->CurrentDrive(), 'C');
    // E has no mapping; selecting it is ignored without an error and C stays current.
    dos->SelectDrive('E');
    EXPECT_EQ(dos->CurrentDrive(), 'C');
    // Drive numbers in calls count from 1, with 0 for the current drive, so 5 is E here, while
    // index 5 of DriveRoots is F.
    EXPECT_EQ(dos->CurrentDirectoryOf(5), "E:\\");
    platform::SearchRecord record;
    EXPECT_EQ(dos->FindFirst("E:\\*.*", 63, record), PathNotFound);
    EXPECT_EQ(dos->FindFirst("1:\\*.*", 63, record), PathNotFound);
    // F is mapped but its directory is missing, which reads as a drive without a disk. E has no
    // mapping at all and answers PathNotFound.
    EXPECT_EQ(dos->FindFirst("F:\\*.*", 63, record), platform::DosError::DriveNotReady);
    EXPECT_EQ(dos->FreeSpace(5), -1);
    EXPECT_EQ(dos->FreeSpace(6), -1);
    // A drive's directory is found once, at start: one that appears later,
    // as a directory or as a link to anywhere, stays not ready.
    tree.File("missing/late.txt");
    EXPECT_EQ(dos->FindFirst("F:\\*.*", 63, record), platform::DosError::DriveNotReady);
    std::filesystem::remove_all(tree.Path("missing"));
    tree.Directory("elsewhere");
    tree.Link("missing", tree.Path("elsewhere"));
    EXPECT_EQ(dos->FindFirst("F:\\*.*", 63, record), platform::DosError::DriveNotReady);
    EXPECT_EQ(dos->MakeDirectory("F:\\NEW"), platform::DosError::DriveNotReady);
    EXPECT_FALSE(tree.Exists("elsewhere/NEW"));
    EXPECT_EQ(dos->FreeSpace(5), -1);
    uint8_t attributes = 0;
    // Both roots lie in one host tree, where a plain rename would work. The drives count as
    // separate devices all the same, and the next line shows the source is still there.
    EXPECT_EQ(dos->RenameFile("C:\\ON-C.TXT", "D:\\ON-C.TXT"), platform::DosError::NotSameDevice);
    EXPECT_EQ(dos->GetAttributes("C:\\ON-C.TXT", attributes), 0);
}

// Started in a directory too deep to be a current one, the door reads its
// start-up files there, then leaves the caller at the drive's root.
TEST_F(DosTest, AStartTooDeepReadsItsFilesThereAndThenStartsAtTheRoot) {
    std::string deep = "drive";
    for (int level = 0; level < 62; ++level) {
        deep += "/DEEPDIR1";
    }
    deep += "/ABCD";  // C:\DEEPDIR1 62 times and \ABCD: 563 characters after C:
    tree.File(deep + "/DOOR.SYS", "from the start directory");
    tree.File("drive/DOOR.SYS", "from the root");
    platform::DosSettings settings;
    settings.DriveRoots[2] = tree.Path("drive");
    settings.WorkingDirectory = tree.Path(deep);
    dos = platform::MakePosixDos(settings);
    // The full path with its drive letter and colon, well beyond the 240 characters that
    // ChangeDirectory accepts.
    EXPECT_EQ(dos->CurrentDirectoryOf(0).size(), 2u + 563u);
    // The two DOOR.SYS files differ in content, so this shows which directory a bare name is
    // looked up in before and after LeaveStartDirectory.
    EXPECT_EQ(ReadAll("DOOR.SYS"), "from the start directory");
    dos->LeaveStartDirectory();
    EXPECT_EQ(dos->CurrentDirectoryOf(0), "C:\\");
    EXPECT_EQ(ReadAll("DOOR.SYS"), "from the root");
    EXPECT_EQ(dos->ChangeDirectory(".."), 0);
    EXPECT_EQ(dos->CurrentDirectoryOf(0), "C:\\");
    // After the move to the root, relative changes work again for paths of ordinary length.
    EXPECT_EQ(dos->ChangeDirectory("DEEPDIR1\\DEEPDIR1"), 0);
    EXPECT_EQ(dos->CurrentDirectoryOf(0), "C:\\DEEPDIR1\\DEEPDIR1");
}

TEST_F(DosTest, WithoutMappingDriveCIsTheHostRootAndStartsInTheWorkingDirectory) {
    tree.File("node-one/door.sys", "COM0:");
    platform::DosSettings settings;
    settings.WorkingDirectory = tree.Path("node-one");
    dos = platform::MakePosixDos(settings);
    const std::string current = dos->CurrentDirectoryOf(0);
    // Holds where temporary trees are made under /tmp; "C:\TMP\" is seven characters, and
    // "\NODE-ONE" below is nine.
    EXPECT_EQ(current.substr(0, 7), "C:\\TMP\\");
    EXPECT_EQ(current.substr(current.size() - 9), "\\NODE-ONE");
    EXPECT_EQ(dos->HostPath(current), tree.Path("node-one"));
    // An existing file is given in the host's own spelling; a new name, as in the next check, is
    // kept as the caller wrote it.
    EXPECT_EQ(dos->HostPath("DOOR.SYS"), tree.Path("node-one/door.sys"));
    EXPECT_EQ(dos->HostPath("NEW.TXT"), tree.Path("node-one/NEW.TXT"));
    EXPECT_EQ(ReadAll("DOOR.SYS"), "COM0:");
    EXPECT_EQ(ReadAll(tree.Path("node-one/door.sys")), "COM0:");  // a host path reads as a DOS one
    EXPECT_EQ(dos->ChangeDirectory("\\"), 0);
    EXPECT_EQ(dos->CurrentDirectoryOf(0), "C:\\");
}

TEST_F(DosTest, StartsBelowADirectoryThatMayBeEnteredButNotRead) {
    tree.File("home/bbs/door.sys", "COM0:");
    chmod(tree.Root().c_str(), 0755);
    // With 0711 others may pass through the directory but not list it, so an alias or a match by
    // case cannot be looked up there. The start path has to be taken from the host names
    // themselves.
    chmod(tree.Path("home").c_str(), 0711);  // as /home often is on shared hosts
    const auto startsThere = [&] {
        platform::DosSettings settings;
        settings.WorkingDirectory = tree.Path("home/bbs");
        dos = platform::MakePosixDos(settings);
        const std::string current = dos->CurrentDirectoryOf(0);
        // The length is tested first because size() - 9 would wrap around for a shorter path and
        // substr would throw.
        return current.size() > 9 && current.substr(current.size() - 9) == "\\HOME\\BBS" &&
               ReadAll("DOOR.SYS") == "COM0:";
    };
    // Root is not held back by permission bits, so the check is made as an ordinary user.
    EXPECT_TRUE(AsOrdinaryUser(startsThere));
}

TEST_F(DosTest, FreeSpaceIsTheWholeSixtyFourBitFigure) {
    Start();
    struct statvfs info {};
    ASSERT_EQ(statvfs(tree.Root().c_str(), &info), 0);
    // Both factors are widened before they are multiplied; the product can exceed 32 bits.
    // f_bavail counts the blocks an ordinary user may still take, in units of f_frsize.
    const std::int64_t expected =
        static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
    const std::int64_t reported = dos->FreeSpace(3);
    // Other programs write to the same file system meanwhile.
    constexpr double Slack = 64.0 * 1024 * 1024;
    EXPECT_NEAR(static_cast<double>(reported), static_cast<double>(expected), Slack);
    EXPECT_GT(reported, 0);
    // 3 is C by number and 0 is the current drive, so both must report the same space.
    EXPECT_NEAR(static_cast<double>(dos->FreeSpace(0)), static_cast<double>(reported), Slack);
}

TEST_F(DosTest, PathAndTempAreGivenThroughTheDriveMapping) {
    tree.Directory("c/bin");
    tree.Directory("c/tmp");
    platform::DosSettings settings;
    settings.DriveRoots[2] = tree.Path("c");
    settings.WorkingDirectory = tree.Path("c");
    dos = platform::MakePosixDos(settings);
    // Copied into a string at once, since a later setenv may invalidate the pointer getenv
    // returned.
    const std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    // Five entries of which one survives: /usr/bin is on no drive, the empty and the relative one
    // name no fixed place, and the last repeats the second.
    setenv("PATH", ("/usr/bin:" + tree.Path("c/bin") + "::relative:" + tree.Path("c/bin")).c_str(),
           1);
    setenv("TEMP", tree.Path("c/tmp").c_str(), 1);
    const auto path = dos->Environment("PATH");
    const auto temp = dos->Environment("TEMP");
    // Put back before the checks, so a failure cannot leave the changed setting to the tests that
    // follow.
    setenv("PATH", savedPath.c_str(), 1);
    unsetenv("TEMP");
    EXPECT_EQ(path, "C:\\BIN");
    EXPECT_EQ(temp, "C:\\TMP");
    EXPECT_EQ(dos->Environment("KORAX_NO_SUCH_SETTING"), std::nullopt);
    EXPECT_EQ(dos->Version().Major, 5);
}

// Another node's temporary directory made beside this one's renumbers the
// aliases of both; the DOS form of TEMP the door was given still leads to
// its own directory, not to the newcomer now numbered 1.
TEST_F(DosTest, TempKeepsNamingItsDirectoryWhenASiblingRenumbersTheAliases) {
    tree.Directory("c/tmp/korax-node2");
    Start("c");
    setenv("TEMP", tree.Path("c/tmp/korax-node2").c_str(), 1);
    // Asking for the DOS form ties the alias to korax-node2, which is the only entry there and so
    // number 1.
    const std::optional<std::string> temp = dos->Environment("TEMP");
    unsetenv("TEMP");
    ASSERT_EQ(temp, "C:\\TMP\\KORAX-~1");
    // This name sorts before korax-node2, so a fresh numbering would give it number 1.
    tree.Directory("c/tmp/korax-node1");
    EXPECT_EQ(dos->HostPath(*temp + "\\X.TMP"), tree.Path("c/tmp/korax-node2") + "/X.TMP");
    std::string name;
    platform::FileHandle handle = -1;
    ASSERT_EQ(dos->CreateUniqueFile(*temp, name, handle), 0);
    dos->CloseFile(handle);
    // The unique file was not made in the newcomer's directory, which is what a fresh look at the
    // alias would have caused.
    EXPECT_TRUE(std::filesystem::is_empty(tree.Path("c/tmp/korax-node1")));
    // A listing of the directory numbers its entries afresh, as it shows them.
    EXPECT_EQ(Names("C:\\TMP\\*.*"), (std::vector<std::string>{".", "..", "KORAX-~1", "KORAX-~2"}));
    // After a listing the caller has seen the new numbers, so from here on the alias means what
    // the listing showed.
    EXPECT_EQ(dos->HostPath("C:\\TMP\\KORAX-~1"), tree.Path("c/tmp/korax-node1"));
}

// A drive with access read is a write-protected disk: each call that
// would change it fails with 150 once the checks that only look have
// passed, and nothing there changes; reading, searching and naming work.
TEST_F(DosTest, ADriveWithAccessReadRefusesEveryChange) {
    tree.File("r/R.TXT", "kept");
    tree.File("r/RO.TXT", "read-only");
    chmod(tree.Path("r/RO.TXT").c_str(), 0444);
    tree.Directory("r/EMPTY");
    tree.File("c/C.TXT", "on c");
    platform::DosSettings settings;
    settings.DriveRoots[2] = tree.Path("c");
    // Index 17 is R. Access uses the same index as DriveRoots and has to be set for the same
    // letter.
    settings.DriveRoots[17] = tree.Path("r");
    settings.Access[17] = platform::DriveAccess::Read;
    settings.WorkingDirectory = tree.Path("c");
    dos = platform::MakePosixDos(settings);
    using platform::DosError::WriteProtected;
    platform::FileHandle handle = -1;
    std::string name;
    // The call is kept as a function and made in the loop below, so a failed check can name it and
    // the rest still run.
    struct Case {
        const char* Call;
        std::function<platform::DosResult()> Run;
        platform::DosResult Expected;
    };
    // The rows fix which error wins. A missing file, a directory that exists, a read-only file and
    // a rename across drives keep their own codes; WriteProtected comes where nothing else stands
    // in the way. CheckChange asks only about the drive, so ANY.ZIP need not exist.
    const Case cases[] = {
        {"MakeDirectory", [&] { return dos->MakeDirectory("R:\\NEW"); }, WriteProtected},
        {"MakeDirectory of one that exists", [&] { return dos->MakeDirectory("R:\\EMPTY"); },
         AccessDenied},
        {"RemoveDirectory", [&] { return dos->RemoveDirectory("R:\\EMPTY"); }, WriteProtected},
        {"CreateFile new", [&] { return dos->CreateFile("R:\\NEW.TXT", handle); }, WriteProtected},
        {"CreateFile over", [&] { return dos->CreateFile("R:\\R.TXT", handle); }, WriteProtected},
        {"OpenFile to write",
         [&] { return dos->OpenFile("R:\\R.TXT", platform::OpenMode::Write, handle); },
         WriteProtected},
        {"OpenFile to read and write",
         [&] { return dos->OpenFile("R:\\R.TXT", platform::OpenMode::ReadWrite, handle); },
         WriteProtected},
        {"OpenFile of a missing file",
         [&] { return dos->OpenFile("R:\\NOSUCH.TXT", platform::OpenMode::Write, handle); },
         FileNotFound},
        {"DeleteFile", [&] { return dos->DeleteFile("R:\\R.TXT"); }, WriteProtected},
        {"DeleteFile of a read-only file", [&] { return dos->DeleteFile("R:\\RO.TXT"); },
         AccessDenied},
        {"RenameFile", [&] { return dos->RenameFile("R:\\R.TXT", "R:\\S.TXT"); }, WriteProtected},
        {"RenameFile across drives", [&] { return dos->RenameFile("C:\\C.TXT", "R:\\C.TXT"); },
         platform::DosError::NotSameDevice},
        {"ReplaceFile", [&] { return dos->ReplaceFile("R:\\RO.TXT", "R:\\R.TXT"); },
         WriteProtected},
        {"CreateUniqueFile", [&] { return dos->CreateUniqueFile("R:\\", name, handle); },
         WriteProtected},
        {"CheckChange", [&] { return dos->CheckChange("R:\\ANY.ZIP"); }, WriteProtected},
        {"CheckChange on C", [&] { return dos->CheckChange("C:\\ANY.ZIP"); }, 0},
        {"CheckChange on no drive", [&] { return dos->CheckChange("Q:\\ANY.ZIP"); }, PathNotFound},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Run(), c.Expected) << c.Call;
    }
    // Listed after all the refused calls: nothing was added, removed or renamed, and the contents
    // below are the original ones.
    EXPECT_EQ(Sorted(Names("R:\\*.*")), (std::vector<std::string>{"EMPTY", "R.TXT", "RO.TXT"}));
    EXPECT_EQ(ReadAll("R:\\R.TXT"), "kept");
    EXPECT_EQ(ReadAll("R:\\RO.TXT"), "read-only");
    EXPECT_EQ(dos->HostPath("R:\\R.TXT"), tree.Path("r/R.TXT"));
    EXPECT_EQ(dos->ChangeDirectory("R:\\EMPTY"), 0);
}

// A drive with access none holds the door's own files: start-up reads them
// there, then the caller cannot name the drive (the answers of a drive that
// does not exist), a start on it gives way to the first other drive's root,
// and only the board's own paths still lead there.
TEST_F(DosTest, ADriveWithAccessNoneIsTheDoorsUntilStartUpIsOver) {
    tree.File("node/DOOR.SYS", "COM1:");
    tree.Directory("node/BIN");
    tree.Directory("b");
    tree.Directory("c");
    platform::DosSettings settings;
    settings.DriveRoots[1] = tree.Path("node");  // B, before C
    settings.DriveRoots[2] = tree.Path("c");
    settings.DriveRoots[3] = tree.Path("b");
    // Until LeaveStartDirectory is called this has no effect: the drive can be current, seen and
    // read.
    settings.Access[1] = platform::DriveAccess::None;
    settings.WorkingDirectory = tree.Path("node/BIN");
    dos = platform::MakePosixDos(settings);
    EXPECT_EQ(dos->CurrentDirectoryOf(0), "B:\\BIN");
    EXPECT_TRUE(dos->DriveExists('B'));
    EXPECT_EQ(ReadAll("B:\\DOOR.SYS"), "COM1:");
    // From here on drive B is closed to the caller. The start directory was on it, so the current
    // drive changes as well.
    dos->LeaveStartDirectory();
    // C and D are both open; C comes first by letter.
    EXPECT_EQ(dos->CurrentDirectoryOf(0), "C:\\");
    EXPECT_FALSE(dos->DriveExists('B'));
    EXPECT_TRUE(dos->DriveExists('D'));
    platform::SearchRecord record;
    std::uint8_t attributes = 0;
    // B is mapped and closed, Q is not mapped. The same checks run for both because a difference
    // in any answer would reveal that B exists.
    for (const char letter : {'B', 'Q'}) {
        const std::string drive = std::string(1, letter) + ":";
        EXPECT_EQ(ReadAll(drive + "\\DOOR.SYS"), "<not opened>") << drive;
        EXPECT_EQ(dos->FindFirst(drive + "\\*.*", 63, record), PathNotFound) << drive;
        EXPECT_EQ(dos->GetAttributes(drive + "\\DOOR.SYS", attributes), PathNotFound) << drive;
        EXPECT_EQ(dos->ChangeDirectory(drive + "\\BIN"), PathNotFound) << drive;
        EXPECT_EQ(dos->DeleteFile(drive + "\\DOOR.SYS"), PathNotFound) << drive;
        // Turns the letter into the drive number that counts from 1: B gives 2 and Q gives 17.
        EXPECT_EQ(dos->CurrentDirectoryOf(letter - 'A' + 1), drive + "\\") << drive;
        EXPECT_EQ(dos->HostPath(drive + "\\BIN"), std::nullopt) << drive;
        EXPECT_EQ(dos->FreeSpace(letter - 'A' + 1), -1) << drive;
    }
    dos->SelectDrive('B');
    EXPECT_EQ(dos->CurrentDirectoryOf(0), "C:\\");
    // The board's own lookup still resolves the closed drive, while HostPath above gives nothing.
    // A drive without a mapping has no answer in either.
    EXPECT_EQ(dos->BoardHostPath("B:\\BIN"), tree.Path("node/BIN"));
    EXPECT_EQ(dos->BoardHostPath("Q:\\BIN"), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(tree.Path("node/DOOR.SYS")));
}

TEST(DriveMappingWarnings, NameEveryDriveReachedTwice) {
    TempTree tree;
    tree.Directory("bbs/node");
    tree.Directory("files");
    struct Case {
        const char* Name;
        std::vector<std::pair<char, std::string>> Drives;
        std::vector<std::string> Warnings;
        char NoneDrive = 0;  // a letter given access none
    };
    const std::string bbs = tree.Path("bbs");
    const std::string node = tree.Path("bbs/node");
    const std::string files = tree.Path("files");
    // Directories are compared by what they are, not by text: files and files/. count as one. The
    // warning for nesting names the inner drive first, whichever letter comes first. A directory
    // that does not exist gives no warning, though its path lies inside C's.
    const Case cases[] = {
        {"Apart", {{'C', files}, {'N', node}}, {}},
        {"NoneMapped", {}, {}},
        {"OneDirectoryTwice",
         {{'C', files}, {'D', files + "/."}},
         {"korax: drives C: and D: are the same host directory " + files +
          ": its files can be reached through both, with the access of each"}},
        {"OneInsideAnother",
         {{'C', bbs}, {'N', node}},
         {"korax: drive N: (" + node + ") lies inside drive C: (" + bbs +
          "): its files can be reached through C: too, with C:'s access"}},
        {"InsideTheHostRoot",
         {{'C', "/"}, {'D', files}},
         {"korax: drive D: (" + files +
          ") lies inside drive C: (/): its files can be reached "
          "through C: too, with C:'s access"}},
        {"AMissingDirectoryIsLeftAlone", {{'C', files}, {'D', files + "/not-yet"}}, {}},
        {"TheHostRootTwice",
         {{'C', "/"}, {'D', "/"}},
         {"korax: drives C: and D: are the same host directory /: its files can be reached "
          "through both, with the access of each"}},
        {"AnAccessForNoDrive",
         {{'C', files}},
         {"korax: KORAX_ACCESS_M=none is for no drive: KORAX_DRIVE_M is not set"},
         'M'},
        {"AnAccessForTheHostRoot", {}, {}, 'C'},
        {"AnAccessBesideTheHostRoot",
         {},
         {"korax: KORAX_ACCESS_N=none is for no drive: KORAX_DRIVE_N is not set"},
         'N'},
    };
    for (const Case& c : cases) {
        // Fresh settings for each case, so no drive or access carries over from the one before.
        platform::DosSettings settings;
        for (const auto& [letter, root] : c.Drives) {
            settings.DriveRoots[letter - 'A'] = root;
        }
        // Zero means the case sets no access. With no drive mapped, C is the host root, so an
        // access for C is accepted while one for N is reported.
        if (c.NoneDrive != 0) {
            settings.Access[c.NoneDrive - 'A'] = platform::DriveAccess::None;
        }
        EXPECT_EQ(platform::DriveMappingWarnings(settings), c.Warnings) << c.Name;
    }
}

}  // namespace
}  // namespace korax::testing
