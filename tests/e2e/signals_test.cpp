// The end signals on a real node: SIGINT and SIGQUIT end the door as SIGTERM
// does, through its normal way out, at the prompt and in the middle of a
// listing the caller has stopped reading; a terminal that carried the line
// gets its modes back; an interrupt signal the board ignored stays ignored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/caller_session.h"

namespace korax::e2e {
namespace {

constexpr auto Patience = std::chrono::seconds(10);

// The caller's end of a stdio line on a pseudo-terminal: the door runs on
// the terminal's slave side, the caller reads and types on the master side.
class PtyCaller {
  public:
    PtyCaller() {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        fcntl(slave_, F_SETFD, FD_CLOEXEC);
        tcgetattr(slave_, &original_);
    }
    ~PtyCaller() {
        close(master_);
        close(slave_);
    }
    PtyCaller(const PtyCaller&) = delete;
    PtyCaller& operator=(const PtyCaller&) = delete;

    int Slave() const { return slave_; }
    const std::string& Received() const { return received_; }
    const termios& Original() const { return original_; }
    termios Modes() const {
        termios modes{};
        tcgetattr(slave_, &modes);
        return modes;
    }

    void Type(const std::string& keys) const {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Reads what the door sends until the text has come.
    bool WaitForText(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + Patience;
        while (received_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            pollfd output{master_, POLLIN, 0};
            if (poll(&output, 1, 50) > 0 && (output.revents & POLLIN)) {
                char buffer[4096];
                const ssize_t count = read(master_, buffer, sizeof buffer);
                if (count <= 0) {
                    return false;
                }
                received_.append(buffer, static_cast<std::size_t>(count));
            }
        }
        return true;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    termios original_{};
    std::string received_;
};

// A node whose DOOR.SYS names COM1, the line being standard input and
// output on the pseudo-terminal; the caller has no ANSI, so the door asks
// no cursor question.
struct PtyNode {
    TempDir node;
    PtyCaller caller;
    std::unique_ptr<KoraxProcess> door;

    PtyNode() {
        node.Write("DOOR.SYS", DoorSys("COM1:", "Test Caller", 60, false));
        std::string errors;
        if (WriteNodeBoardFiles(node, &errors) != 0) {
            throw std::runtime_error("korax-boardfiles failed: " + errors);
        }
        door = std::make_unique<KoraxProcess>(Launch{
            .WorkingDirectory = node.Path(),
            .Environment = {{"KORAX_COM1", "stdio"}},
            .Terminal = caller.Slave(),
        });
    }
    std::string Prompt() const { return node.DosRoot() + ">"; }
};

bool ModesRestored(const termios& now, const termios& before) {
    return now.c_lflag == before.c_lflag && now.c_iflag == before.c_iflag &&
           now.c_oflag == before.c_oflag;
}

const char* Name(int signal) {
    return signal == SIGINT ? "SIGINT" : "SIGQUIT";
}

TEST(E2eSignals, InterruptAndQuitAtThePromptEndTheDoorTheNormalWay) {
    for (const int signal : {SIGINT, SIGQUIT}) {
        TempDir node;
        CallerSession caller(node);
        ASSERT_NE(caller.WaitForPrompt(), 0) << Name(signal);
        caller.Door().Signal(signal);
        ASSERT_TRUE(caller.Door().WaitForExit()) << Name(signal);
        EXPECT_FALSE(caller.Door().KilledBySignal()) << Name(signal);
        EXPECT_EQ(caller.Door().ExitCode(), 0) << Name(signal);
        EXPECT_TRUE(caller.WaitForText("Exiting KORAX. . .")) << Name(signal);
        EXPECT_NE(caller.Door().ScreenDump().find("Exiting KORAX. . ."), std::string::npos)
            << Name(signal);
    }
}

TEST(E2eSignals, APseudoTerminalLineGetsItsModesBackAfterAnInterruptAtThePrompt) {
    for (const int signal : {SIGINT, SIGQUIT}) {
        PtyNode pty;
        ASSERT_TRUE(pty.caller.WaitForText(pty.Prompt()))
            << Name(signal) << pty.caller.Received() << pty.door->StandardError();
        // The door has the terminal in raw mode while it runs.
        ASSERT_EQ(pty.caller.Modes().c_lflag & (ICANON | ECHO), 0u) << Name(signal);
        pty.door->Signal(signal);
        ASSERT_TRUE(pty.door->WaitForExit()) << Name(signal);
        EXPECT_EQ(pty.door->ExitCode(), 0) << Name(signal);
        EXPECT_TRUE(pty.caller.WaitForText("Exiting KORAX. . .")) << Name(signal);
        EXPECT_TRUE(ModesRestored(pty.caller.Modes(), pty.caller.Original())) << Name(signal);
    }
}

TEST(E2eSignals, AnInterruptInTheMiddleOfAStalledListingEndsTheDoor) {
    for (const int signal : {SIGINT, SIGQUIT}) {
        PtyNode pty;
        // Far more listing than the terminal's buffer holds: the door waits
        // for a caller who has stopped reading.
        for (int i = 0; i < 5000; ++i) {
            pty.node.Write("MANY/F" + std::to_string(i) + ".TXT", "x");
        }
        ASSERT_TRUE(pty.caller.WaitForText(pty.Prompt())) << Name(signal);
        pty.caller.Type("DIR MANY\r");
        ASSERT_TRUE(pty.caller.WaitForText(" Directory of ")) << Name(signal);
        ASSERT_TRUE(pty.door->WaitUntilIdle()) << Name(signal) << ": the door never waited";
        pty.door->Signal(signal);
        ASSERT_TRUE(pty.door->WaitForExit()) << Name(signal);
        EXPECT_EQ(pty.door->ExitCode(), 0) << Name(signal);
        const std::string screen = pty.door->ScreenDump();
        EXPECT_NE(screen.find("Exiting KORAX. . ."), std::string::npos) << screen;
        EXPECT_EQ(screen.find("bytes free"), std::string::npos) << "the listing ran to its end";
        EXPECT_TRUE(ModesRestored(pty.caller.Modes(), pty.caller.Original())) << Name(signal);
    }
}

TEST(E2eSignals, InterruptSignalsIgnoredAtStartStayIgnored) {
    TempDir node;
    CallerOptions options;
    options.IgnoredSignals = {SIGINT, SIGQUIT};
    CallerSession caller(node, options);
    ASSERT_NE(caller.WaitForPrompt(), 0);
    caller.Door().Signal(SIGINT);
    caller.Door().Signal(SIGQUIT);
    // Still there and answering.
    const std::vector<std::string> version = caller.Run("VER");
    EXPECT_NE(
        std::find(version.begin(), version.end(), "KORAX v1.2 -- command shell door for Palisade"),
        version.end());
    EXPECT_TRUE(caller.Door().Running());
    ASSERT_TRUE(caller.Door().Terminate());
    EXPECT_EQ(caller.Door().ExitCode(), 0);
}

}  // namespace
}  // namespace korax::e2e
