// SEND's own arithmetic and texts: the transfer estimate, the menu line, and
// what it answers in local mode. The command with a caller on a line runs
// end to end with real protocol programs (tests/e2e/send_test.cpp).
#include "external/send_command.h"

#include <gtest/gtest.h>

#include "commands/files/command_fixture.h"
#include "external/shell_output.h"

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
             Case{0, 2400, "0.00"}, Case{1, 38400, "0.00"}, Case{11520, 38400, "0.05"},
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

TEST(TransferEstimate, ASocketLineIsEstimatedOnlyAtTheSysopsLineSpeed) {
    struct Case {
        bool Socket;
        std::optional<std::int64_t> LineSpeed;
        std::optional<std::int64_t> Expected;
    };
    for (const Case c : {Case{false, std::nullopt, 38400}, Case{true, std::nullopt, std::nullopt},
                         Case{true, 9600, 9600}, Case{false, 115200, 115200},
                         Case{true, 1'000'000'000, 1'000'000'000}}) {
        EXPECT_EQ(EstimateSpeed(38400, c.Socket, c.LineSpeed), c.Expected)
            << c.Socket << " " << c.LineSpeed.value_or(-1);
    }
    // Beyond 32 bits of bit/s, the minutes are still right.
    EXPECT_EQ(MinutesText(*TransferMinutes(6'000'000'000ULL, 10'000'000'000)), "0.10");
}

TEST(ProtocolMenu, TheLineCarriesItsColourSequencesAsText) {
    EXPECT_EQ(ProtocolMenuLine('A', "Zmodem"), "\x1b[0;36;40m[\x1b[1;31mA\x1b[0;36m] Zmodem");
    EXPECT_EQ(ProtocolMenuLine('Z', ""), "\x1b[0;36;40m[\x1b[1;31mZ\x1b[0;36m] ");
}

// The filled line, run through a real shell: the file arrives as one
// literal argument whatever its name holds, a token in the name is never
// filled, and nothing else runs.
TEST(SendCommandLine, TheFileIsOneQuotedWordAndTokensAreFilledOnce) {
    testing::TestPlatform platform;
    testing::TempTree tree;
    const std::string marker = tree.Path("RAN");
    const std::string commandTemplate = "printf '[%s]' ~PF ~CB; printf '<%s>' ~CP ~PF";
    for (const std::string& file : {
             tree.Path("plain.bin"),
             tree.Path("it's;touch " + marker + ";$(touch " + marker + ").bin"),
             tree.Path("`touch " + marker + "` & | > \"q\".bin"),
             tree.Path("new\nline.bin"),
             tree.Path("~CB ~CP ~PF.bin"),
         }) {
        // Each token once, at its first place: the second ~PF stays text.
        EXPECT_EQ(testing::ShellOutput(tree, SendCommandLine(commandTemplate, 14400, 2, file)),
                  "[" + file + "][14400]<2><~PF>")
            << file;
        EXPECT_FALSE(tree.Exists("RAN")) << file;
    }
}

using Lines = std::vector<std::string>;

class SendLocalTest : public testing::FileCommandTest {};

TEST_F(SendLocalTest, LocalModeHasNoLineToSendOn) {
    tree.File("c/a.txt", "a");
    SendFilesCommand("A.TXT");
    EXPECT_EQ(Shown(), (Lines{"You can not use SEND in local mode"}));
    EXPECT_EQ(AttributeAt(1, 1), 0x0C);
}

TEST_F(SendLocalTest, HelpComesFirstAndSendsNothing) {
    SendFilesCommand("A.TXT /?");
    EXPECT_EQ(
        Shown(),
        (Lines{"", "SEND [drive:][path]filespec", "",
               "Transmit all files matching filespec in directory path on drive drive:.  If you",
               "omit the drive and/or directory, current drive/directory is assumed.  SEND",
               "will allow you to choose from any of the active protocols defined by Palisade."}));
    EXPECT_EQ(AttributeAt(1, 2), 0x0F);
    EXPECT_EQ(AttributeAt(1, 4), 0x03);
    EXPECT_EQ(AttributeAt(29, 4), 0x0F);  // filespec
}

}  // namespace
}  // namespace korax::external
