// The exit handler: a file registered in ExitRegistrations is closed and
// gone after every way the door ends once start-up is done, and the chain
// of end-of-run routines goes on after the handler.
#include "startup/exit_handler.h"

#include <gtest/gtest.h>

#include <functional>

#include "shell/shell.h"
#include "startup_fixture.h"

namespace korax::startup {
namespace {

// Lives outside the fixture because EarlierRoutine takes no arguments and has no other place to
// record its call. It outlasts a test, so a test that reads it must clear it first.
std::vector<std::string> Calls;

void EarlierRoutine() {
    Calls.push_back("earlier");
}

class ExitHandlerTest : public testing::StartUpFixture {
  protected:
    // A real file, open for writing, registered as a copy or an archive
    // command registers its file.
    void RegisterOpenFile(const std::string& name) {
        // A failed ASSERT in this helper leaves the helper alone, not the test that called it.
        platform::FileHandle handle = -1;
        ASSERT_EQ(platform::Dos().CreateFile(name, handle), 0);
        const std::string data = "half a copy";
        std::size_t count = 0;
        ASSERT_EQ(
            platform::Dos().WriteFile(
                handle, {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, count),
            0);
        // Both registrations carry the same handle and name, so the handler has to close the file
        // and then delete it. Tests that want one of the two replace the other afterwards.
        ExitRegistrations.PendingCloseFile = PendingFile{true, handle, name};
        ExitRegistrations.PendingEraseFile = PendingFile{true, handle, name};
        handle_ = handle;
    }

    // Probes by closing: success means that the handle was still open, and the probe itself then
    // closes it. Ask once per handle, since a second call would not see the first state.
    bool HandleStillOpen() const { return platform::Dos().CloseFile(handle_) == 0; }

    // A node whose start-up runs to the end.
    void StartNode(int minutes = 60) {
        Write("DOOR.SYS", DoorSys("COM0:", minutes));
        WriteBoard(BoardHere());
        // False is the result when start-up lets the door go on to the shell. The screen rows are
        // printed on failure because the reason would be shown there.
        ASSERT_FALSE(RunStartUp({})) << ::testing::PrintToString(Rows());
        ASSERT_EQ(platform::ExitProc, &ExitHandler);
    }

    platform::FileHandle handle_ = -1;
};

TEST_F(ExitHandlerTest, ClosesAndDeletesTheRegisteredFileAndTheChainGoesOn) {
    Calls.clear();
    // Must be set before InstallExitHandler, which takes over ExitProc and has to remember the
    // routine it found there for the chain to go on.
    platform::ExitProc = EarlierRoutine;
    InstallExitHandler();
    RegisterOpenFile("COPY.TMP");

    platform::RunEndOfRunChain();

    EXPECT_FALSE(std::filesystem::exists(Node / "COPY.TMP"));
    EXPECT_FALSE(HandleStillOpen());
    EXPECT_EQ(Calls, std::vector<std::string>{"earlier"});
    // The chain is used up once it has run, so a test that wants the handler again must install it
    // again.
    EXPECT_EQ(platform::ExitProc, nullptr);
    EXPECT_FALSE(ExitRegistrations.PendingCloseFile.Set);
    EXPECT_FALSE(ExitRegistrations.PendingEraseFile.Set);
}

TEST_F(ExitHandlerTest, ErasesAClosedFileAndClosesWithoutErasing) {
    InstallExitHandler();
    Write("LIST.TMP", "a listing");
    // A handle of -1 stands for a file that is already closed: there is nothing to close, just a
    // name to erase.
    ExitRegistrations.PendingEraseFile = PendingFile{true, -1, "LIST.TMP"};
    platform::RunEndOfRunChain();
    EXPECT_FALSE(std::filesystem::exists(Node / "LIST.TMP"));

    InstallExitHandler();
    RegisterOpenFile("KEEP.TMP");
    // A default PendingFile is not set. This withdraws the erase and leaves the close registered,
    // so the file must survive with its handle closed.
    ExitRegistrations.PendingEraseFile = PendingFile{};
    platform::RunEndOfRunChain();
    EXPECT_FALSE(HandleStillOpen());
    EXPECT_TRUE(std::filesystem::exists(Node / "KEEP.TMP"));
}

TEST_F(ExitHandlerTest, ErasesATemporaryFileByItsHostPath) {
    // An archive command's temporary file, which may lie on no drive.
    testing::TempTree elsewhere;
    const std::string file = elsewhere.File("KORAX-LIST", "a listing");
    InstallExitHandler();
    // The fourth field marks the name as a host path, in contrast to the DOS names registered in
    // the other tests.
    ExitRegistrations.PendingEraseFile = PendingFile{true, -1, file, true};
    platform::RunEndOfRunChain();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(ExitRegistrations.PendingEraseFile.Set);
}

TEST_F(ExitHandlerTest, NothingRegisteredIsNothingDone) {
    InstallExitHandler();
    Write("OTHER.TMP", "not registered");
    platform::RunEndOfRunChain();
    EXPECT_TRUE(std::filesystem::exists(Node / "OTHER.TMP"));
}

// One way of ending the door: the minutes granted, the keys queued, whether Leave is called
// directly, and a text that must fill a whole screen row at the end.
struct WayOut {
    const char* Name;
    int Minutes;
    const char* Typed;
    bool CallLeave;
    const char* LastWords;
};

class WayOutTest : public ExitHandlerTest, public ::testing::WithParamInterface<WayOut> {};

// Every way out after start-up goes through Leave, which ends the program;
// main() then runs the chain, as here.
TEST_P(WayOutTest, LeavesNoRegisteredFileBehind) {
    const WayOut& way = GetParam();
    StartNode(way.Minutes);
    RegisterOpenFile("DEST.TMP");
    Platform.Keyboard.Type(way.Typed);
    bool ended = false;
    try {
        if (way.CallLeave) {
            // Leave throws ProgramEnded, so in this case RunShell below is not reached.
            door::Link().Leave();
        }
        shell::RunShell();
    } catch (const platform::ProgramEnded&) {
        ended = true;
    }
    ASSERT_TRUE(ended);
    // The exception only unwinds to the catch above; the registered file is still there until the
    // chain is run explicitly.
    platform::RunEndOfRunChain();

    EXPECT_FALSE(std::filesystem::exists(Node / "DEST.TMP"));
    EXPECT_FALSE(HandleStillOpen());
    bool found = false;
    for (const std::string& row : Rows()) {
        found = found || row == way.LastWords;
    }
    EXPECT_TRUE(found) << ::testing::PrintToString(Rows());
}

// The two cases without time queue no keys and do not call Leave, so the time limit has to end the
// run by itself.
INSTANTIATE_TEST_SUITE_P(Ways, WayOutTest,
                         ::testing::Values(WayOut{"Exit", 60, "VER\rEXIT\r", false,
                                                  "Exiting KORAX. . ."},
                                           WayOut{"TimeRunsOut", 1, "", false, "OUT OF TIME!"},
                                           WayOut{"NoTimeAtAll", 0, "", false, "OUT OF TIME!"},
                                           WayOut{"Leave", 60, "", true, "Exiting KORAX. . ."}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ExitHandlerTest, RunWithoutTheHandlerLeavesTheFile) {
    // PROTOCOL.DAT cannot be read: the shell starts without the handler.
    Write("DOOR.SYS", DoorSys());
    WriteBoard("[config]\nDataDir = " + Dos(Node / "nowhere") + "\\\n");
    // The unreadable file does not stop start-up: the result is still false, but ExitProc stays
    // null, as the next check shows.
    ASSERT_FALSE(RunStartUp({}));
    ASSERT_EQ(platform::ExitProc, nullptr);
    RegisterOpenFile("DEST.TMP");
    Platform.Keyboard.Type("EXIT\r");
    EXPECT_THROW(shell::RunShell(), platform::ProgramEnded);
    platform::RunEndOfRunChain();
    EXPECT_TRUE(std::filesystem::exists(Node / "DEST.TMP"));
    // The probe closes the handle as it checks, so the file opened by RegisterOpenFile does not
    // stay open after the test.
    EXPECT_TRUE(HandleStillOpen());
}

}  // namespace
}  // namespace korax::startup
