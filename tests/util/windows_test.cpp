// Windows detection from the multiplex reply's AL and AH.
#include "util/windows.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace korax::util {
namespace {

// Runs DetectWindows against scripted multiplex replies and against the test platform's own one,
// reading the outcome from the shared WindowsInfo. The scripted object is reached through the
// installed platform's pointer, so a TestPlatform is created first. WindowsInfo outlives a test,
// so each one resets it at the end.
class ScriptedMultiplex final : public platform::Multiplex {
public:
    platform::MultiplexReply Reply;
    platform::MultiplexReply WindowsInstallationCheck() override { return Reply; }
};

struct WindowsCase {
    std::uint8_t AL;
    std::uint8_t AH;
    bool Running;
    std::uint8_t Major;
    std::int8_t Minor;
};

TEST(DetectWindowsTest, ReadsTheReply) {
    // AL 0x00 and 0x80 mean not running, 0x01 and 0xFF mean version 2 with minor -1 whatever AH
    // holds; otherwise AL is the major and AH the minor version.
    const WindowsCase cases[] = {
        {0x00, 0x00, false, 0, -1}, {0x80, 0x05, false, 0, -1}, {0x01, 0x00, true, 2, -1},
        {0xFF, 0x07, true, 2, -1},  {0x03, 0x0A, true, 3, 10},  {0x04, 0x00, true, 4, 0},
        {0x03, 0xFF, true, 3, -1},  // an AH above 127 reads as a signed byte
    };
    testing::TestPlatform platform;
    ScriptedMultiplex multiplex;
    platform::Installed().MultiplexInterrupt = &multiplex;
    for (const WindowsCase& c : cases) {
        // Starts from values no case expects, so a field left unwritten shows up.
        WindowsInfo = {true, 99, 99};
        multiplex.Reply = {c.AL, c.AH};
        DetectWindows();
        EXPECT_EQ(WindowsInfo.WindowsRunning, c.Running) << std::hex << int(c.AL);
        EXPECT_EQ(WindowsInfo.WindowsMajor, c.Major) << std::hex << int(c.AL);
        EXPECT_EQ(WindowsInfo.WindowsMinor, c.Minor) << std::hex << int(c.AL);
    }
    WindowsInfo = {};
}

TEST(DetectWindowsTest, ThisHostRunsNoWindows) {
    testing::TestPlatform platform;
    DetectWindows();
    EXPECT_FALSE(WindowsInfo.WindowsRunning);
    EXPECT_EQ(WindowsInfo.WindowsMajor, 0);
    WindowsInfo = {};
}

}  // namespace
}  // namespace korax::util
