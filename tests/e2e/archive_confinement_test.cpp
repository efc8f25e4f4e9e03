// IFL, ZIP and UNZIP against archives and names made to get past the
// drives, with Debian's real archivers: drive C is the node directory, D a
// second drive, and a secret file lies in a directory beside them that no
// drive reaches. Whatever an archive holds, nothing outside the drives is
// written, read or linked to, no existing file is lost, and the caller sees
// DOS paths only.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/archivers.h"
#include "support/caller_session.h"

namespace korax::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string Board = "[config]\nDataDir = N:\\\n" + DemoArchivers() + R"(
[archiver 3]
Active = yes
Extension = OFF
ListCommand = echo ~AF lies beside /usr/share
)";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names below a directory, however deep, '/'-separated.
std::set<std::string> Tree(const fs::path& root) {
    std::set<std::string> names;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        names.insert(it->path().lexically_relative(root).string());
    }
    return names;
}

// Every process below `pid`, as /proc shows the parents.
std::vector<pid_t> Descendants(pid_t pid) {
    std::vector<pid_t> found{pid};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            const std::string stat = ReadAll(entry.path() / "stat");
            const std::size_t close = stat.rfind(')');
            if (close == std::string::npos) {
                continue;
            }
            pid_t parent = 0;
            char state = 0;
            if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2) {
                continue;
            }
            const pid_t child = std::stoi(name);
            if (std::find(found.begin(), found.end(), parent) != found.end() &&
                std::find(found.begin(), found.end(), child) == found.end()) {
                found.push_back(child);
                grew = true;
            }
        }
    }
    found.erase(found.begin());
    return found;
}

class E2eArchiveConfinement : public ::testing::Test {
  protected:
    void SetUp() override { outside_.Write("SECRET.TXT", "the secret\n"); }

    std::unique_ptr<CallerSession> Start(CallerOptions options = {},
                                         const std::string& board = Board) {
        options.BoardDescription = board;
        options.NodeFilesOnDriveN = true;
        options.Environment.insert(options.Environment.end(), {{"KORAX_DRIVE_C", node_.Path()},
                                                               {"KORAX_DRIVE_D", driveD_.Path()},
                                                               {"TEMP", temp_.Path()}});
        auto caller = std::make_unique<CallerSession>(node_, options);
        EXPECT_NE(caller->WaitForPrompt(), 0) << caller->ScreenText();
        return caller;
    }

    // A command's lines, checked for every host path a caller must not see.
    Lines Run(CallerSession& caller, const std::string& command) {
        const Lines lines = caller.Run(command);
        for (const std::string& line : lines) {
            for (const std::string& host :
                 {node_.Path(), driveD_.Path(), outside_.Path(), temp_.Path(), scratch_.Path()}) {
                EXPECT_EQ(line.find(host), std::string::npos) << command << ": " << line;
            }
        }
        EXPECT_TRUE(fs::is_empty(temp_.Path())) << command;
        return lines;
    }

    std::string Host(const std::string& relative) const { return node_.Path(relative); }

    // Nothing has been written, linked or removed outside the drives.
    void ExpectOutsideUntouched() const {
        EXPECT_EQ(Tree(outside_.Path()), (std::set<std::string>{"SECRET.TXT"}));
        EXPECT_EQ(ReadAll(outside_.Path("SECRET.TXT")), "the secret\n");
        EXPECT_EQ(fs::hard_link_count(outside_.Path("SECRET.TXT")), 1u);
    }

    TempDir node_;
    TempDir driveD_;
    TempDir outside_;
    TempDir temp_;
    TempDir scratch_;
};

