// Drives with an access, as a caller meets them: drive C is the caller's
// file area (write), R a read-only one (read), N the node's own directory
// with DOOR.SYS, the board's files and the archivers' directory (none).
// The door starts in N, as a board starts it in the node directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/caller_session.h"

namespace korax::e2e {
namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

constexpr int LightRed = 12;

// Every entry below a directory with its content ("/" for a directory).
std::map<std::string, std::string> TreeOf(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            tree[relative] = "/";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            tree[relative] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return tree;
}

// Each line with every "N:" turned into "Q:", a letter no drive has.
Lines AsDriveQ(Lines lines) {
    for (std::string& line : lines) {
        for (std::size_t at; (at = line.find("N:")) != std::string::npos;) {
            line[at] = 'Q';
        }
    }
    return lines;
}

// The archivers the board runs from its own directory on N: wrappers that
// hand over to the host's zip and unzip.
const std::string Board = R"([config]
DataDir = N:\
ArchiverDir = N:\ARCBIN\
[archiver 0]
Active = yes
Extension = ZIP
AddCommand = zip -j ~AF ~AI
ExtractCommand = unzip -o -C ~AF ~AI -d ~AP
ListCommand = unzip -l ~AF
)";

class E2eDriveAccess : public ::testing::Test {
  protected:
    void SetUp() override {
        files_.Write("A.TXT", "caller's a\n");
        files_.Write("BIN/HELLO", "#!/bin/sh\necho hello from C > HELLO.OUT\n");
        chmod(files_.Path("BIN/HELLO").c_str(), 0755);
        readOnly_.Write("R.TXT", "read only\n");
        readOnly_.Write("SUB/IN.TXT", "in sub\n");
        fs::create_directories(readOnly_.Path("EMPTY"));
        node_.Write("ARCBIN/zip", "#!/bin/sh\nexec zip \"$@\"\n");
        node_.Write("ARCBIN/unzip", "#!/bin/sh\nexec unzip \"$@\"\n");
        node_.Write("BIN/SECRET", "#!/bin/sh\necho the node's own\n");
        for (const char* program : {"ARCBIN/zip", "ARCBIN/unzip", "BIN/SECRET"}) {
            chmod(node_.Path(program).c_str(), 0755);
        }
        node_.Write("PASSWORD.TXT", "the sysop's password\n");
    }

    std::unique_ptr<CallerSession> Start(std::vector<std::string> arguments = {}) {
        CallerOptions options;
        options.BoardDescription = Board;
        options.Arguments = std::move(arguments);
        options.Environment = {
            {"KORAX_DRIVE_C", files_.Path()},
            {"KORAX_DRIVE_R", readOnly_.Path()},
            {"KORAX_DRIVE_N", node_.Path()},
            {"KORAX_ACCESS_R", "read"},
            {"KORAX_ACCESS_N", "none"},
            {"PATH", node_.Path("BIN") + ":" + files_.Path("BIN") + ":" + getenv("PATH")},
        };
        auto caller = std::make_unique<CallerSession>(node_, options);
        EXPECT_NE(caller->WaitForPrompt(), 0) << caller->ScreenText();
        return caller;
    }

    TempDir files_;
    TempDir readOnly_;
    TempDir node_;
};

TEST_F(E2eDriveAccess, AReadDriveIsReadAndCopiedFrom) {
    ASSERT_EQ(system(("cd '" + readOnly_.Path() + "' && zip -q R.ZIP R.TXT").c_str()), 0);
    auto caller = Start();
    EXPECT_EQ(caller->Run("TYPE R:\\R.TXT"), Lines{"read only"});
    const Lines listing = caller->Run("DIR R:");
    EXPECT_NE(
        std::find_if(listing.begin(), listing.end(),
                     [](const std::string& line) { return line.starts_with("R        TXT"); }),
        listing.end())
        << ::testing::PrintToString(listing);
    EXPECT_EQ(caller->Run("COPY R:\\R.TXT C:\\"),
              (Lines{"R:\\R.TXT --> C:\\R.TXT", "1 file(s) copied"}));
    EXPECT_EQ(caller->Run("R:"), Lines{});
    EXPECT_EQ(caller->Run("CD SUB"), Lines{});
    EXPECT_NE(caller->RowOf("R:\\SUB>"), 0) << caller->ScreenText();
    caller->Run("C:");
    // The board's archiver, run from its directory on N, reads the archive on R.
    const Lines extracted = caller->Run("UNZIP R:\\R.ZIP *.* C:\\OUT\\");
    EXPECT_EQ(std::ifstream(files_.Path("OUT/R.TXT")).good(), true)
        << ::testing::PrintToString(extracted);
}

