// SEND as a caller sees it: the door runs the board's protocol program
// (Debian's sz) with the caller's line, and the caller's terminal receives
// with a real rz, on an inherited socket line and on a listening telnet
// line. Drive C is the node directory; the caller's downloads go into a
// directory of their own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/caller_session.h"

namespace korax::e2e {
namespace {

using Lines = std::vector<std::string>;

constexpr int LightRed = 12;

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// The demo board's protocol sections, as its sysop wrote them.
std::string DemoProtocols() {
    const std::string board = ReadFile(KORAX_SOURCE_DIR "/demo/board.txt");
    const std::size_t first = board.find("[protocol ");
    const std::size_t archivers = board.find("[archiver ", first);
    return board.substr(first,
                        archivers == std::string::npos ? std::string::npos : archivers - first);
}

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

// Every byte value, and runs of 0xFF of every length up to 300.
std::string EveryByteValue() {
    std::string bytes;
    for (int round = 0; round < 300; ++round) {
        for (int byte = 0; byte < 256; ++byte) {
            bytes.push_back(static_cast<char>(byte));
        }
        bytes.append(static_cast<std::size_t>(round + 1), '\xFF');
    }
    return bytes;
}

struct SendOptions {
    bool Telnet = false;
    std::string Protocols = DemoProtocols();
    int MinutesLeft = 60;
    int Speed = 38400;
    std::vector<std::string> Arguments;
};

// A node whose drive C is the node directory, with the caller at the prompt.
class SendScenario {
  public:
    explicit SendScenario(SendOptions options = {}) {
        CallerOptions caller;
        caller.DoorSysText =
            DoorSys("COM1:", "Test Caller", options.MinutesLeft, true, 1, options.Speed);
        caller.BoardDescription = "[config]\nDataDir = C:\\\n" + options.Protocols;
        caller.Environment = {{"KORAX_DRIVE_C", node.Path()}};
        caller.Arguments = options.Arguments;
        caller.Telnet = options.Telnet;
        session = std::make_unique<CallerSession>(node, caller);
        EXPECT_GT(session->WaitForPrompt(), 0);
    }

    // Types SEND with the argument, picks the default protocol, goes on at
    // the pause and receives with rz; rz's exit code.
    int SendAndReceive(const std::string& argument) {
        mark = session->Here();
        session->Type("SEND " + argument + "\r");
        EXPECT_TRUE(session->WaitForText("Select protocol"));
        session->Type("\r");
        EXPECT_TRUE(session->WaitForText("to stop, any other key to continue"));
        session->Type(" ");
        return session->ReceiveWithRz(downloads.Path());
    }
    // The command's output, once the prompt is back.
    Lines Output() { return session->OutputSince(mark); }

    TempDir node;
    TempDir downloads;
    std::unique_ptr<CallerSession> session;
    CallerTerminal::Mark mark;
};

bool Contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// ------------------------------------------------------------------ transfers

TEST(E2eSend, AFileReachesRzByteForByteOnASocketLine) {
    SendScenario scenario;
    const std::string content = RandomBytes(300 * 1024, 1);
    scenario.node.Write("FILE.BIN", content);
    EXPECT_EQ(scenario.SendAndReceive("FILE.BIN"), 0)
        << scenario.session->RzErrors() << "door: " << scenario.session->Door().StandardError();
    const Lines output = scenario.Output();
    EXPECT_TRUE(Contains(output, "Ready to send C:\\FILE.BIN with ZMODEM"))
        << ::testing::PrintToString(output);
    EXPECT_TRUE(Contains(output, "Sent 1 file(s)")) << scenario.session->Door().StandardError();
    EXPECT_TRUE(ReadFile(scenario.downloads.Path("FILE.BIN")) == content);
    // The prompt works afterwards.
    EXPECT_TRUE(Contains(scenario.session->Run("VOL"), "Volume in drive C has no label"));
}

TEST(E2eSend, AFileReachesRzByteForByteOverTelnet) {
    SendScenario scenario(SendOptions{.Telnet = true});
    const std::string content = RandomBytes(300 * 1024, 2);
    scenario.node.Write("FILE.BIN", content);
    EXPECT_EQ(scenario.SendAndReceive("FILE.BIN"), 0) << scenario.session->RzErrors();
    const Lines output = scenario.Output();
    EXPECT_TRUE(Contains(output, "Sent 1 file(s)")) << ::testing::PrintToString(output);
    EXPECT_TRUE(ReadFile(scenario.downloads.Path("FILE.BIN")) == content);
    EXPECT_TRUE(Contains(scenario.session->Run("VOL"), "Volume in drive C has no label"));
}

TEST(E2eSend, EveryByteValueCrossesTelnetUnchanged) {
    SendScenario scenario(SendOptions{.Telnet = true});
    const std::string content = EveryByteValue();
    scenario.node.Write("BYTES.BIN", content);
    EXPECT_EQ(scenario.SendAndReceive("BYTES.BIN"), 0) << scenario.session->RzErrors();
    EXPECT_TRUE(Contains(scenario.Output(), "Sent 1 file(s)"));
    EXPECT_TRUE(ReadFile(scenario.downloads.Path("BYTES.BIN")) == content);
}

}  // namespace
}  // namespace korax::e2e
