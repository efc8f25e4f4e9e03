// IFL, ZIP and UNZIP as a caller sees them, with Debian's real archivers
// (zip and unzip, arj, lhasa) on archives the test makes with them; lhasa
// cannot make an archive, so the test writes its LZH archives itself, in the
// stored method. Drive C is the node directory; TEMP names a directory of
// the test's own, so that every command is seen to leave no temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/archivers.h"
#include "support/caller_session.h"

namespace korax::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int Cyan = 3;
constexpr int LightRed = 12;

// The demo node's archivers (ZIP, ARJ and LZH in slots 0 to 2), and types
// for each way a type can fail.
const std::string Board = "[config]\nDataDir = N:\\\n" + DemoArchivers() + R"(
[archiver 3]
Active = no
Extension = RAR
ListCommand = unrar l ~AF
[archiver 4]
Active = yes
Extension = ARC
ExtractCommand = PKXARC ~AF
[archiver 5]
Active = yes
Extension = MIS
AddCommand = korax-missing-archiver a ~AF ~AI
ExtractCommand = korax-missing-archiver x ~AF
ListCommand = korax-missing-archiver l ~AF
[archiver 6]
Active = yes
Extension = SLO
ListCommand = sleep 60; echo ~AF
)";

const std::string PageQuestion = "Press N to stop, any other key to continue . . .";

// The tree:
//   C:\ARC    A.ZIP (A.TXT, README, lower.txt), B.ARJ (B.TXT, NOTES),
//             C.LZH (HELLO.TXT, NODOT), README, X.RAR, Y.ARC, Z.XYZ, Q.MIS
//   C:\WORK   A.TXT, B.DOC, C.DOC, .hidden.doc
class E2eArchiveCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path c = node_.Path();
        const fs::path source = scratch_.Path();
        node_.Write("ARC/README", "not an archive\n");
        for (const char* name : {"ARC/X.RAR", "ARC/Y.ARC", "ARC/Z.XYZ", "ARC/Q.MIS"}) {
            node_.Write(name, "data\n");
        }
        scratch_.Write("A.TXT", "member a\n");
        scratch_.Write("README", "member readme\n");
        scratch_.Write("lower.txt", "member lower\n");
        scratch_.Write("B.TXT", "member b\n");
        scratch_.Write("NOTES", "member notes\n");
        ASSERT_EQ(Program({"zip", "-q", (c / "ARC/A.ZIP").string(), "A.TXT", "README", "lower.txt"},
                          source),
                  0);
        ASSERT_EQ(Program({"arj", "a", "-y", (c / "ARC/B.ARJ").string(), "B.TXT", "NOTES"}, source),
                  0);
        node_.Write("ARC/C.LZH", LzhArchive({{"HELLO.TXT", "hello\n"}, {"NODOT", "no dot\n"}}));
        node_.Write("WORK/A.TXT", "work a\n");
        node_.Write("WORK/B.DOC", "work b\n");
        node_.Write("WORK/C.DOC", "work c\n");
        node_.Write("WORK/.hidden.doc", "hidden\n");
    }

    std::unique_ptr<CallerSession> Start(std::vector<std::string> arguments = {},
                                         const std::string& board = Board,
                                         const std::string& temp = "") {
        CallerOptions options;
        options.BoardDescription = board;
        options.Arguments = std::move(arguments);
        options.NodeFilesOnDriveN = true;
        options.Environment = {{"KORAX_DRIVE_C", node_.Path()},
                               {"TEMP", temp.empty() ? temp_.Path() : temp}};
        auto caller = std::make_unique<CallerSession>(node_, options);
        EXPECT_NE(caller->WaitForPrompt(), 0) << caller->ScreenText();
        return caller;
    }

    // Runs a command and checks that it left no temporary file.
    Lines Run(CallerSession& caller, const std::string& command) {
        Lines output = caller.Run(command);
        EXPECT_TRUE(fs::is_empty(temp_.Path())) << command;
        return output;
    }

    // Each command is refused with its one line, in light red.
    void ExpectRefusals(CallerSession& caller,
                        const std::vector<std::pair<std::string, std::string>>& refusals) {
        for (const auto& [command, message] : refusals) {
            EXPECT_EQ(Run(caller, command), Lines{message}) << command;
            EXPECT_EQ(caller.Foreground(1, caller.RowOf(message)), LightRed) << command;
        }
    }

    std::string Host(const std::string& relative) const { return node_.Path(relative); }

    TempDir node_;
    TempDir temp_;
    TempDir scratch_;
};