// Each change on R answers as DOS does for a write-protected disk, at the
// moment the command's DOS call fails: after the searches, the questions
// and the messages that come before it. Nothing on R changes.
TEST_F(E2eDriveAccess, EveryChangeOnAReadDriveIsWriteProtected) {
    files_.Write("OUT.TXT", "for R\n");
    ASSERT_EQ(system(("cd '" + files_.Path() + "' && zip -q X.ZIP A.TXT").c_str()), 0);
    ASSERT_EQ(system(("cd '" + readOnly_.Path() + "' && zip -q R.ZIP R.TXT").c_str()), 0);
    const std::map<std::string, std::string> before = TreeOf(readOnly_.Path());
    auto caller = Start();
    struct Case {
        std::string Command;
        std::vector<std::string> Answers;
        Lines Shown;
    };
    const std::string Protected = "Disk is write-protected";
    const std::vector<Case> cases = {
        {"DEL R:\\R.TXT", {}, {Protected}},
        {"DEL R:\\SUB\\*.*",
         {"y"},
         {"All files in R:\\SUB\\ will be deleted!", "Continue?  (Yes/No) [No] Yes", Protected}},
        {"DEL R:\\NOSUCH.TXT", {}, {"File not found"}},
        {"COPY OUT.TXT R:\\", {}, {Protected, "0 file(s) copied"}},
        {"COPY A.TXT R:\\R.TXT",
         {"y"},
         {"Overwrite R:\\R.TXT?  (Yes/No/All) [No] Yes", Protected, "0 file(s) copied"}},
        {"MOVE OUT.TXT R:\\", {}, {Protected, "0 file(s) moved"}},
        {"MOVE R:\\R.TXT C:\\", {}, {Protected, "0 file(s) moved"}},
        {"MOVE R:\\SUB\\IN.TXT R:\\", {}, {Protected, "0 file(s) moved"}},
        {"R:", {}, {}},
        {"REN R.TXT S.TXT", {}, {Protected}},
        {"REN *.ZIP *.BAK", {}, {Protected}},
        {"C:", {}, {}},
        {"MD R:\\NEW", {}, {Protected}},
        {"RD R:\\EMPTY", {}, {Protected}},
        {"ZIP R:\\R.ZIP A.TXT", {}, {Protected}},
        {"ZIP R:\\NEW.ZIP A.TXT", {}, {Protected}},
        {"UNZIP X.ZIP *.* R:\\", {}, {Protected}},
        {"UNZIP X.ZIP *.* R:\\SUB\\", {}, {Protected}},
    };
    for (const Case& c : cases) {
        const Lines shown =
            c.Answers.empty() ? caller->Run(c.Command) : caller->RunAnswering(c.Command, c.Answers);
        EXPECT_EQ(shown, c.Shown) << c.Command;
        if (std::find(c.Shown.begin(), c.Shown.end(), Protected) != c.Shown.end()) {
            EXPECT_EQ(caller->Foreground(1, caller->RowOf(Protected)), LightRed) << c.Command;
        }
    }
    EXPECT_EQ(TreeOf(readOnly_.Path()), before);
    EXPECT_TRUE(fs::exists(files_.Path("OUT.TXT")));
    EXPECT_FALSE(fs::exists(files_.Path("R.TXT")));
}

