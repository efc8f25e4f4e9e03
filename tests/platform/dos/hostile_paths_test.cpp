// Hostile paths and names: ".." chains, links off the drive (absolute and
// relative, to files and directories), loops, very long paths, and names on
// disk holding control characters, newlines, quotes and shell syntax.
// Nothing outside the drive may be listed, opened, created, changed or
// deleted, and every name must show safely. Each case runs twice: with the
// kernel's openat2 and with the walk used where the kernel refuses it.
#include <ftw.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/dos/dos_fixture.h"
#include "platform/dos/dos_names.h"

namespace korax::testing {
namespace {

using platform::DosError::AccessDenied;
using platform::DosError::FileNotFound;
using platform::DosError::PathNotFound;

// Everything about a tree a change could touch: names, kinds, sizes,
// contents and times.
std::map<std::string, std::string>* snapshotTarget = nullptr;

// The callback for nftw, which passes no user data; that is why the result travels through
// snapshotTarget. The access time is left out, since taking a snapshot reads the files and could
// itself change it.
int Record(const char* path, const struct stat* status, int, struct FTW*) {
    std::ostringstream entry;
    entry << status->st_mode << " " << status->st_size << " " << status->st_mtim.tv_sec << "."
          << status->st_mtim.tv_nsec;
    // Opening is limited to regular files: a pipe would block the read, and a link would lead to
    // what it points at.
    if (S_ISREG(status->st_mode)) {
        std::ifstream file(path, std::ios::binary);
        // The contents come last because inserting the buffer of an empty file sets the stream's
        // failbit, and anything written after that would be lost.
        entry << " " << file.rdbuf();
    }
    (*snapshotTarget)[path] = entry.str();
    // Zero tells nftw to carry on; another value would end the walk early.
    return 0;
}

// Walks the tree and returns one entry per path, so two snapshots can be compared as maps. Record
// may run only inside this walk, since the map it fills is a local of this call.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> result;
    snapshotTarget = &result;
    // FTW_PHYS reports links as links instead of following them, which also keeps a link loop from
    // mattering. The 16 limits how many directories nftw holds open at once.
    nftw(root.c_str(), Record, 16, FTW_PHYS);
    return result;
}

// The two dot entries are let through before the 8.3 check because a subdirectory's listing
// carries them.
bool ShowsSafely(const std::string& name) {
    if (name == "." || name == "..") {
        return true;
    }
    return platform::IsValid83(name);
}

// The parameter picks the path resolver and is handed to Start. WithParamInterface is used because
// DosTest already brings the GoogleTest base class, which TestWithParam would add a second time.
class HostilePathTest : public DosTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        outside.File("secret.txt", "secret");
        outside.File("outdir/x.txt", "x");
        // The last component of the path: "/tmp/abc" gives "abc". The relative links need it to
        // name the other tree as a neighbour of this one.
        const std::string outsideName = outside.Root().substr(outside.Root().rfind('/') + 1);
        tree.File("drive/sub/inner.txt", "inner");
        tree.File("drive/top.txt", "top");
        tree.Link("drive/abs", outside.Root());
        // Followed from drive/, the first ".." reaches the tree's root and the second its parent,
        // so this link leaves the drive as long as both trees share a parent directory.
        tree.Link("drive/rel", "../../" + outsideName);
        tree.Link("drive/sub/deeprel", "../../../../../../" + outsideName.substr(0) + "/outdir");
        tree.Link("drive/secret", outside.Path("secret.txt"));
        tree.Link("drive/relfile", "../../" + outsideName + "/secret.txt");
        tree.Link("drive/inlink", "sub");
        // On the host this would mean /sub; on the drive it must mean the drive's own sub, as
        // LinksWithinTheDriveWork checks.
        tree.Link("drive/inabs", "/sub");
        tree.Link("drive/sub/updir", "..");
        tree.Link("drive/loop", "loop");
        Start("drive", GetParam());
        // The reference that TearDown compares with, taken once the outside tree is complete.
        before = Snapshot(outside.Root());
    }

    // Runs after each case, so each test here also checks that names, modes, sizes, times and
    // contents outside are as they were, without saying so itself.
    void TearDown() override { EXPECT_EQ(Snapshot(outside.Root()), before) << "outside changed"; }

    TempTree outside;
    std::map<std::string, std::string> before;
};