TEST_F(E2eArchiveCommands, IflListsEachArchiveWithItsArchiverAndNamesWhatItCannot) {
    auto caller = Start();
    const CallerTerminal::Mark mark = caller->Here();
    caller->Type("IFL ARC\\*.*\r");
    // The three listings fill the page with 24 lines (lhasa's last).
    ASSERT_TRUE(caller->WaitForTimes("continue . . .", 1)) << caller->ScreenText();
    caller->Type(" ");
    const Lines output = caller->OutputSince(mark);
    EXPECT_TRUE(fs::is_empty(temp_.Path()));
    ASSERT_GT(output.size(), 25u);
    EXPECT_TRUE(output[23].starts_with(" Total         2 files")) << output[23];
    EXPECT_EQ(output[24], PageQuestion);
    // A missing archiver says so in its shell's words.
    EXPECT_TRUE(output[25].ends_with("korax-missing-archiver: not found")) << output[25];
    const std::string text = Joined(output);
    // unzip -l, then the fixed list commands arj l and lha l.
    EXPECT_TRUE(Shows(output, "Archive:  C:\\ARC\\A.ZIP")) << text;
    for (const char* member : {"A.TXT", "README", "lower.txt", "B.TXT", "NOTES"}) {
        EXPECT_TRUE(Shows(output, member)) << member << "\n" << text;
    }
    EXPECT_TRUE(Shows(output, "Processing archive: C:\\ARC\\B.ARJ")) << text;
    EXPECT_TRUE(Shows(output, "hello.txt")) << text;  // lhasa shows level 0 names in lower case
    EXPECT_TRUE(Shows(output, "nodot")) << text;
    for (const char* refusal :
         {"C:\\ARC\\README -- disabled archive type", "C:\\ARC\\X.RAR -- disabled archive type",
          "C:\\ARC\\Y.ARC -- unsupported archive type", "C:\\ARC\\Z.XYZ -- unknown archive type"}) {
        EXPECT_NE(std::find(output.begin(), output.end(), refusal), output.end()) << refusal << "\n"
                                                                                  << text;
    }
    const int refused = caller->RowOf("C:\\ARC\\Z.XYZ -- unknown archive type");
    ASSERT_NE(refused, 0) << caller->ScreenText();
    EXPECT_EQ(caller->Foreground(1, refused), LightRed);

    EXPECT_EQ(Run(*caller, "IFL ARC\\A.ZIP").front(), "Archive:  C:\\ARC\\A.ZIP");
    EXPECT_EQ(caller->Foreground(1, caller->RowOf("Archive:  ")), Cyan);
    EXPECT_EQ(Run(*caller, "IFL"), Lines{"Required parameter missing"});
    EXPECT_EQ(Run(*caller, "IFL ARC\\*.NOT"), Lines{"File not found"});
    EXPECT_EQ(Run(*caller, "IFL NOWHERE\\*.*"), Lines{"Path not found"});
    const Lines help = Run(*caller, "IFL /?");
    ASSERT_GE(help.size(), 3u);
    EXPECT_EQ(help[1], "IFL [drive:][path]filespec");
}