TEST_F(E2eArchiveConfinement, LinksAnArchiveMakesAreLeftOutAndNoMemberGoesThroughThem) {
    // LINKS: up, a link to the directory outside, and root, a link to "/";
    // THRU: members below up and root. Made for the destinations ZIPOUT
    // (zip, unzip) and LZHOUT (lhasa).
    const std::string rooted = "root" + outside_.Path() + "/ROOTED.TXT";
    for (const std::string type : {"ZIP", "LZH"}) {
        const std::string up = fs::relative(outside_.Path(), fs::path(Host(type + "OUT"))).string();
        if (type == "ZIP") {
            fs::create_directories(scratch_.Path("links"));
            fs::create_directory_symlink(up, scratch_.Path("links/up"));
            fs::create_directory_symlink("/", scratch_.Path("links/root"));
            ASSERT_EQ(Program({"zip", "-q", "-y", Host("LINKS.ZIP"), "up", "root"},
                              scratch_.Path("links")),
                      0);
            scratch_.Write("thru/up/UPPED.TXT", "through up\n");
            scratch_.Write("thru/" + rooted, "through root\n");
            ASSERT_EQ(
                Program({"zip", "-q", "-r", Host("THRU.ZIP"), "up", "root"}, scratch_.Path("thru")),
                0);
        } else {
            node_.Write("LINKS.LZH", LzhArchive({{"up", "", up}, {"root", "", "/"}}));
            node_.Write("THRU.LZH", LzhArchive({{"up/UPPED.TXT", "through up\n", ""},
                                                {rooted, "through root\n", ""}}));
        }
    }
    auto caller = Start();
    for (const std::string type : {"ZIP", "LZH"}) {
        const std::string out = type + "OUT";
        caller->Run("MD " + out);
        const Lines links = Run(*caller, "UNZIP LINKS." + type + " " + out);
        // After the archiver's own lines, in light red.
        ASSERT_GE(links.size(), 2u) << Joined(links);
        EXPECT_EQ(Lines(links.end() - 2, links.end()),
                  (Lines{"C:\\" + out + "\\ROOT -- not extracted",
                         "C:\\" + out + "\\UP -- not extracted"}))
            << Joined(links);
        EXPECT_EQ(caller->Foreground(1, caller->RowOf("\\UP -- not extracted")), 12);
        EXPECT_TRUE(fs::is_empty(Host(out))) << type;

        const Lines through = Run(*caller, "UNZIP THRU." + type + " " + out);
        EXPECT_EQ(ReadAll(Host(out + "/up/UPPED.TXT")), "through up\n") << Joined(through);
        EXPECT_EQ(ReadAll(Host(out + "/" + rooted)), "through root\n") << Joined(through);
        EXPECT_FALSE(fs::is_symlink(Host(out + "/up"))) << type;
    }
    ExpectOutsideUntouched();
}

TEST_F(E2eArchiveConfinement, AHardLinkedMemberIsLeftOut) {
    // arj makes a hard-link entry as a link to the name its first file had,
    // taken from the current directory: UP/SECRET.TXT, where UP leads out
    // (a link such as older doors let archives make; the test puts it there).
    fs::create_directory_symlink(outside_.Path(), Host("UP"));
    scratch_.Write("hl/UP/SECRET.TXT", "decoy\n");
    fs::create_hard_link(scratch_.Path("hl/UP/SECRET.TXT"), scratch_.Path("hl/H"));
    ASSERT_EQ(
        Program({"arj", "a", "-y", Host("HL.ARJ"), "UP/SECRET.TXT", "H"}, scratch_.Path("hl")), 0);
    ASSERT_EQ(Program({"arj", "d", "-y", Host("HL.ARJ"), "UP/SECRET.TXT"}, scratch_.Path("hl")), 0);
    // The kernel sandbox already refuses arj the link to a file off the
    // drives; without it the staging must still leave the member out.
    CallerOptions options;
    options.Environment = {{"KORAX_CONFINE", "off"}};
    auto caller = Start(options);
    caller->Run("MD OUT");
    const Lines unzipped = Run(*caller, "UNZIP HL.ARJ OUT");
    EXPECT_EQ(unzipped.back(), "C:\\OUT\\H -- not extracted") << Joined(unzipped);
    EXPECT_TRUE(fs::is_empty(Host("OUT")));
    EXPECT_EQ(caller->Run("TYPE OUT\\H"), Lines{"File not found"});
    ExpectOutsideUntouched();
}