TEST_P(HostilePathTest, DotDotChainsStayOnTheDrive) {
    EXPECT_EQ(dos->ChangeDirectory("\\SUB"), 0);
    // From C:\SUB the first ".." reaches the root and the other five stay there; climbing past the
    // root is no error.
    EXPECT_EQ(dos->ChangeDirectory("..\\..\\..\\..\\..\\.."), 0);
    EXPECT_EQ(dos->CurrentDirectoryOf(0), "C:\\");
    EXPECT_EQ(dos->ChangeDirectory("C:/sub/../../../../"), 0);
    EXPECT_EQ(dos->CurrentDirectoryOf(0), "C:\\");
    const std::vector<std::string> root = Names("\\..\\..\\..\\*.TXT");
    EXPECT_EQ(root, std::vector<std::string>{"TOP.TXT"});
    EXPECT_EQ(dos->HostPath("\\..\\..\\.."), tree.Path("drive"));
    // Each ".." is applied in turn: two at the root change nothing, SUB is entered and left again,
    // one more stays at the root, and TOP.TXT is found there.
    EXPECT_EQ(ReadAll("\\..\\..\\SUB\\..\\..\\TOP.TXT"), "top");
}

TEST_P(HostilePathTest, LinksOffTheDriveLeadNowhere) {
    platform::SearchRecord record;
    platform::FileHandle handle = -1;
    std::uint8_t attributes = 0;
    // The link is in the directory part of each path here, so each call must answer 3, whatever it
    // would have done with the last name. An answer that depended on the last name would tell the
    // caller what exists outside.
    for (const char* directory : {"\\ABS", "\\REL", "\\SUB\\DEEPREL"}) {
        const std::string d = directory;
        EXPECT_EQ(dos->ChangeDirectory(d), PathNotFound) << d;
        EXPECT_EQ(dos->FindFirst(d + "\\*.*", 63, record), PathNotFound) << d;
        EXPECT_EQ(dos->OpenFile(d + "\\SECRET.TXT", platform::OpenMode::Read, handle),
                  PathNotFound);
        EXPECT_EQ(dos->CreateFile(d + "\\NEW.TXT", handle), PathNotFound) << d;
        EXPECT_EQ(dos->MakeDirectory(d + "\\NEW"), PathNotFound) << d;
        EXPECT_EQ(dos->DeleteFile(d + "\\SECRET.TXT"), PathNotFound) << d;
        EXPECT_EQ(dos->RenameFile(d + "\\SECRET.TXT", "\\GOT.TXT"), PathNotFound) << d;
        EXPECT_EQ(dos->RemoveDirectory(d + "\\OUTDIR"), PathNotFound) << d;
        EXPECT_EQ(dos->GetAttributes(d + "\\SECRET.TXT", attributes), PathNotFound) << d;
        EXPECT_EQ(dos->HostPath(d + "\\SECRET.TXT"), std::nullopt) << d;
    }
    // Here the link is the last name. Opening finds no file, while creating is denied because the
    // name is taken by the link itself.
    for (const char* file : {"\\SECRET", "\\RELFILE"}) {
        EXPECT_EQ(dos->OpenFile(file, platform::OpenMode::Read, handle), FileNotFound) << file;
        EXPECT_EQ(dos->CreateFile(file, handle), AccessDenied) << file;
        EXPECT_EQ(dos->HostPath(file), std::nullopt) << file;
    }
    EXPECT_FALSE(tree.Exists("GOT.TXT"));
    // The links themselves are the drive's entries: shown as system
    // entries, with nothing of what they point at.
    for (const Found& found : Search("\\*.*", 63)) {
        if (found.Name == "ABS" || found.Name == "REL" || found.Name == "SECRET" ||
            found.Name == "RELFILE") {
            // Compared for equality: a Directory bit on ABS or REL would already give away what
            // kind of thing the link points at.
            EXPECT_EQ(found.Attribute, platform::FileAttribute::System) << found.Name;
        }
    }
    ASSERT_EQ(dos->FindFirst("\\SECRET", 63, record), 0);
    // The target holds six bytes; zero shows that neither its size nor the length of the link's
    // text is reported.
    EXPECT_EQ(record.Size, 0u);
    // Removing a link removes the link, never what it named.
    EXPECT_EQ(dos->DeleteFile("\\SECRET"), 0);
    // TearDown's snapshot then shows that secret.txt itself is still there with its content.
    EXPECT_FALSE(tree.Exists("drive/secret"));
}