TEST_F(E2eArchiveCommands, IflPausesAfter24LinesAndNGoesOnWithTheNextArchive) {
    std::vector<std::string> words = {"zip", "-q", Host("PAGE/BIG.ZIP")};
    for (int n = 101; n <= 130; ++n) {
        const std::string name = "M" + std::to_string(n) + ".TXT";
        scratch_.Write(name, name);
        words.push_back(name);
    }
    node_.Directory("PAGE");
    ASSERT_EQ(Program(words, scratch_.Path()), 0);
    ASSERT_EQ(Program({"zip", "-q", Host("PAGE/SMALL.ZIP"), "A.TXT"}, scratch_.Path()), 0);
    auto caller = Start();
    const CallerTerminal::Mark mark = caller->Here();
    caller->Type("IFL PAGE\\*.ZIP\r");
    ASSERT_TRUE(caller->WaitForTimes("continue . . .", 1)) << caller->ScreenText();
    caller->Type("n");
    // The page is still full: the next archive's first line asks again.
    ASSERT_TRUE(caller->WaitForTimes("continue . . .", 2)) << caller->ScreenText();
    caller->Type(" ");
    const Lines output = caller->OutputSince(mark);
    ASSERT_GE(output.size(), 29u) << Joined(output);
    EXPECT_EQ(output[0], "Archive:  C:\\PAGE\\BIG.ZIP");
    EXPECT_TRUE(output[3].ends_with("M101.TXT")) << output[3];
    EXPECT_TRUE(output[23].ends_with("M121.TXT")) << output[23];  // the 24th line
    EXPECT_EQ(output[24], PageQuestion);
    EXPECT_EQ(output[25], "Archive:  C:\\PAGE\\SMALL.ZIP");
    EXPECT_EQ(output[26], PageQuestion);
    EXPECT_TRUE(Shows(Lines(output.begin() + 27, output.end()), "A.TXT")) << Joined(output);
    EXPECT_FALSE(Shows(output, "M122.TXT")) << Joined(output);
    EXPECT_TRUE(fs::is_empty(temp_.Path()));

    // A caller who hangs up at the pause leaves no temporary file either.
    caller->Type("IFL PAGE\\BIG.ZIP\r");
    ASSERT_TRUE(caller->WaitForTimes("continue . . .", 3)) << caller->ScreenText();
    EXPECT_FALSE(fs::is_empty(temp_.Path()));
    caller->HangUp();
    EXPECT_TRUE(caller->Door().WaitForExit());
    EXPECT_TRUE(fs::is_empty(temp_.Path()));
}

TEST_F(E2eArchiveCommands, ZipCreatesAnArchiveAndAddsToItWithBareNames) {
    auto caller = Start();
    caller->Run("CD WORK");
    EXPECT_TRUE(Shows(Run(*caller, "ZIP NEW.ZIP A.TXT"), "adding: A.TXT"));
    EXPECT_EQ(ZipMembers(Host("WORK/NEW.ZIP")), (Lines{"A.TXT"}));
    // Every file the name matches, as DIR shows them: the hidden one is left out.
    const Lines added = Run(*caller, "ZIP NEW.ZIP *.DOC");
    EXPECT_TRUE(Shows(added, "adding: B.DOC")) << Joined(added);
    EXPECT_TRUE(Shows(added, "adding: C.DOC")) << Joined(added);
    EXPECT_EQ(ZipMembers(Host("WORK/NEW.ZIP")), (Lines{"A.TXT", "B.DOC", "C.DOC"}));
    // Another directory, another archiver.
    Run(*caller, "ZIP \\ARC\\NEW.ARJ \\WORK\\B.DOC");
    std::string listing;
    Program({"arj", "l", Host("ARC/NEW.ARJ")}, "/", &listing);
    EXPECT_NE(listing.find("B.DOC"), std::string::npos) << listing;

    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"ZIP", "Required parameter(s) missing"},
        {"ZIP X.ZIP", "Required parameter(s) missing"},
        {"ZIP *.ZIP A.TXT", "Bad archive name"},
        {"ZIP X.ZIP NOFILE.TXT", "Specified file(s) not found"},
        {"ZIP X.ZIP \\WORK", "Specified file(s) not found"},
        {"ZIP X.QQQ A.TXT", "C:\\WORK\\X.QQQ -- unknown archive type"},
        {"ZIP X.RAR A.TXT", "C:\\WORK\\X.RAR -- disabled archive type"},
        {"ZIP X.LZH A.TXT", "C:\\WORK\\X.LZH -- disabled archive type"},
    };
    ExpectRefusals(*caller, refusals);
    EXPECT_FALSE(fs::exists(Host("WORK/X.ZIP")));
    EXPECT_TRUE(Shows(Run(*caller, "ZIP X.MIS A.TXT"), "korax-missing-archiver: not found"));
    const Lines help = Run(*caller, "ZIP /?");
    ASSERT_GE(help.size(), 3u);
    EXPECT_EQ(help[1], "ZIP [drive:][path]filespec filelist");
}

