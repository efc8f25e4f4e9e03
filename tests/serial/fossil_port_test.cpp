// FossilPort over a recording FOSSIL driver: initialisation and its
// failures, the parameter byte, local mode, sending with the stall
// operations, and closing.
#include "serial/fossil_port.h"

#include <gtest/gtest.h>

#include "support/fake_fossil.h"
#include "support/fakes.h"
#include "support/test_names.h"

namespace korax::serial {
namespace {

using testing::RecordingFossilDriver;

// Counts the calls of the three stall operations, so a test can tell how often a port reported a
// stall, its continuation and its end.
class CountingPort final : public FossilPort {
public:
    void OutputStalled() override { ++Stalled; }
    void OutputStillStalled() override { ++StillStalled; }
    void OutputResumed() override { ++Resumed; }
    int Stalled = 0;
    int StillStalled = 0;
    int Resumed = 0;
};

class FossilPortTest : public ::testing::Test {
protected:
    // Ports find their driver through the installed platform, so this has to be set before the
    // first Init. The body runs once all members exist.
    FossilPortTest() { platform::Installed().Fossil = &driver; }
    // The defaults are port 1, no parity and eight data bits (code 3) at 38400, always with stop
    // bit code 0.
    bool Open(std::uint8_t portNo = 1, std::uint8_t parity = 0, std::uint8_t dataBits = 3,
              std::int32_t baud = 38400) {
        return port.Init(portNo, parity, 0, dataBits, baud);
    }