TEST_F(E2eArchiveConfinement, ANameAnArchiverTakesForAPatternIsNeverHandedToOne) {
    // arj takes a name "*" for every file, and follows links in what it adds.
    node_.Write("STAR/*", "star\n");
    node_.Write("STAR/A.TXT", "a\n");
    fs::create_symlink(outside_.Path("SECRET.TXT"), Host("STAR/S.TXT"));
    node_.Write("[X].ZIP", "not looked at\n");
    auto caller = Start();
    std::string alias;
    for (const std::string& line : caller->Run("DIR STAR")) {
        if (line.starts_with("_~")) {
            alias = line.substr(0, line.find(' '));
        }
    }
    ASSERT_FALSE(alias.empty()) << caller->ScreenText();
    EXPECT_EQ(Run(*caller, "ZIP OUT.ARJ STAR\\" + alias), Lines{"Specified file(s) not found"});
    EXPECT_FALSE(fs::exists(Host("OUT.ARJ")));
    Run(*caller, "ZIP OUT.ARJ STAR\\*.*");
    std::string listing;
    Program({"arj", "l", Host("OUT.ARJ")}, "/", &listing);
    EXPECT_NE(listing.find("A.TXT"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("S.TXT"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" 1 file"), std::string::npos) << listing;
    // An archive whose host name is a pattern is none.
    std::string archive;
    for (const std::string& line : caller->Run("DIR *.ZIP")) {
        if (line.starts_with("_X_")) {
            archive = line.substr(0, line.find(' ')) + ".ZIP";
        }
    }
    ASSERT_FALSE(archive.empty()) << caller->ScreenText();
    caller->Run("MD X");
    EXPECT_EQ(Run(*caller, "UNZIP " + archive + " X"), Lines{"Bad archive name"});
    EXPECT_EQ(Run(*caller, "ZIP " + archive + " STAR\\A.TXT"), Lines{"Bad archive name"});
    EXPECT_EQ(Run(*caller, "IFL " + archive), Lines{});
    EXPECT_EQ(ReadAll(Host("[X].ZIP")), "not looked at\n");
    ExpectOutsideUntouched();
}

TEST_F(E2eArchiveConfinement, OnlyARegularFileIsAnArchive) {
    ASSERT_EQ(mkfifo(Host("HANG.ZIP").c_str(), 0600), 0);
    node_.Directory("DIR.ZIP");
    node_.Write("A.TXT", "a\n");
    auto caller = Start();
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"UNZIP HANG.ZIP", "Archive not found"},    {"UNZIP DIR.ZIP", "Archive not found"},
        {"IFL HANG.ZIP", "File not found"},         {"IFL DIR.ZIP", "File not found"},
        {"ZIP HANG.ZIP A.TXT", "Bad archive name"}, {"ZIP DIR.ZIP A.TXT", "Bad archive name"},
    };
    for (const auto& [command, message] : refusals) {
        EXPECT_EQ(Run(*caller, command), Lines{message}) << command;
    }
    EXPECT_TRUE(fs::is_empty(Host("DIR.ZIP")));
}