TEST_F(E2eArchiveCommands, UnzipExtractsWhatAndWhereTheCallerSays) {
    auto caller = Start();
    for (const char* directory : {"HERE", "OUT", "ARJOUT", "LZHOUT"}) {
        caller->Run(std::string("MD ") + directory);
    }
    caller->Run("CD HERE");
    // Everything, here, the member without a dot included.
    const Lines all = Run(*caller, "UNZIP \\ARC\\A.ZIP");
    EXPECT_TRUE(Shows(all, "Archive:  C:\\ARC\\A.ZIP")) << Joined(all);
    for (const char* name : {"HERE/A.TXT", "HERE/README", "HERE/lower.txt"}) {
        EXPECT_TRUE(fs::exists(Host(name))) << name << "\n" << Joined(all);
    }
    caller->Run("CD \\");
    // Into a directory named alone; one member, whatever its case, into a
    // directory named with a backslash; a member here although a file of
    // its name is here too.
    Run(*caller, "UNZIP ARC\\A.ZIP OUT");
    EXPECT_TRUE(fs::exists(Host("OUT/README")));
    Run(*caller, "UNZIP ARC\\A.ZIP LOWER.TXT NEW\\");
    EXPECT_TRUE(fs::exists(Host("NEW/lower.txt")));
    EXPECT_FALSE(fs::exists(Host("NEW/A.TXT")));
    node_.Write("A.TXT", "old\n");
    const Lines named = Run(*caller, "UNZIP ARC\\A.ZIP A.TXT B.TXT");
    EXPECT_EQ(node_.Read("A.TXT"), "member a\n");
    EXPECT_TRUE(Shows(named, "B.TXT")) << Joined(named);  // unzip says it did not match
    // arj and lhasa.
    Run(*caller, "UNZIP ARC\\B.ARJ ARJOUT");
    EXPECT_EQ(node_.Read("ARJOUT/NOTES"), "member notes\n");
    Run(*caller, "UNZIP ARC\\C.LZH LZHOUT");
    EXPECT_EQ(node_.Read("LZHOUT/nodot"), "no dot\n");

    // A damaged archive: the archiver's complaint reaches the caller.
    node_.Write("ARC/BAD.ZIP", "not a zip archive at all\n");
    const Lines damaged = Run(*caller, "UNZIP ARC\\BAD.ZIP OUT");
    EXPECT_TRUE(Shows(damaged, "End-of-central-directory signature not found")) << Joined(damaged);

    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"UNZIP", "Required parameter missing"},
        {"UNZIP NOPE.ZIP", "Archive not found"},
        {"UNZIP ARC\\*.ZIP", "Bad archive name"},
        {"UNZIP ARC\\X.RAR", "C:\\ARC\\X.RAR -- disabled archive type"},
        {"UNZIP ARC\\Z.XYZ", "C:\\ARC\\Z.XYZ -- unknown archive type"},
        {"UNZIP ARC\\A.ZIP -D \\ELSEWHERE", "Invalid parameter"},
        {"UNZIP ARC\\A.ZIP A.TXT -X OUT", "Invalid parameter"},
    };
    ExpectRefusals(*caller, refusals);
    EXPECT_FALSE(fs::exists(Host("ELSEWHERE")));
    const Lines help = Run(*caller, "UNZIP /?");
    ASSERT_GE(help.size(), 3u);
    EXPECT_EQ(help[1], "UNZIP [drive:][path]filespec filelist [destination]");
}

