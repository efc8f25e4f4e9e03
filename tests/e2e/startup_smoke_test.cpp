// The door starts in local mode from a DOOR.SYS and ends on EXIT... once a
// caller can type; until then, a missing DOOR.SYS ends start-up.
#include <gtest/gtest.h>

#include "support/korax_process.h"

namespace korax::e2e {
namespace {

TEST(E2eStartUp, MissingDoorSysEndsWithBothMessages) {
    TempDir node;
    KoraxProcess door(Launch{.WorkingDirectory = node.Path()});
    ASSERT_TRUE(door.WaitForExit());
    EXPECT_EQ(door.ExitCode(), 0);
    const std::string dump = door.ScreenDump();
    EXPECT_NE(dump.find("DOOR.SYS not found!"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Error initializing FOSSIL driver!"), std::string::npos) << dump;
}

}  // namespace
}  // namespace korax::e2e