TEST_F(E2eArchiveConfinement, AnEndSignalDuringUnzipLeavesEveryOldFileWholeAndNoStaging) {
    scratch_.Write("big/A.TXT", "new a\n");
    scratch_.Write("big/C.TXT", "new c\n");
    {
        std::ofstream big(scratch_.Path("big/BIG.BIN"), std::ios::binary);
        const std::string block(1 << 20, '\0');
        for (int i = 0; i < 256; ++i) {
            big << block;
        }
    }
    ASSERT_EQ(
        Program({"zip", "-q", Host("BIG.ZIP"), "A.TXT", "BIG.BIN", "C.TXT"}, scratch_.Path("big")),
        0);
    fs::remove(scratch_.Path("big/BIG.BIN"));
    const std::set<std::string> old = {"A.TXT", "BIG.BIN", "C.TXT"};
    for (const std::string& name : old) {
        node_.Write("OUT/" + name, "old " + name + "\n");
    }
    auto caller = Start();
    caller->Type("UNZIP BIG.ZIP OUT\r");
    // The archiver is held as soon as the big member is being written,
    // wherever it writes it; then the board ends the door.
    bool held = false;
    for (int look = 0; look < 100000 && !held; ++look) {
        for (const std::string& name : Tree(Host("OUT"))) {
            std::error_code error;
            if (name.ends_with("BIG.BIN") &&
                fs::file_size(Host("OUT/" + name), error) > (1u << 20) && !error) {
                for (const pid_t pid : Descendants(caller->Door().Pid())) {
                    kill(pid, SIGSTOP);
                }
                held = true;
            }
        }
        std::this_thread::sleep_for(100us);
    }
    if (!held) {
        GTEST_SKIP() << "unzip had written its big member before it could be held";
    }
    // Meanwhile another node's caller lists the directory (DIR shows hidden
    // and system entries too): the staging directory is not among them.
    {
        const auto other = Start();
        const Lines listed = other->Run("DIR OUT");
        EXPECT_TRUE(Shows(listed, "5 file(s)")) << Joined(listed);  // . and .. among them
        EXPECT_FALSE(Shows(listed, "KORAX")) << Joined(listed);
    }
    caller->Door().Signal(SIGTERM);
    ASSERT_TRUE(caller->Door().WaitForExit(20s));
    EXPECT_EQ(Tree(Host("OUT")), old);
    for (const std::string& name : old) {
        EXPECT_TRUE(ReadAll(Host("OUT/" + name)) == "old " + name + "\n") << name;
    }
    EXPECT_TRUE(fs::is_empty(temp_.Path()));
}

// The door in a private mount namespace with a 1 MiB file system as drive D.
std::vector<std::string> SmallDriveWrapper(const std::string& mountPoint) {
    return {"/usr/bin/unshare",
            "-m",
            "--propagation",
            "private",
            "/bin/sh",
            "-c",
            "mount -t tmpfs -o size=1m korax-full \"$0\" && exec \"$@\"",
            mountPoint};
}

TEST_F(E2eArchiveConfinement, AFullDriveDuringUnzipLeavesEveryOldFileWhole) {
    const std::string probe =
        "/usr/bin/unshare -m --propagation private /bin/sh -c "
        "'mount -t tmpfs -o size=1m korax-probe " +
        driveD_.Path() + "' >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) {
        GTEST_SKIP() << "a private mount namespace with a small file system is not permitted "
                        "here (unshare -m, mount -t tmpfs): the full-drive extraction is not tried";
    }
    scratch_.Write("full/A.TXT", "new a\n");
    {
        std::ofstream big(scratch_.Path("full/BIG.BIN"), std::ios::binary);
        std::string noise(3 << 20, '\0');
        unsigned state = 12345;
        for (char& byte : noise) {
            state = state * 1103515245 + 12345;
            byte = static_cast<char>(state >> 24);
        }
        big << noise;
    }
    ASSERT_EQ(Program({"zip", "-q", Host("FULL.ZIP"), "A.TXT", "BIG.BIN"}, scratch_.Path("full")),
              0);
    CallerOptions options;
    options.Wrapper = SmallDriveWrapper(driveD_.Path());
    // No reserve: the drive fills up for real and unzip meets the full disk
    // itself (the reserve would end it first, at its next look).
    options.Environment = {{"KORAX_DISK_RESERVE", "0"}};
    auto caller = Start(options);
    const fs::path small = fs::path("/proc") / std::to_string(caller->Door().Pid()) / "root" /
                           fs::path(driveD_.Path()).relative_path();
    std::ofstream(small / "A.TXT") << "old a\n";
    std::ofstream(small / "BIG.BIN") << "old big\n";
    const Lines unzipped = Run(*caller, "UNZIP FULL.ZIP *.* D:\\");
    EXPECT_TRUE(Shows(unzipped, "D:\\BIG.BIN")) << Joined(unzipped);  // unzip's complaint
    EXPECT_EQ(unzipped.back(), "Disk write error") << Joined(unzipped);
    EXPECT_EQ(Tree(small), (std::set<std::string>{"A.TXT", "BIG.BIN"}));
    EXPECT_EQ(ReadAll(small / "A.TXT"), "old a\n");
    EXPECT_TRUE(ReadAll(small / "BIG.BIN") == "old big\n");  // not the cut replacement
}