// In careful mode the question comes first, as before any change.
TEST_F(E2eDriveAccess, TheCarefulQuestionComesBeforeTheWriteProtection) {
    ASSERT_EQ(system(("cd '" + files_.Path() + "' && zip -q X.ZIP A.TXT").c_str()), 0);
    const std::map<std::string, std::string> before = TreeOf(readOnly_.Path());
    auto caller = Start({"/C+"});
    struct Case {
        std::string Command;
        std::string Confirmed;  // the command as the question shows it
    };
    for (const Case& c :
         {Case{"DEL R:\\R.TXT", "DEL R:\\R.TXT"}, Case{"COPY A.TXT R:\\", "COPY C:\\A.TXT R:\\*.*"},
          Case{"ZIP R:\\NEW.ZIP A.TXT", "ZIP R:\\NEW.ZIP A.TXT"},
          Case{"UNZIP X.ZIP *.* R:\\", "UNZIP C:\\X.ZIP *.* TO R:\\"}}) {
        const Lines shown = caller->RunAnswering(c.Command, {"y"});
        ASSERT_GE(shown.size(), 2u) << c.Command;
        EXPECT_EQ(shown[0], "Confirm command:  " + c.Confirmed + "  (Yes/No) [Yes] Yes")
            << c.Command;
        EXPECT_EQ(shown[1], "Disk is write-protected") << c.Command;
    }
    EXPECT_EQ(TreeOf(readOnly_.Path()), before);
}

// N holds the node's files: to the caller it is a drive that does not
// exist, word for word, while the door started there, read its files there
// and runs the board's archivers from there. The caller starts on C.
TEST_F(E2eDriveAccess, ADriveWithAccessNoneIsNoDriveToTheCaller) {
    ASSERT_EQ(system(("cd '" + files_.Path() + "' && zip -q X.ZIP A.TXT").c_str()), 0);
    auto caller = Start();
    const std::map<std::string, std::string> before = TreeOf(node_.Path());
    EXPECT_NE(caller->RowOf("C:\\>"), 0) << caller->ScreenText();
    for (const std::string command :
         {"DIR N:", "DIR N:\\*.*", "TYPE N:\\DOOR.SYS", "TYPE N:\\PASSWORD.TXT",
          "CD N:", "CD N:\\BIN", "N:", "COPY A.TXT N:\\", "COPY N:\\DOOR.SYS C:\\",
          "MOVE A.TXT N:\\", "DEL N:\\DOOR.SYS", "REN N:\\DOOR.SYS X.SYS", "MD N:\\NEW",
          "RD N:\\BIN", "VOL N:", "IFL N:\\*.*", "ZIP N:\\N.ZIP A.TXT", "UNZIP X.ZIP *.* N:\\",
          "EXT N:\\BIN\\SECRET"}) {
        std::string onQ = command;
        onQ[onQ.find("N:")] = 'Q';
        const Lines missing = caller->Run(onQ);
        EXPECT_EQ(AsDriveQ(caller->Run(command)), missing) << command;
    }
    // The node's BIN is on the host PATH, but not on the caller's.
    EXPECT_EQ(caller->Run("EXT SECRET"), caller->Run("EXT NOSUCH"));
    EXPECT_EQ(caller->Run("EXT HELLO"), (Lines{"", "Process exit code:  0"}));
    std::ifstream out(files_.Path("HELLO.OUT"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), {}), "hello from C\n");
    // The archivers still run from the board's directory on N.
    const Lines listing = caller->Run("IFL X.ZIP");
    EXPECT_NE(std::find_if(listing.begin(), listing.end(),
                           [](const std::string& line) { return line.ends_with(" A.TXT"); }),
              listing.end())
        << ::testing::PrintToString(listing);
    EXPECT_EQ(TreeOf(node_.Path()), before);
    caller->Type("EXIT\r");
    ASSERT_TRUE(caller->Door().WaitForExit());
    EXPECT_EQ(caller->Door().StandardError(), RootWarningHere());
}

}  // namespace
}  // namespace korax::e2e