TEST_F(E2eArchiveCommands, MembersThatNameAPlaceOutsideLandInsideTheDestination) {
    // ../UP.TXT, a link to a directory outside, and a file to be written
    // through that link; in LZH and ARJ also absolute names.
    const fs::path outside = scratch_.Path("outside");
    fs::create_directories(outside);
    scratch_.Write("UP.TXT", "up\n");
    scratch_.Write("in2/LINK/THROUGH.TXT", "through\n");
    fs::create_directories(scratch_.Path("in"));
    fs::create_directory_symlink(outside, scratch_.Path("in/LINK"));
    ASSERT_EQ(Program({"zip", "-q", "-y", Host("ARC/EVIL.ZIP"), "../UP.TXT", "LINK"},
                      scratch_.Path("in")),
              0);
    ASSERT_EQ(
        Program({"zip", "-q", Host("ARC/EVIL.ZIP"), "LINK/THROUGH.TXT"}, scratch_.Path("in2")), 0);
    const std::string absolute = scratch_.Path("ABS.TXT");
    node_.Write("ARC/EVIL.LZH", LzhArchive({{"../LUP.TXT", "up\n"}, {absolute, "abs\n"}}));
    // arj keeps the paths as given with -jf; the files are gone again before
    // the extraction.
    scratch_.Write("AUP.TXT", "up\n");
    const std::string arjAbsolute = scratch_.Path("AABS.TXT");
    scratch_.Write("AABS.TXT", "abs\n");
    ASSERT_EQ(Program({"arj", "a", "-y", "-jf", Host("ARC/EVIL.ARJ"), "../AUP.TXT", arjAbsolute},
                      scratch_.Path("in")),
              0);
    fs::remove(scratch_.Path("AUP.TXT"));
    fs::remove(arjAbsolute);

    auto caller = Start();
    caller->Run("MD IN1");
    caller->Run("MD IN2");
    caller->Run("MD IN3");
    const Lines zip = Run(*caller, "UNZIP ARC\\EVIL.ZIP IN1");
    const Lines lzh = Run(*caller, "UNZIP ARC\\EVIL.LZH IN2");
    EXPECT_TRUE(fs::exists(Host("IN1/UP.TXT"))) << Joined(zip);
    EXPECT_FALSE(fs::exists(Host("UP.TXT"))) << Joined(zip);
    EXPECT_TRUE(fs::is_empty(outside)) << Joined(zip);
    EXPECT_FALSE(fs::exists(Host("LUP.TXT"))) << Joined(lzh);
    EXPECT_FALSE(fs::exists(absolute)) << Joined(lzh);
    EXPECT_TRUE(fs::exists(Host("IN2") + absolute)) << Joined(lzh);
    const Lines arj = Run(*caller, "UNZIP ARC\\EVIL.ARJ IN3");
    EXPECT_TRUE(fs::exists(Host("IN3/AUP.TXT"))) << Joined(arj);
    EXPECT_FALSE(fs::exists(scratch_.Path("AUP.TXT"))) << Joined(arj);
    EXPECT_FALSE(fs::exists(Host("AUP.TXT"))) << Joined(arj);
    EXPECT_FALSE(fs::exists(arjAbsolute)) << Joined(arj);
    EXPECT_TRUE(fs::exists(Host("IN3") + arjAbsolute)) << Joined(arj);
}