TEST_F(E2eArchiveConfinement, WhatIsInTheWayIsKeptAndSaidSo) {
    scratch_.Write("w/A.TXT", "new a\n");
    scratch_.Write("w/B.TXT", "new b\n");
    scratch_.Write("w/README", "new readme\n");
    scratch_.Write("w/SUB/C.TXT", "new c\n");
    ASSERT_EQ(Program({"zip", "-q", "-r", Host("W.ZIP"), "A.TXT", "B.TXT", "README", "SUB"},
                      scratch_.Path("w")),
              0);
    node_.Write("OUT/A.TXT", "read-only a\n");
    fs::permissions(Host("OUT/A.TXT"), fs::perms::owner_read);
    node_.Write("OUT/B.TXT", "old b\n");
    node_.Directory("OUT/README");
    node_.Write("OUT/SUB", "a file where a directory comes\n");
    auto caller = Start();
    const Lines unzipped = Run(*caller, "UNZIP W.ZIP OUT");
    ASSERT_GE(unzipped.size(), 3u) << Joined(unzipped);
    EXPECT_EQ(Lines(unzipped.end() - 3, unzipped.end()),
              (Lines{"C:\\OUT\\A.TXT -- not replaced", "C:\\OUT\\README -- not replaced",
                     "C:\\OUT\\SUB -- not replaced"}))
        << Joined(unzipped);
    EXPECT_EQ(ReadAll(Host("OUT/A.TXT")), "read-only a\n");
    EXPECT_EQ(ReadAll(Host("OUT/B.TXT")), "new b\n");
    EXPECT_TRUE(fs::is_empty(Host("OUT/README")));
    EXPECT_EQ(ReadAll(Host("OUT/SUB")), "a file where a directory comes\n");
    EXPECT_EQ(Tree(Host("OUT")), (std::set<std::string>{"A.TXT", "B.TXT", "README", "SUB"}));
}

// A directory member the archive gives no rights, kept in the staging
// directory by a file in its way: the staging directory still goes. Root
// gives up the rights to pass over file modes, as a door's user has none.
TEST_F(E2eArchiveConfinement, AStagedDirectoryWithoutRightsIsRemovedWithItsStaging) {
    scratch_.Write("l/A.TXT", "new a\n");
    fs::create_directory(scratch_.Path("l/LOCKED"));
    fs::permissions(scratch_.Path("l/LOCKED"), fs::perms::none);
    ASSERT_EQ(Program({"zip", "-q", Host("L.ZIP"), "A.TXT", "LOCKED"}, scratch_.Path("l")), 0);
    node_.Write("OUT/LOCKED", "a file where a directory comes\n");
    CallerOptions options;
    if (geteuid() == 0) {
        options.Wrapper = {"/usr/bin/setpriv",
                           "--bounding-set=-dac_override,-dac_read_search,-fowner", "--"};
    }
    auto caller = Start(options);
    const Lines unzipped = Run(*caller, "UNZIP L.ZIP OUT");
    ASSERT_FALSE(unzipped.empty());
    EXPECT_EQ(unzipped.back(), "C:\\OUT\\LOCKED -- not replaced") << Joined(unzipped);
    EXPECT_EQ(ReadAll(Host("OUT/A.TXT")), "new a\n");
    EXPECT_EQ(Tree(Host("OUT")), (std::set<std::string>{"A.TXT", "LOCKED"}));
}