    testing::TestPlatform platform;
    RecordingFossilDriver driver;
    // Declared after the driver, so it is destroyed before the driver it calls.
    CountingPort port;
};

// The settings are codes, not counts: data bits 0 to 3 stand for five to eight, and stop bits 0
// and 1 for one and two.
struct ParameterCase {
    std::uint8_t Parity;
    std::uint8_t StopBits;
    std::uint8_t DataBits;
    std::int32_t Baud;
    std::uint8_t Expected;
};

class ParameterByteTest : public FossilPortTest,
                          public ::testing::WithParamInterface<ParameterCase> {};

TEST_P(ParameterByteTest, InitSetsTheLineWithTheParameterByte) {
    const ParameterCase& c = GetParam();
    ASSERT_TRUE(port.Init(1, c.Parity, c.StopBits, c.DataBits, c.Baud));
    // Exactly one parameter call is required, which also makes sure that the search below finds
    // something to dereference.
    ASSERT_EQ(driver.Count(0x00), 1);
    const auto call = std::find_if(driver.Calls.begin(), driver.Calls.end(),
                                   [](const testing::FossilCall& x) { return x.Function == 0x00; });
    // The cast to int prints a number; a std::uint8_t would be printed as a character.
    EXPECT_EQ(call->AL, c.Expected) << std::hex << int(call->AL);
}

// The expected byte has the baud code in bits 7 to 5, parity in 4 and 3, stop bits in 2 and data
// bits in 1 and 0. 7E1 at 2400 is 101 11 0 10, or 0xBA: parity code 2 becomes the bits 11. Odd
// parity with two stop bits at 300 is 010 01 1 11, or 0x4F.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterByteTest,
    ::testing::Values(ParameterCase{2, 0, 2, 2400, 0xBA},    // 7E1 at 2400
                      ParameterCase{0, 0, 3, 9600, 0xE3},    // 8N1 at 9600
                      ParameterCase{0, 0, 3, 19200, 0x03},   // 000 selects 19200
                      ParameterCase{0, 0, 3, 14400, 0x03},   // not in the table
                      ParameterCase{0, 0, 3, 57600, 0x23},   // stored as 38400
                      ParameterCase{0, 0, 3, -5, 0x23},      // negative: 38400 too
                      ParameterCase{1, 1, 3, 300, 0x4F},     // odd parity, two stop bits
                      ParameterCase{0, 0, 0, 1200, 0x80}),   // five data bits
    [](const auto& info) {
        const ParameterCase& c = info.param;
        // Test names may hold only letters, digits and underscores, so the baud rate, which can be
        // negative, goes through NamePart.
        return "Parity" + std::to_string(c.Parity) + "_Stop" + std::to_string(c.StopBits) +
               "_Data" + std::to_string(c.DataBits) + "_Baud" +
               testing::NamePart(std::to_string(c.Baud));
    });

TEST_F(FossilPortTest, BaudAboveTheTopIsStoredAsTheTop) {
    ASSERT_TRUE(Open(1, 0, 3, 115200));
    // The port keeps the rate it really uses, not the one asked for.
    EXPECT_EQ(port.Baud, 38400);
}

TEST_F(FossilPortTest, PortsZeroAndSeventeenAreLocalModeWithoutAnyDriverCall) {
    // The numbers just below and just above the range 1 to 16 that reaches the driver.
    for (const std::uint8_t portNo : {0, 17}) {
        CountingPort local;
        ASSERT_TRUE(local.Init(portNo, 2, 0, 2, 2400));
        EXPECT_FALSE(local.IsRemote());
        EXPECT_EQ(local.PortNumber(), NoPort);
        EXPECT_FALSE(local.CharAvailable());
        EXPECT_EQ(local.PeekChar(), 0);
        EXPECT_EQ(local.ReadChar(), 0);
        EXPECT_EQ(local.DriverId(), "");
        local.Send("hello");
        local.SendNoWait("hello");
        local.SetDTR(false);
        local.SetWatchdog(true);
        EXPECT_TRUE(local.Reinit());
        local.Done(true, true);
        // This fixed status word includes 0x4000, the bit that stands for an empty output buffer,
        // so local output looks finished.
        EXPECT_EQ(local.Status, 0x60B0);
        EXPECT_EQ(local.OutFree, 65535);
        EXPECT_EQ(local.InBufSize, 0);
        // The line settings are kept as given although no driver is told about them.
        EXPECT_EQ(local.Baud, 2400);
        EXPECT_EQ(local.Parity, 2);
        EXPECT_EQ(local.DataBits, 2);
        EXPECT_EQ(local.Stalled + local.StillStalled + local.Resumed, 0);
    }
    // The fixture's driver is installed all along, so an empty list shows that local mode made no
    // use of it.
    EXPECT_TRUE(driver.Calls.empty());
}

TEST_F(FossilPortTest, PortNumbersAreHandedToTheDriverFromZero) {
    // Both ends of the valid range: port 1 is the driver's 0 and port 16 its 15.
    for (const auto& [portNo, dx] : {std::pair<std::uint8_t, std::uint16_t>{1, 0}, {16, 15}}) {
        RecordingFossilDriver fresh;
        platform::Installed().Fossil = &fresh;
        CountingPort opened;
        ASSERT_TRUE(opened.Init(portNo, 0, 0, 3, 9600));
        opened.Send("x");
        opened.CharAvailable();
        EXPECT_TRUE(opened.IsRemote());
        EXPECT_EQ(opened.PortNumber(), dx);
        // Without this the loop below would also pass if no call had been made.
        ASSERT_FALSE(fresh.Calls.empty());
        for (const testing::FossilCall& call : fresh.Calls) {
            EXPECT_EQ(call.DX, dx);
        }
    }
}

TEST_F(FossilPortTest, InitKeepsTheDriverInformation) {
    driver.Revision = 6;
    driver.InformationRevision = 5;
    driver.DriverRevision = 9;
    ASSERT_TRUE(Open());
    // The order matters: initialise, ask for the driver information, and only then set the line,
    // so a driver that falls short is found before its parameters are touched.
    EXPECT_EQ(driver.Functions(), (std::vector<std::uint8_t>{0x1C, 0x1B, 0x00}));
    EXPECT_EQ(port.MaxFunction, 0x1B);
    EXPECT_EQ(port.SpecRevision, 5);  // the information block's, not the init reply's
    EXPECT_EQ(port.DriverRevision, 9);
    EXPECT_EQ(port.InBufSize, 1024);
    EXPECT_EQ(port.OutBufSize, 2048);
    EXPECT_EQ(port.OutFree, 2048);
    EXPECT_EQ(port.DriverId(), "Recording FOSSIL driver");
    EXPECT_EQ(port.Status & 0x80, 0x80);  // the parameter call's status word
}

TEST_F(FossilPortTest, TheInitialisationThatWorkedIsUndoneAndRepeatedByItsPartner) {
    struct Case {
        bool Answers1C;
        std::uint8_t Init;
        std::uint8_t Deinit;
    };
    // Function 0x04 is the fallback when 0x1C gets no answer. The port has to remember which one
    // worked, as each is undone by its own partner: 0x1C by 0x1D, 0x04 by 0x05.
    for (const Case c : {Case{true, 0x1C, 0x1D}, Case{false, 0x04, 0x05}}) {
        RecordingFossilDriver fresh;
        fresh.Answers1C = c.Answers1C;
        platform::Installed().Fossil = &fresh;
        CountingPort opened;
        ASSERT_TRUE(opened.Init(1, 0, 0, 3, 9600));
        EXPECT_EQ(opened.DeinitFunction, c.Deinit);
        // Forgets the calls of Init, so the list compared next holds those of Reinit alone.
        fresh.Calls.clear();
        EXPECT_TRUE(opened.Reinit());
        EXPECT_EQ(fresh.Functions(), std::vector<std::uint8_t>{c.Init});
        fresh.Calls.clear();
        // The first argument asks for DTR to be dropped, the second for the driver to be
        // deinitialised; here just the second is wanted.
        opened.Done(false, true);
        EXPECT_EQ(fresh.Functions(), std::vector<std::uint8_t>{c.Deinit});
        EXPECT_FALSE(opened.IsRemote());
    }
}

TEST_F(FossilPortTest, DoneDropsDtrOnlyWhenAsked) {
    ASSERT_TRUE(Open());
    driver.Calls.clear();
    // The opposite choice: one DTR call with AL 0, and the driver stays initialised.
    port.Done(true, false);
    ASSERT_EQ(driver.Calls.size(), 1u);
    EXPECT_EQ(driver.Calls[0].Function, 0x06);
    EXPECT_EQ(driver.Calls[0].AL, 0);
}

TEST_F(FossilPortTest, InitFailsWhenTheDriverFallsShort) {
    struct Case {
        const char* What;
        std::function<void(RecordingFossilDriver&)> Script;
        // True where the initialisation itself was answered and a later step failed, so that Init
        // has to undo it before it gives up. With no driver there is nothing to undo.
        bool DeinitExpected;
    };
    // Two cases sit just under their limit: the highest function is 0x1A where 0x1B is needed, and
    // the information block has 18 bytes instead of 19.
    const Case cases[] = {
        {"no driver", [](RecordingFossilDriver& d) { d.Answers1C = d.Answers04 = false; }, false},
        {"revision 4", [](RecordingFossilDriver& d) { d.Revision = 4; }, true},
        {"no function 1Bh", [](RecordingFossilDriver& d) { d.HighestFunction = 0x1A; }, true},
        {"short information", [](RecordingFossilDriver& d) { d.InformationCount = 18; }, true},
        {"parameters refused", [](RecordingFossilDriver& d) { d.RefuseParameters = true; }, true},
    };
    for (const Case& c : cases) {
        RecordingFossilDriver fresh;
        c.Script(fresh);
        platform::Installed().Fossil = &fresh;
        CountingPort opened;
        EXPECT_FALSE(opened.Init(1, 0, 0, 3, 9600)) << c.What;
        // The two deinitialise functions are added up, so one call is demanded whichever of them
        // is used; undoing twice fails too.
        EXPECT_EQ(fresh.Count(0x1D) + fresh.Count(0x05), c.DeinitExpected ? 1 : 0) << c.What;
        EXPECT_EQ(fresh.Count(0x06), 0) << c.What << ": DTR stays as it was";
    }
}

TEST_F(FossilPortTest, SendOfATextThatFitsIsOneWriteAndNoStall) {
    ASSERT_TRUE(Open());
    driver.Calls.clear();
    port.Send("hello");
    EXPECT_EQ(driver.Functions(), std::vector<std::uint8_t>{0x19});
    EXPECT_EQ(driver.Calls[0].Block, "hello");
    EXPECT_EQ(driver.Sent, "hello");
    EXPECT_EQ(port.Stalled + port.StillStalled + port.Resumed, 0);
}

TEST_F(FossilPortTest, ATextThatFitsAfterThreeMoreAttemptsReportsTheStall) {
    ASSERT_TRUE(Open());
    driver.Calls.clear();
    // Each number is how many characters one write accepts. Of the 12 characters the first write
    // takes 2 and reports the stall, the next two take none and report it as continuing, and the
    // fourth takes the other 10 and reports the end.
    driver.Takes = {2, 0, 0, 100};
    port.Send("stalled text");
    EXPECT_EQ(driver.Count(0x19), 4);
    EXPECT_EQ(driver.Calls[1].Block, "alled text");  // what was left is offered again
    EXPECT_EQ(driver.Sent, "stalled text");
    EXPECT_EQ(port.Stalled, 1);
    EXPECT_EQ(port.StillStalled, 2);
    EXPECT_EQ(port.Resumed, 1);
}

TEST_F(FossilPortTest, FlushOutputWaitsUntilTheBufferIsEmptyAndReportsAStall) {
    struct Case {
        int FlushesLeavingOutput;
        int Flushes, Stalled, StillStalled, Resumed;
    };
    // With n flushes that leave output behind, n + 1 are needed. For n = 3 that is four flushes:
    // the first reports the stall, the next two that it goes on, and the last that it is over.
    for (const Case c : {Case{0, 1, 0, 0, 0}, Case{1, 2, 1, 0, 1}, Case{3, 4, 1, 2, 1}}) {
        CountingPort fresh;
        ASSERT_TRUE(fresh.Init(1, 0, 0, 3, 38400));
        // Init made calls on the same driver, and they must not count as part of the flush.
        driver.Calls.clear();
        driver.FlushesLeavingOutput = c.FlushesLeavingOutput;
        fresh.FlushOutput();
        EXPECT_EQ(driver.Count(0x08), c.Flushes) << c.FlushesLeavingOutput;
        EXPECT_EQ(driver.Count(0x03), c.Flushes) << "each flush is followed by a status call";
        EXPECT_EQ(fresh.Stalled, c.Stalled);
        EXPECT_EQ(fresh.StillStalled, c.StillStalled);
        EXPECT_EQ(fresh.Resumed, c.Resumed);
        EXPECT_EQ(fresh.Status & 0x4000, 0x4000) << "the last status word says empty";
    }
    CountingPort local;
    ASSERT_TRUE(local.Init(0, 0, 0, 3, 38400));
    driver.Calls.clear();
    local.FlushOutput();
    EXPECT_TRUE(driver.Calls.empty()) << "local mode has nothing to flush";
}

TEST_F(FossilPortTest, SendOfTheEmptyTextIsOneWriteOfNothing) {
    ASSERT_TRUE(Open());
    driver.Calls.clear();
    port.Send("");
    ASSERT_EQ(driver.Functions(), std::vector<std::uint8_t>{0x19});
    // CX carries the length of the block, so the write is made even when there is nothing to
    // write.
    EXPECT_EQ(driver.Calls[0].CX, 0);
    EXPECT_EQ(port.Stalled + port.StillStalled + port.Resumed, 0);
}

TEST_F(FossilPortTest, SendNoWaitDropsWhatTheDriverDoesNotTake) {
    ASSERT_TRUE(Open());
    driver.Calls.clear();
    // One write takes "goo"; the remaining "dbye" is neither offered again nor reported as a
    // stall, unlike with Send.
    driver.Takes = {3};
    port.SendNoWait("goodbye");
    EXPECT_EQ(driver.Count(0x19), 1);
    EXPECT_EQ(driver.Sent, "goo");
    EXPECT_EQ(port.Stalled + port.StillStalled + port.Resumed, 0);
}

TEST_F(FossilPortTest, RefreshStatusKeepsWhatTheDriverDoesNotVouchFor) {
    ASSERT_TRUE(Open());
    const std::uint16_t before = port.Status;
    driver.Calls.clear();
    driver.StatusFails = true;
    // A character arrives so that the true state differs from the stored one; otherwise an
    // unchanged Status would prove nothing.
    driver.Arrive("k");
    port.RefreshStatus();
    EXPECT_EQ(port.Status, before);

    // A block of 7 bytes is too short to be believed. The status call works again by now, yet the
    // port does not turn to it and keeps the old answer.
    driver.InformationCount = 7;
    driver.StatusFails = false;
    driver.Calls.clear();
    EXPECT_FALSE(port.CharAvailable());  // answers from the old status
    EXPECT_EQ(driver.Functions(), std::vector<std::uint8_t>{0x1B});

    driver.InformationCount = 19;
    // With the full 19 bytes the "k" that arrived earlier is seen at last.
    EXPECT_TRUE(port.CharAvailable());
}

TEST_F(FossilPortTest, ReceivedCharactersArePeekedAndRead) {
    ASSERT_TRUE(Open());
    // With nothing waiting the answer is 0 and the call returns at once.
    EXPECT_EQ(port.PeekChar(), 0);
    driver.Arrive("ab");
    EXPECT_TRUE(port.CharAvailable());
    EXPECT_EQ(port.PeekChar(), 'a');
    // Still the 'a' that was peeked: peeking leaves the character in place, and only reading moves
    // on to 'b'.
    EXPECT_EQ(port.ReadChar(), 'a');
    EXPECT_EQ(port.ReadChar(), 'b');
    EXPECT_FALSE(port.CharAvailable());
}

TEST_F(FossilPortTest, DtrAndWatchdogAreSwitchedWithAl) {
    ASSERT_TRUE(Open());
    driver.Calls.clear();
    port.SetDTR(true);
    port.SetWatchdog(true);
    port.SetWatchdog(false);
    ASSERT_EQ(driver.Functions(), (std::vector<std::uint8_t>{0x06, 0x14, 0x14}));
    // For both functions AL is 1 to switch on and 0 to switch off.
    EXPECT_EQ(driver.Calls[0].AL, 1);
    EXPECT_EQ(driver.Calls[1].AL, 1);
    EXPECT_EQ(driver.Calls[2].AL, 0);
}

}  // namespace
}  // namespace korax::serial