// Names that are shell syntax, as host file names and as the caller's words.
const std::vector<std::string> HostileNames = {
    "a;touch PWNED1;.txt", "$(touch PWNED2).txt",  "`touch PWNED3`.txt",
    "q'uote\"s.txt",       "a&b|touch PWNED4.txt", "new\nline.txt",
};

TEST_F(E2eArchiveCommands, NamesThatAreShellSyntaxStayNames) {
    for (const std::string& name : HostileNames) {
        node_.Write("HOST/" + name, name);
    }
    ASSERT_EQ(Program({"zip", "-q", Host("HOST/x;touch PWNED5;.zip"), "A.TXT"}, scratch_.Path()),
              0);
    auto caller = Start();
    caller->Run("MD OUT");
    caller->Run("MD OUT2");
    // The hostile archive as the DOS view shows it.
    const Lines dir = caller->Run("DIR HOST\\*.ZIP");
    const auto entry = std::find_if(dir.begin(), dir.end(), [](const std::string& line) {
        return line.size() > 12 && line.substr(9, 3) == "ZIP";
    });
    ASSERT_NE(entry, dir.end()) << Joined(dir);
    std::string alias = entry->substr(0, 8);
    alias.erase(alias.find_last_not_of(' ') + 1);
    alias += ".ZIP";

    const Lines zipped = Run(*caller, "ZIP OUT\\H.ZIP HOST\\*.TXT");
    Lines expected = ZipMembers(Host("OUT/H.ZIP"));
    for (const std::string& name :
         {HostileNames[0], HostileNames[1], HostileNames[2], HostileNames[3], HostileNames[4]}) {
        EXPECT_NE(std::find(expected.begin(), expected.end(), name), expected.end())
            << name << "\n"
            << Joined(zipped);
    }
    const Lines listed = Run(*caller, "IFL HOST\\" + alias);
    EXPECT_TRUE(Shows(listed, "A.TXT")) << Joined(listed);
    Run(*caller, "UNZIP HOST\\" + alias + " OUT");
    EXPECT_TRUE(fs::exists(Host("OUT/A.TXT")));
    Run(*caller, "UNZIP OUT\\H.ZIP OUT2");
    for (std::size_t n = 0; n < 5; ++n) {
        EXPECT_TRUE(fs::exists(Host("OUT2/" + HostileNames[n]))) << HostileNames[n];
    }
    // unzip drops the line feed from the last one's name.
    EXPECT_EQ(std::distance(fs::directory_iterator(Host("OUT2")), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(HostileNames.size()));
    // The caller's own words.
    Run(*caller, "UNZIP OUT\\H.ZIP $(TOUCH PWNED6) ;TOUCH PWNED7; `TOUCH PWNED8` OUT");
    Run(*caller, "UNZIP OUT\\H.ZIP '|TOUCH PWNED9' \"&TOUCH PWNED10\" OUT");
    for (const fs::path& root : {fs::path(node_.Path()), fs::path(scratch_.Path())}) {
        for (const auto& found : fs::recursive_directory_iterator(root)) {
            const std::string name = found.path().filename().string();
            EXPECT_FALSE(name.starts_with("PWNED")) << found.path();
        }
    }
}

TEST_F(E2eArchiveCommands, ArchiverDirIsTheHostDirectoryInFrontOfTheTemplate) {
    node_.Write("BIN/unzip", "#!/bin/sh\necho \"wrapped $*\"\n");
    fs::permissions(Host("BIN/unzip"), fs::perms::owner_all);
    const std::string& board = Board;
    {
        auto caller = Start({}, "[config]\nArchiverDir = C:\\BIN\\\n" + board.substr(9));
        EXPECT_EQ(Run(*caller, "IFL ARC\\A.ZIP"), Lines{"wrapped -l C:\\ARC\\A.ZIP"});
    }
    auto caller = Start({}, "[config]\nArchiverDir = C:\\NOWHERE\\\n" + board.substr(9));
    const Lines missing = Run(*caller, "IFL ARC\\A.ZIP");
    EXPECT_TRUE(Shows(missing, "not found")) << Joined(missing);
    EXPECT_EQ(caller->Run("CD"), Lines{"C:\\"});  // the door goes on
}

TEST_F(E2eArchiveCommands, WithoutATemporaryFileNoArchiverRuns) {
    // No file can be made in /proc, not even by root.
    auto caller = Start({}, Board, "/proc");
    caller->Run("CD WORK");
    EXPECT_EQ(caller->Run("ZIP NEW.ZIP A.TXT"), Lines{"Unable to create temporary file"});
    EXPECT_EQ(caller->Foreground(1, caller->RowOf("Unable to create")), LightRed);
    EXPECT_FALSE(fs::exists(Host("WORK/NEW.ZIP")));
    EXPECT_EQ(caller->Run("UNZIP \\ARC\\A.ZIP"), Lines{"Unable to create temporary file"});
    EXPECT_FALSE(fs::exists(Host("WORK/README")));
    EXPECT_EQ(caller->Run("IFL \\ARC\\?.*"),
              (Lines{"Error viewing archive", "Error viewing archive", "Error viewing archive",
                     "Error viewing archive", "C:\\ARC\\X.RAR -- disabled archive type",
                     "C:\\ARC\\Y.ARC -- unsupported archive type",
                     "C:\\ARC\\Z.XYZ -- unknown archive type"}));
}

// SIGTERM from the board, SIGINT and SIGQUIT from a terminal or a script:
// each ends the door the normal way, whose exit handler erases the file.
TEST_F(E2eArchiveCommands, TheBoardEndingTheDoorDuringAnArchiverLeavesNoTemporaryFile) {
    node_.Write("ARC/S.SLO", "slow\n");
    for (const int signal : {SIGTERM, SIGINT, SIGQUIT}) {
        auto caller = Start();
        caller->Type("IFL ARC\\S.SLO\r");
        ASSERT_TRUE(caller->WaitUntil([&] { return !fs::is_empty(temp_.Path()); })) << signal;
        caller->Door().Signal(signal);
        ASSERT_TRUE(caller->Door().WaitForExit()) << signal;
        EXPECT_EQ(caller->Door().ExitCode(), 0) << signal;
        EXPECT_TRUE(fs::is_empty(temp_.Path())) << signal;
        EXPECT_NE(caller->Door().ScreenDump().find("Exiting KORAX. . ."), std::string::npos)
            << signal;
    }
}

// The names in a host directory.
Lines NamesIn(const fs::path& directory) {
    Lines names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// zip would work on 16 GiB for more than a minute: a caller who hangs up
// ends it and the door at once, and zip, given the grace, removes its
// temporary file (the archive is never made).
TEST_F(E2eArchiveCommands, AHangUpDuringALongZipEndsItAndTheDoorAtOnce) {
    node_.Write("LONG/BIG.BIN", "");
    fs::resize_file(Host("LONG/BIG.BIN"), 16ull << 30);
    auto caller = Start();
    caller->Type("ZIP LONG\\BIG.ZIP LONG\\BIG.BIN\r");
    ASSERT_TRUE(caller->WaitUntil([&] { return NamesIn(Host("LONG")).size() > 1; }))
        << "zip's temporary file never appeared";
    caller->HangUp();
    ASSERT_TRUE(caller->Door().WaitForExit(std::chrono::seconds(10)));
    EXPECT_EQ(NamesIn(Host("LONG")), Lines{"BIG.BIN"});
    EXPECT_TRUE(fs::is_empty(temp_.Path()));
}

// An archive bomb: 256 MiB of zeros in a quarter of a mebibyte. Drive D
// is a file system of 128 MiB keeping 96 MiB free: unzip is ended once it
// has written the rest (well before the disk is full, where unzip would
// say so itself), the caller is told, nothing of the member stays, and the
// door goes on.
TEST_F(E2eArchiveCommands, AnArchiveBombStopsAtTheDiskReserve) {
    const TempDir driveD;
    CallerOptions options;
    options.Wrapper = SmallDriveWrapper(driveD.Path(), "128m");
    if (options.Wrapper.empty()) {
        GTEST_SKIP() << "a private mount namespace with a small file system is not permitted "
                        "here (unshare -m, mount -t tmpfs): the bomb is not tried";
    }
    scratch_.Write("ZEROS", "");
    fs::resize_file(scratch_.Path("ZEROS"), 256u << 20);
    ASSERT_EQ(Program({"zip", "-q", Host("BOMB.ZIP"), "ZEROS"}, scratch_.Path()), 0);
    options.BoardDescription = Board;
    options.NodeFilesOnDriveN = true;
    options.Environment = {{"KORAX_DRIVE_C", node_.Path()},
                           {"KORAX_DRIVE_D", driveD.Path()},
                           {"KORAX_DISK_RESERVE", "96M"},
                           {"TEMP", temp_.Path()}};
    CallerSession caller(node_, options);
    ASSERT_NE(caller.WaitForPrompt(), 0) << caller.ScreenText();
    const fs::path smallDrive = fs::path("/proc") / std::to_string(caller.Door().Pid()) / "root" /
                                fs::path(driveD.Path()).relative_path();
    EXPECT_EQ(Run(caller, "UNZIP BOMB.ZIP *.* D:\\"), Lines{"Disk write error"});
    EXPECT_EQ(NamesIn(smallDrive), Lines{});
    EXPECT_EQ(caller.Run("VOL D:").size(), 2u) << "the door goes on";
}

// ZIP onto a drive of 128 MiB keeping 100 MiB free, of 64 MiB that do not
// compress: zip is ended once its temporary file has taken the rest, and
// removes it in its grace; no archive is made.
TEST_F(E2eArchiveCommands, ZipStopsAtTheDiskReserveAndLeavesNothing) {
    const TempDir driveD;
    CallerOptions options;
    options.Wrapper = SmallDriveWrapper(driveD.Path(), "128m");
    if (options.Wrapper.empty()) {
        GTEST_SKIP() << "a private mount namespace with a small file system is not permitted "
                        "here (unshare -m, mount -t tmpfs): the reserve is not tried";
    }
    {
        std::ofstream noise(Host("NOISE.BIN"), std::ios::binary);
        std::string block(1 << 20, '\0');
        std::uint32_t state = 12345;
        for (int mebibyte = 0; mebibyte < 64; ++mebibyte) {
            for (char& byte : block) {
                state = state * 1103515245 + 12345;
                byte = static_cast<char>(state >> 24);
            }
            noise << block;
        }
    }
    options.BoardDescription = Board;
    options.NodeFilesOnDriveN = true;
    options.Environment = {{"KORAX_DRIVE_C", node_.Path()},
                           {"KORAX_DRIVE_D", driveD.Path()},
                           {"KORAX_DISK_RESERVE", "100M"},
                           {"TEMP", temp_.Path()}};
    CallerSession caller(node_, options);
    ASSERT_NE(caller.WaitForPrompt(), 0) << caller.ScreenText();
    const fs::path smallDrive = fs::path("/proc") / std::to_string(caller.Door().Pid()) / "root" /
                                fs::path(driveD.Path()).relative_path();
    EXPECT_EQ(Run(caller, "ZIP D:\\NOISE.ZIP NOISE.BIN"), Lines{"Disk write error"});
    EXPECT_EQ(NamesIn(smallDrive), Lines{});
}

}  // namespace
}  // namespace korax::e2e