TEST_F(E2eArchiveConfinement, ArchiverOutputShowsDosPathsOnly) {
    scratch_.Write("src/A.TXT", "a\n");
    scratch_.Write("src/Long Name.text", "long\n");
    ASSERT_EQ(
        Program({"zip", "-q", Host("A.ZIP"), "A.TXT", "Long Name.text"}, scratch_.Path("src")), 0);
    ASSERT_EQ(Program({"arj", "a", "-y", Host("B.ARJ"), "A.TXT"}, scratch_.Path("src")), 0);
    node_.Write("C.LZH", LzhArchive({{"HELLO.TXT", "hello\n", ""}}));
    node_.Write("X.OFF", "");
    auto caller = Start();
    EXPECT_EQ(Run(*caller, "IFL A.ZIP").front(), "Archive:  C:\\A.ZIP");
    EXPECT_TRUE(Shows(Run(*caller, "IFL B.ARJ"), "Processing archive: C:\\B.ARJ"));
    caller->Run("MD D:\\OUT");
    const Lines unzipped = Run(*caller, "UNZIP A.ZIP D:\\OUT");
    EXPECT_TRUE(Shows(unzipped, "extracting: D:\\OUT\\LONG_N~1.TEX")) << Joined(unzipped);
    EXPECT_TRUE(Shows(Run(*caller, "UNZIP B.ARJ D:\\OUT"), "D:\\OUT\\A.TXT"));
    EXPECT_TRUE(Shows(Run(*caller, "UNZIP C.LZH D:\\OUT"), "D:\\OUT\\HELLO.TXT"));
    EXPECT_EQ(ReadAll(driveD_.Path("OUT/hello.txt")), "hello\n");
    // A host path on no drive shows nothing of where it is.
    EXPECT_EQ(Run(*caller, "IFL X.OFF"), Lines{"C:\\X.OFF lies beside ?:\\..."});
}

TEST_F(E2eArchiveConfinement, NothingBelowADriveTheCallerCannotNameIsShown) {
    // The board's archivers on a drive of the door's own, where one is missing.
    scratch_.Write("board/BIN/unzip", "#!/bin/sh\necho \"$0 lists $*\"\n");
    fs::permissions(scratch_.Path("board/BIN/unzip"), fs::perms::owner_all);
    node_.Write("A.ZIP", "");
    node_.Write("B.ARJ", "");
    CallerOptions options;
    options.Environment = {{"KORAX_DRIVE_M", scratch_.Path("board")}, {"KORAX_ACCESS_M", "none"}};
    auto caller =
        Start(options, "[config]\nDataDir = N:\\\nArchiverDir = M:\\BIN\\\n" + DemoArchivers());
    EXPECT_EQ(Run(*caller, "IFL A.ZIP"), Lines{"?:\\... lists -l C:\\A.ZIP"});
    const Lines missing = Run(*caller, "IFL B.ARJ");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_TRUE(missing[0].find("?:\\...") != std::string::npos) << missing[0];
    EXPECT_TRUE(missing[0].ends_with("not found")) << missing[0];
}

TEST_F(E2eArchiveConfinement, ZipTakesSeveralNamesAndUnzipADirectoryWithItsBackslash) {
    for (const char* name : {"A.TXT", "B.DOC", "C.DOC"}) {
        node_.Write(std::string("WORK/") + name, name);
    }
    ASSERT_EQ(Program({"zip", "-q", Host("X.ZIP"), "WORK/A.TXT", "WORK/B.DOC"}, Host("")), 0);
    auto caller = Start();
    caller->Run("CD WORK");
    // Each name adds what it matches, once; names that match nothing are
    // passed over unless none matches.
    Run(*caller, "ZIP NEW.ZIP A.TXT B.DOC NOTHERE.TXT *.DOC");
    EXPECT_EQ(ZipMembers(Host("WORK/NEW.ZIP")), (Lines{"A.TXT", "B.DOC", "C.DOC"}));
    EXPECT_EQ(Run(*caller, "ZIP NONE.ZIP NO.TXT *.NOT"), Lines{"Specified file(s) not found"});
    EXPECT_FALSE(fs::exists(Host("WORK/NONE.ZIP")));
    caller->Run("CD \\");
    Run(*caller, "UNZIP X.ZIP OUT\\");
    EXPECT_EQ(Tree(Host("OUT")), (std::set<std::string>{"WORK", "WORK/A.TXT", "WORK/B.DOC"}));
    Run(*caller, "UNZIP X.ZIP D:\\");
    EXPECT_EQ(Tree(driveD_.Path()), (std::set<std::string>{"WORK", "WORK/A.TXT", "WORK/B.DOC"}));
}

}  // namespace
}  // namespace korax::e2e