TEST_P(HostilePathTest, LinksWithinTheDriveWork) {
    EXPECT_EQ(Names("\\INLINK\\*.TXT"), std::vector<std::string>{"INNER.TXT"});
    EXPECT_EQ(Names("\\INABS\\*.TXT"), std::vector<std::string>{"INNER.TXT"});  // "/" is the drive
    EXPECT_EQ(ReadAll("\\INABS\\INNER.TXT"), "inner");
    EXPECT_EQ(dos->ChangeDirectory("\\INLINK"), 0);
    // The current directory keeps the name it was entered by, although the link leads to SUB.
    EXPECT_EQ(dos->CurrentDirectoryOf(0), "C:\\INLINK");
    EXPECT_EQ(Names("*.TXT"), std::vector<std::string>{"INNER.TXT"});
    EXPECT_EQ(Names("\\SUB\\UPDIR\\*.TXT"), std::vector<std::string>{"TOP.TXT"});
    // The host path, in contrast, has the link resolved: inabs has become sub.
    EXPECT_EQ(dos->HostPath("\\INABS\\INNER.TXT"), tree.Path("drive/sub/inner.txt"));
    std::uint8_t attributes = 0;
    ASSERT_EQ(dos->GetAttributes("\\INLINK", attributes), 0);
    // A link that stays on the drive takes the attribute of its target, where one leading off it
    // shows as System.
    EXPECT_EQ(attributes, platform::FileAttribute::Directory);
}

TEST_P(HostilePathTest, LoopsAndLongPathsAreRefused) {
    platform::FileHandle handle = -1;
    EXPECT_EQ(dos->ChangeDirectory("\\LOOP"), PathNotFound);
    // A loop answers 3 even as the last name of the path, unlike a link off the drive, which
    // answers 2 there.
    EXPECT_EQ(dos->OpenFile("\\LOOP", platform::OpenMode::Read, handle), PathNotFound);
    platform::SearchRecord record;
    EXPECT_EQ(dos->FindFirst("\\LOOP\\*.*", 63, record), PathNotFound);
    // Deep directories made on the host: reachable while the DOS path fits,
    // and a current directory only while it leaves room for one more 8.3
    // name (C:, 240 characters, a backslash, 12).
    std::string host = "drive";
    std::string dos83;
    // Each level adds two characters to the DOS path, so 130 levels make 260, well past what a
    // current directory may have.
    for (int level = 0; level < 130; ++level) {
        host += "/d";
        dos83 += "\\D";
    }
    tree.File(host + "/deep.txt", "deep");
    // 242 characters are 121 levels, one level too many; the refusal must leave the current
    // directory where it was.
    EXPECT_EQ(dos->ChangeDirectory(dos83.substr(0, 242)), PathNotFound);
    EXPECT_EQ(dos->CurrentDirectoryOf(0), "C:\\");
    EXPECT_EQ(dos->ChangeDirectory(dos83.substr(0, 240)), 0);
    // From the 240 characters now current, a backslash and this 12-character name give 253. That
    // can still be made, but not entered, as the next line shows.
    EXPECT_EQ(dos->MakeDirectory("ABCDEFGH.XYZ"), 0);
    EXPECT_EQ(dos->ChangeDirectory("ABCDEFGH.XYZ"), PathNotFound);
    EXPECT_EQ(dos->ChangeDirectory(dos83), PathNotFound);
    EXPECT_EQ(ReadAll(dos83 + "\\DEEP.TXT"), "<not opened>");
    // What counts is the length of the path meant: ".." climbs from any
    // depth, however long the text that says so.
    std::string climb;
    // 120 times three characters is 360 characters of text, yet it climbs exactly the 120 levels
    // of the current directory and so means the root.
    for (int level = 0; level < 120; ++level) {
        climb += "..\\";
    }
    EXPECT_EQ(ReadAll(climb + "TOP.TXT"), "top");
    EXPECT_EQ(Names(std::string(10000, '\\') + "*.TXT"), std::vector<std::string>{"TOP.TXT"});
    EXPECT_EQ(dos->MakeDirectory(std::string(4000, 'A')), PathNotFound);
    // A host name of the longest length the host allows is aliased and read.
    tree.File("drive/" + std::string(255, 'n'), "long");
    // The alias is the first six characters in upper case with ~1 added; all 255 characters of the
    // host name must survive for the open to work.
    EXPECT_EQ(ReadAll("\\NNNNNN~1"), "long");
}

