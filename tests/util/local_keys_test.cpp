// The look at the local keyboard and the read-back of the current colours.
#include "util/local_keys.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace korax::util {
namespace {

// Checks two readers of the local console on a fake platform: one splits the screen's current
// attribute into two colours, the other peeks at the next key. Each test sets up its own
// TestPlatform and also checks that reading changed nothing there.
TEST(GetTextColoursTest, SplitsTheAttribute) {
    // Bit 7 counts as 16 in the foreground, not in the background: 0x9E gives 14 + 16 = 30 on 1.
    const struct {
        std::uint8_t Attribute;
        std::uint8_t Foreground;
        std::uint8_t Background;
    } cases[] = {{0x1E, 14, 1}, {0x9E, 30, 1}, {0xF0, 16, 7}, {0x07, 7, 0}, {0x8F, 31, 0}};
    testing::TestPlatform platform;
    for (const auto& c : cases) {
        platform.Screen.SetTextAttribute(c.Attribute);
        std::uint8_t foreground = 0xAA;
        std::uint8_t background = 0xAA;
        GetTextColours(foreground, background);
        EXPECT_EQ(foreground, c.Foreground) << std::hex << int(c.Attribute);
        EXPECT_EQ(background, c.Background) << std::hex << int(c.Attribute);
        EXPECT_EQ(platform.Screen.TextAttribute(), c.Attribute);
    }
}

TEST(PeekLocalKeyTest, LooksWithoutTaking) {
    testing::TestPlatform platform;
    EXPECT_EQ(PeekLocalKey(), "");
    platform.Keyboard.Extended(59);  // F1
    platform.Keyboard.Type("a");
    EXPECT_EQ(PeekLocalKey(), std::string("\0\x3B", 2));
    EXPECT_EQ(PeekLocalKey(), std::string("\0\x3B", 2));
    EXPECT_EQ(platform.Keyboard.TakeKey(), 0);
    EXPECT_EQ(platform.Keyboard.TakeKey(), 59);
    EXPECT_EQ(PeekLocalKey(), "a");
}

}  // namespace
}  // namespace korax::util
