// Staging directories on a real tree: made fresh and for the owner only,
// never shown by the DOS view, brought into place name by name without a
// link ever being followed, and removed however deep they go.
#include "platform/dos/staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "dos_fixture.h"

namespace korax::testing {
namespace {

namespace fs = std::filesystem;

// Runs the DOS service on a host tree and checks the results from both sides, through DOS paths
// and through std::filesystem. The staging tests call Start first, since Stage needs a service in
// dos, and Stage then makes OUT with a staging directory in it. Two of them fill that directory
// through the host, have PlaceStagedFiles move its entries up into OUT, read what was left out,
// and then remove the rest. The last two tests leave staging aside and turn host paths back into
// DOS paths with DosPathOf; the final one builds its own service in place of Start.
class StagingTest : public DosTest {
  protected:
    // A staging directory made in C:\OUT, its host path.
    std::string Stage() {
        tree.Directory("OUT");
        std::string host;
        // EXPECT, because a fatal assertion cannot stand in a function that returns a value. After
        // a failure the test goes on with whatever host holds.
        EXPECT_EQ(dos->CreateStagingDirectory("C:\\OUT", host), 0);
        return host;
    }

    // Lists everything below root by its path relative to root, so OUT/SUB/DEEP/IN.TXT comes out
    // as SUB/DEEP/IN.TXT wherever the tree lies. The set gives a fixed order, which a directory
    // walk does not. Links to directories are listed but not entered.
    std::set<std::string> Tree(const fs::path& root) const {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            names.insert(entry.path().lexically_relative(root).string());
        }
        return names;
    }
};

TEST_F(StagingTest, AStagingDirectoryIsFreshForItsOwnerAndNeverShown) {
    Start();
    const std::string first = Stage();
    std::string second;
    // The trailing backslash names the same directory, so both calls stage side by side in OUT and
    // must come up with different names.
    ASSERT_EQ(dos->CreateStagingDirectory("C:\\OUT\\", second), 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(fs::path(first).parent_path(), fs::path(tree.Path("OUT")));
    EXPECT_TRUE(fs::path(first).filename().string().starts_with(platform::StagingPrefix));
    struct stat status {};
    ASSERT_EQ(stat(first.c_str(), &status), 0);
    // The mask keeps the set-id and sticky bits as well, so the mode has to be exactly 0700.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    // Neither a search nor a name finds it, on this node or another.
    EXPECT_EQ(Names("C:\\OUT\\*.*"), (std::vector<std::string>{".", ".."}));
    const std::string name = fs::path(first).filename().string();
    EXPECT_EQ(dos->KindOf("C:\\OUT\\" + name), platform::PathKind::None);
    // A second service on the same root made neither directory itself, so it has to hide them
    // without any record of the first one's calls.
    EXPECT_EQ(platform::MakePosixDos(platform::DosSettings{{tree.Root()}})->KindOf("C:\\OUT\\*.*"),
              platform::PathKind::None);
    EXPECT_EQ(dos->RemoveStagingDirectory(first), 0);
    EXPECT_EQ(dos->RemoveStagingDirectory(second), 0);
    EXPECT_TRUE(fs::is_empty(tree.Path("OUT")));
    // Only one this door made is removed.
    fs::create_directory(tree.Path("OUT/.korax-staging-other"));
    // This directory was made by the test and not through CreateStagingDirectory: the call has to
    // fail and leave it standing.
    EXPECT_NE(dos->RemoveStagingDirectory(tree.Path("OUT/.korax-staging-other")), 0);
    EXPECT_TRUE(fs::exists(tree.Path("OUT/.korax-staging-other")));
}

TEST_F(StagingTest, RegularFilesAndDirectoriesComeIntoPlaceAndNothingElse) {
    Start();
    const std::string staging = Stage();
    const fs::path s(staging);
    // In the staging directory, as an archiver left it.
    tree.File("OUT/" + s.filename().string() + "/NEW.TXT", "new");
    tree.File("OUT/" + s.filename().string() + "/OLD.TXT", "replacement");
    tree.File("OUT/" + s.filename().string() + "/RO.TXT", "replacement");
    tree.File("OUT/" + s.filename().string() + "/ISDIR.TXT", "replacement");
    tree.File("OUT/" + s.filename().string() + "/SUB/DEEP/IN.TXT", "in");
    tree.File("OUT/" + s.filename().string() + "/FILE/X.TXT", "x");
    tree.File("OUT/" + s.filename().string() + "/HARD.TXT", "hard");
    // Gives the staged file a second name outside OUT, so its link count is 2 and moving it would
    // put a file shared with another place into the destination.
    fs::create_hard_link(s / "HARD.TXT", tree.Path("HARDOUT.TXT"));
    fs::create_symlink("/etc/passwd", s / "LINK");
    fs::create_directory_symlink("..", s / "UP");
    ASSERT_EQ(mkfifo((s / "PIPE").c_str(), 0600), 0);
    // In the destination.
    tree.File("OUT/OLD.TXT", "old");
    tree.File("OUT/RO.TXT", "read-only");
    // Replaces all permission bits, so not even the owner may write to the file that RO.TXT would
    // replace.
    fs::permissions(tree.Path("OUT/RO.TXT"), fs::perms::owner_read);
    tree.Directory("OUT/ISDIR.TXT");
    tree.File("OUT/FILE", "a file");
    tree.File("OUT/SUB/KEPT.TXT", "kept");

    std::vector<platform::LeftOutEntry> leftOut;
    // Entries left out are no failure of the call: it still returns 0 and tells of them through
    // leftOut.
    ASSERT_EQ(dos->PlaceStagedFiles(staging, leftOut), 0);
    std::vector<std::pair<std::string, platform::Placement>> results;
    for (const platform::LeftOutEntry& entry : leftOut) {
        results.emplace_back(entry.DosPath, entry.Result);
    }
    using platform::Placement;
    // NotReplaced means something in the destination stood in the way; NotExtracted means the
    // staged entry itself is of a kind that is not moved. The comparison also holds the list to
    // this order, by name. The directory FILE meets a file and is reported once, without a line
    // for FILE\X.TXT. SUB is absent, as it merges with the directory already there.
    EXPECT_EQ(results, (std::vector<std::pair<std::string, Placement>>{
                           {"C:\\OUT\\FILE", Placement::NotReplaced},
                           {"C:\\OUT\\HARD.TXT", Placement::NotExtracted},
                           {"C:\\OUT\\ISDIR.TXT", Placement::NotReplaced},
                           {"C:\\OUT\\LINK", Placement::NotExtracted},
                           {"C:\\OUT\\PIPE", Placement::NotExtracted},
                           {"C:\\OUT\\RO.TXT", Placement::NotReplaced},
                           {"C:\\OUT\\UP", Placement::NotExtracted},
                       }));
    EXPECT_EQ(tree.Read("OUT/NEW.TXT"), "new");
    EXPECT_EQ(tree.Read("OUT/OLD.TXT"), "replacement");
    EXPECT_EQ(tree.Read("OUT/RO.TXT"), "read-only");
    EXPECT_EQ(tree.Read("OUT/FILE"), "a file");
    EXPECT_EQ(tree.Read("OUT/SUB/DEEP/IN.TXT"), "in");
    EXPECT_EQ(tree.Read("OUT/SUB/KEPT.TXT"), "kept");
    EXPECT_TRUE(fs::is_directory(tree.Path("OUT/ISDIR.TXT")));
    EXPECT_FALSE(fs::exists(tree.Path("OUT/HARD.TXT")));
    ASSERT_EQ(dos->RemoveStagingDirectory(staging), 0);
    // A staging directory left behind would show up in this set too, so the exact match also
    // proves its removal.
    EXPECT_EQ(Tree(tree.Path("OUT")),
              (std::set<std::string>{"FILE", "ISDIR.TXT", "NEW.TXT", "OLD.TXT", "RO.TXT", "SUB",
                                     "SUB/DEEP", "SUB/DEEP/IN.TXT", "SUB/KEPT.TXT"}));
    // The staged name is gone with its directory, while the file outside lives on under its one
    // remaining name.
    EXPECT_EQ(fs::hard_link_count(tree.Path("HARDOUT.TXT")), 1u);
}

TEST_F(StagingTest, ALinkInTheDestinationIsInTheWayAndNeverAWay) {
    Start();
    const std::string staging = Stage();
    // UP is a real directory here but a link in the destination. Were the link followed, X.TXT
    // would land in ELSEWHERE.
    tree.File("OUT/" + fs::path(staging).filename().string() + "/UP/X.TXT", "x");
    tree.Directory("ELSEWHERE");
    fs::create_directory_symlink(tree.Path("ELSEWHERE"), tree.Path("OUT/UP"));
    std::vector<platform::LeftOutEntry> leftOut;
    ASSERT_EQ(dos->PlaceStagedFiles(staging, leftOut), 0);
    ASSERT_EQ(leftOut.size(), 1u);
    EXPECT_EQ(leftOut[0].DosPath, "C:\\OUT\\UP");
    EXPECT_EQ(leftOut[0].Result, platform::Placement::NotReplaced);
    EXPECT_TRUE(fs::is_empty(tree.Path("ELSEWHERE")));
    EXPECT_EQ(dos->RemoveStagingDirectory(staging), 0);
}

TEST_F(StagingTest, ATreeFarDeeperThanTheDescriptorsAProcessHoldsIsRemoved) {
    Start();
    const std::string staging = Stage();
    // 1100 levels (a process holds 1024 descriptors by default), with a
    // file and a directory without rights on the way.
    const platform::UniqueFd top(open(staging.c_str(), O_RDONLY | O_DIRECTORY));
    // A copy, so that the loop can close current at each step while top still closes its own
    // descriptor.
    int current = dup(top.Get());
    for (int level = 0; level < 1100; ++level) {
        ASSERT_EQ(mkdirat(current, "d", 0700), 0);
        if (level == 10) {
            close(openat(current, "f", O_CREAT | O_WRONLY, 0600));
        }
        // The next level is opened relative to the current one before that is closed, so the loop
        // holds one level at a time however deep it goes.
        const int next = openat(current, "d", O_RDONLY | O_DIRECTORY);
        close(current);
        current = next;
        if (level == 20) {
            fchmod(current, 0);
        }
    }
    close(current);
    EXPECT_EQ(dos->RemoveStagingDirectory(staging), 0);
    EXPECT_TRUE(fs::is_empty(tree.Path("OUT")));
}

TEST_F(StagingTest, TheDosPathOfAHostPathIsTheDosViewsName) {
    Start();
    tree.File("OUT/Long Name.text", "long");
    tree.File("OUT/A.TXT", "a");
    // The space becomes an underscore, the stem is cut to six characters before ~1, and the
    // extension to three: "Long Name.text" gives LONG_N~1.TEX.
    EXPECT_EQ(dos->DosPathOf(tree.Path("OUT/Long Name.text")), "C:\\OUT\\LONG_N~1.TEX");
    EXPECT_EQ(dos->DosPathOf(tree.Path("OUT")), "C:\\OUT");
    EXPECT_EQ(dos->DosPathOf(tree.Root()), "C:\\");
    // The host's root lies above the drive's root and NONE.TXT does not exist; neither has a DOS
    // name.
    EXPECT_EQ(dos->DosPathOf("/"), std::nullopt);
    EXPECT_EQ(dos->DosPathOf(tree.Path("OUT/NONE.TXT")), std::nullopt);
}

TEST_F(StagingTest, ADriveTheCallerCannotNameShowsNoDosPath) {
    tree.File("files/A.TXT", "a");
    tree.File("node/DOOR.SYS", "door");
    platform::DosSettings settings;
    // The index counts from A: 2 is C and 13 is N.
    settings.DriveRoots[2] = tree.Path("files");
    settings.DriveRoots[13] = tree.Path("node");
    settings.Access[13] = platform::DriveAccess::None;
    settings.WorkingDirectory = tree.Path("files");
    dos = platform::MakePosixDos(settings);
    // DriveRoots still lists the closed drive N, with Named false, whereas DosPathOf gives no path
    // for a file on it.
    const std::vector<platform::DriveRoot> roots = dos->DriveRoots();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0].Letter, 'C');
    EXPECT_EQ(roots[0].Host, tree.Path("files"));
    EXPECT_TRUE(roots[0].Named);
    EXPECT_EQ(roots[1].Letter, 'N');
    EXPECT_EQ(roots[1].Host, tree.Path("node"));
    EXPECT_FALSE(roots[1].Named);
    EXPECT_EQ(dos->DosPathOf(tree.Path("files/A.TXT")), "C:\\A.TXT");
    EXPECT_EQ(dos->DosPathOf(tree.Path("node/DOOR.SYS")), std::nullopt);
}

}  // namespace
}  // namespace korax::testing
