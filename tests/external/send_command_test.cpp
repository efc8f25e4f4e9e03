// SEND's own arithmetic and texts: the transfer estimate and the menu line.
// The command as a whole runs end to end with real protocol programs
// (tests/e2e/send_test.cpp).
#include "external/send_command.h"

#include <gtest/gtest.h>

namespace korax::external {
namespace {

TEST(TransferEstimate, MinutesAtTenBitsACharacterWithTwoDecimals) {
    struct Case {
        std::uint64_t Size;
        std::int32_t Speed;
        const char* Text;
    };
    for (const Case c : {
             Case{38400, 2400, "2.67"},  // 38400 / 240 / 60 = 2.666...
             Case{0, 2400, "0.00"},
             Case{1, 38400, "0.00"},
             Case{11520, 38400, "0.05"},
             Case{100 * 1024 * 1024, 14400, "1213.63"},
             Case{5ULL << 30, 38400, "23301.69"},  // beyond 32 bits
             Case{UINT64_MAX, 10, "307445734561825856.00"},
             Case{1000, 19, "16.67"},  // 19 bit/s is one character a second
         }) {
        const std::optional<double> minutes = TransferMinutes(c.Size, c.Speed);
        ASSERT_TRUE(minutes.has_value()) << c.Size << " at " << c.Speed;
        EXPECT_EQ(MinutesText(*minutes), c.Text) << c.Size << " at " << c.Speed;
    }
}

TEST(TransferEstimate, NoEstimateBelowOneCharacterASecond) {
    for (const std::int32_t speed : {9, 1, 0, -2400}) {
        EXPECT_FALSE(TransferMinutes(38400, speed).has_value()) << speed;
    }
}

TEST(ProtocolMenu, TheLineCarriesItsColourSequencesAsText) {
    EXPECT_EQ(ProtocolMenuLine('A', "Zmodem"), "\x1b[0;36;40m[\x1b[1;31mA\x1b[0;36m] Zmodem");
    EXPECT_EQ(ProtocolMenuLine('Z', ""), "\x1b[0;36;40m[\x1b[1;31mZ\x1b[0;36m] ");
}

}  // namespace
}  // namespace korax::external