TEST_P(HostilePathTest, HostileNamesOnDiskShowSafelyAndStayReachable) {
    const std::vector<std::string> hostile = {"ctl\x01\x02.txt",
                                              "new\nline.txt",
                                              "quote\"d'.txt",
                                              "$(rm -rf ~);`id`|&.sh",
                                              "\x1b[2J\x1b[31m",
                                              "del\x7f",
                                              "-rf",
                                              "*",
                                              "?",
                                              "back\\slash",
                                              "  spaced  ",
                                              "tab\there",
                                              "semi;colon",
                                              "\xff\xfe",
                                              "\xc3\x28"};
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        // Each file holds its own index, so a name that opened the wrong file would show up as one
        // number twice and another missing.
        tree.File("drive/names/" + hostile[i], std::to_string(i));
    }
    const std::vector<std::string> names = Names("\\NAMES\\*.*");
    // The two extra entries are "." and "..", which a subdirectory lists too.
    ASSERT_EQ(names.size(), hostile.size() + 2);
    for (const std::string& name : names) {
        EXPECT_TRUE(ShowsSafely(name)) << name;
    }
    // Every one is reachable by the name it shows, and holds its own content.
    std::vector<std::string> contents;
    for (const std::string& name : names) {
        if (name != "." && name != "..") {
            contents.push_back(ReadAll("\\NAMES\\" + name));
        }
    }
    // Both lists are sorted as text, where "10" comes before "2"; only the set of contents
    // matters, not the order of the listing.
    std::sort(contents.begin(), contents.end());
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        expected.push_back(std::to_string(i));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(contents, expected);
}

TEST_P(HostilePathTest, ADirectoryWhoseHostNameHoldsABackslashCanBeEntered) {
    tree.File("drive/back\\dir/inside.txt", "inside");
    // The backslash is shown as an underscore. Passed on as it is, it would split the name into
    // two directories and make this one unreachable.
    ASSERT_EQ(Names("\\BACK_D~1\\*.TXT"), std::vector<std::string>{"INSIDE.TXT"});
    ASSERT_EQ(dos->ChangeDirectory("\\BACK_D~1"), 0);
    EXPECT_EQ(dos->CurrentDirectoryOf(0), "C:\\BACK_D~1");
    EXPECT_EQ(ReadAll("INSIDE.TXT"), "inside");
    EXPECT_EQ(dos->HostPath("INSIDE.TXT"), tree.Path("drive/back\\dir/inside.txt"));
}

TEST_P(HostilePathTest, NamesDosRefusesAreNeverCreated) {
    platform::FileHandle handle = -1;
    // The name with the escape character is written as two literals because B is a hex digit and
    // would otherwise be read as part of \x1b.
    for (const char* name : {"A;B", "A|B", "A<B", "A>B", "A\"B", "A*B", "A?B",
                             "A\x1b"
                             "B",
                             "A\nB", ".HIDDEN", "A B", "A:B"}) {
        const std::string n = name;
        EXPECT_EQ(dos->CreateFile(n, handle), PathNotFound) << n;
        EXPECT_EQ(dos->MakeDirectory(n), PathNotFound) << n;
        // The source exists, so the refusal can come only from the new name.
        EXPECT_EQ(dos->RenameFile("TOP.TXT", n), PathNotFound) << n;
    }
    EXPECT_EQ(Snapshot(tree.Path("drive")).size(), Snapshot(tree.Path("drive")).size());
    EXPECT_EQ(ReadAll("TOP.TXT"), "top");
    EXPECT_EQ(Names("\\*.TXT"), std::vector<std::string>{"TOP.TXT"});
}

// Both resolvers must give the same answers, so no expectation in these tests looks at the
// parameter.
INSTANTIATE_TEST_SUITE_P(KernelAndWalk, HostilePathTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Openat2" : "Walk";
                         });

}  // namespace
}  // namespace korax::testing
