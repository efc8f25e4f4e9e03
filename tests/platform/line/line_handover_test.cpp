// A line lent to a child program: a raw line's own descriptor (a socket, a
// pseudo-terminal standing for a serial device), and a telnet line's relay
// through a socket pair. The test plays the child on the descriptors the
// handover gives and the caller on the line's other end.
#include "platform/line/line_handover.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/line/fossil_backends.h"
#include "platform/system/unique_fd.h"
#include "support/line_ends.h"

namespace korax::platform {
namespace {

using testing::Call;
using testing::ReadPeer;
using testing::Received;
using testing::SocketPair;
using testing::WritePeer;

constexpr std::uint8_t IAC = 255, WILL = 251, SB = 250, SE = 240, NOP = 241;
constexpr std::uint8_t OptionBinary = 0, OptionTtype = 24;
constexpr std::size_t TelnetOffersLength = 15;  // the door's five negotiations

std::string Bytes(std::initializer_list<int> bytes) {
    std::string text;
    for (const int byte : bytes) {
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

bool Carrier(FossilDriver& driver) {
    return (Call(driver, 0x03).AX & 0x80) != 0;
}

// Runs the door's side of the handover as the child service does (poll on
// what it asks for, then Step) until `done` or the call is lost; false when
// neither came within 10 s.
bool RelayUntil(LineHandover& handover, const std::function<bool()>& done, bool* lost = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::vector<pollfd> watched;
        handover.AddPollDescriptors(watched);
        poll(watched.data(), watched.size(), 50);
        if (!handover.Step(watched)) {
            if (lost != nullptr) {
                *lost = true;
            }
            return true;
        }
    }
    return true;
}

bool Blocking(int descriptor) {
    return (fcntl(descriptor, F_GETFL) & O_NONBLOCK) == 0;
}

// Relays with a child that neither reads nor writes until the call is lost.
bool LosesTheCall(LineHandover& handover) {
    bool lost = false;
    return RelayUntil(
               handover, [] { return false; }, &lost) &&
           lost;
}

// ---------------------------------------------------------------- raw lines

TEST(RawHandover, TheChildGetsTheLineItselfOnceWhatWaitedHasGone) {
    SocketPair pair;
    HostFossilDriver driver({"fd:" + std::to_string(pair.Door.Get())});
    ASSERT_EQ(Call(driver, 0x1C).AX, 0x1954);
    std::string before = "Ready to send";
    Call(driver, 0x19, 0, std::span(reinterpret_cast<std::uint8_t*>(before.data()), before.size()));

    std::unique_ptr<LineHandover> handover = driver.HandOverLine(0);
    ASSERT_NE(handover, nullptr);
    EXPECT_EQ(handover->ChildInput(), pair.Door.Get());
    EXPECT_EQ(handover->ChildOutput(), pair.Door.Get());
    EXPECT_EQ(ReadPeer(pair.Caller.Get(), before.size()), before);

    WritePeer(handover->ChildOutput(), "**B00");
    EXPECT_EQ(ReadPeer(pair.Caller.Get(), 5), "**B00");
    // What the caller sends is the child's: the door does not take it.
    WritePeer(pair.Caller.Get(), "ack");
    std::vector<pollfd> watched;
    handover->AddPollDescriptors(watched);
    EXPECT_EQ(poll(watched.data(), watched.size(), 100), 0);  // data alone wakes nobody
    EXPECT_TRUE(handover->Step(watched));
    Call(driver, 0x03);  // a status call while the child has the line reads nothing
    EXPECT_EQ(ReadPeer(handover->ChildInput(), 3), "ack");

    handover.reset();
    EXPECT_TRUE(Carrier(driver));
}

TEST(RawHandover, ACallerWhoHangsUpIsSeenThoughWhatTheySentIsUnread) {
    SocketPair pair;
    HostFossilDriver driver({"fd:" + std::to_string(pair.Door.Get())});
    ASSERT_EQ(Call(driver, 0x1C).AX, 0x1954);
    std::unique_ptr<LineHandover> handover = driver.HandOverLine(0);
    ASSERT_NE(handover, nullptr);
    EXPECT_EQ(handover->StepTimeoutMilliseconds(), -1);

    WritePeer(pair.Caller.Get(), "unread bytes");
    pair.Caller.Reset();
    EXPECT_TRUE(LosesTheCall(*handover));
    handover.reset();
    EXPECT_FALSE(Carrier(driver));
    EXPECT_EQ(driver.HandOverLine(0), nullptr);  // nothing left to lend
}

class SerialHandoverTest : public ::testing::Test {
  protected:
    SerialHandoverTest() {
        int master = -1;
        int slave = -1;
        char name[256];
        EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        master_.Reset(master);
        slave_.Reset(slave);
        device_ = name;
    }
    UniqueFd master_;
    UniqueFd slave_;
    std::string device_;
};

TEST_F(SerialHandoverTest, TheChildGetsTheDeviceBlockingInItsRawModeAndTheDoorGetsItBack) {
    HostFossilDriver driver({"serial:" + device_});
    ASSERT_EQ(Call(driver, 0x1C).AX, 0x1954);
    std::unique_ptr<LineHandover> handover = driver.HandOverLine(0);
    ASSERT_NE(handover, nullptr);
    const int line = handover->ChildInput();
    EXPECT_TRUE(Blocking(line));
    termios mode{};
    tcgetattr(line, &mode);
    EXPECT_FALSE(mode.c_lflag & (ICANON | ECHO));
    WritePeer(line, std::string("\x18\x18\x18", 3));
    EXPECT_EQ(ReadPeer(master_.Get(), 3), std::string("\x18\x18\x18", 3));

    handover.reset();
    EXPECT_FALSE(Blocking(line));
    EXPECT_TRUE(Carrier(driver));
}

TEST_F(SerialHandoverTest, TheOtherSideClosingIsAHangUp) {
    HostFossilDriver driver({"serial:" + device_});
    ASSERT_EQ(Call(driver, 0x1C).AX, 0x1954);
    slave_.Reset();  // only the door holds the device now
    std::unique_ptr<LineHandover> handover = driver.HandOverLine(0);
    ASSERT_NE(handover, nullptr);
    master_.Reset();
    EXPECT_TRUE(LosesTheCall(*handover));
}

// ---------------------------------------------------------------- telnet

class TelnetRelayTest : public ::testing::Test {
  protected:
    TelnetRelayTest() : driver({"telnet-fd:" + std::to_string(pair.Door.Get())}) {
        EXPECT_EQ(Call(driver, 0x1C).AX, 0x1954);
        EXPECT_EQ(ReadPeer(pair.Caller.Get(), TelnetOffersLength).size(), TelnetOffersLength);
    }
    // Lends the line; the test keeps the child's end as a child would.
    void HandOver() {
        handover = driver.HandOverLine(0);
        ASSERT_NE(handover, nullptr);
        EXPECT_EQ(handover->ChildInput(), handover->ChildOutput());
        EXPECT_NE(handover->ChildInput(), pair.Door.Get());
        child.Reset(dup(handover->ChildInput()));
        handover->ChildStarted();
    }
    SocketPair pair;
    HostFossilDriver driver;
    std::unique_ptr<LineHandover> handover;
    UniqueFd child;
};

// Every byte value, long runs of 0xFF among them, as a transfer sends them.
std::string EveryByteValue(std::size_t rounds) {
    std::string data;
    for (std::size_t round = 0; round < rounds; ++round) {
        for (int byte = 0; byte < 256; ++byte) {
            data.push_back(static_cast<char>(byte));
        }
        data.append(round % 7 + 1, '\xFF');
    }
    return data;
}

std::string Doubled(const std::string& data) {
    std::string wire;
    for (const char byte : data) {
        wire.push_back(byte);
        if (byte == '\xFF') {
            wire.push_back(byte);
        }
    }
    return wire;
}

TEST_F(TelnetRelayTest, TheChildsBytesReachTheCallerWithIacDoubled) {
    HandOver();
    const std::string data = EveryByteValue(400);  // about 100 KiB, many buffers' worth
    std::thread writer([&] {
        WritePeer(child.Get(), data);
        child.Reset();
    });
    std::atomic<bool> callerDone = false;
    std::string received;
    std::thread caller([&] {
        received = ReadPeer(pair.Caller.Get(), Doubled(data).size());
        callerDone = true;
    });
    EXPECT_TRUE(RelayUntil(*handover, [&] { return callerDone.load(); }));
    writer.join();
    caller.join();
    EXPECT_TRUE(received == Doubled(data));
}

// A child streaming as fast as it can in small writes (as a transfer
// protocol does, which the relay then takes at intervals), then waiting
// for the caller's answer and replying to it (as at the end of a file).
TEST_F(TelnetRelayTest, AStreamInSmallWritesArrivesWholeAndAnAnswerAfterItGoesBothWays) {
    HandOver();
    const std::string stream = EveryByteValue(16 * 1024);  // about 4 MiB
    std::string childGot;
    std::thread writer([&] {
        for (std::size_t at = 0; at < stream.size(); at += 1024) {
            WritePeer(child.Get(), stream.substr(at, 1024));
        }
        childGot = ReadPeer(child.Get(), 2);
        WritePeer(child.Get(), "done");
    });
    std::atomic<bool> callerDone = false;
    std::string received;
    std::string reply;
    std::thread caller([&] {
        received = ReadPeer(pair.Caller.Get(), Doubled(stream).size());
        WritePeer(pair.Caller.Get(), "ok");
        reply = ReadPeer(pair.Caller.Get(), 4);
        callerDone = true;
    });
    EXPECT_TRUE(RelayUntil(*handover, [&] { return callerDone.load(); }));
    writer.join();
    caller.join();
    EXPECT_EQ(received.size(), Doubled(stream).size());
    EXPECT_TRUE(received == Doubled(stream));
    EXPECT_EQ(childGot, "ok");
    EXPECT_EQ(reply, "done");
}

TEST_F(TelnetRelayTest, FinishPassesOnWhatTheChildWroteLast) {
    HandOver();
    const std::string last = EveryByteValue(80);  // more than the transmit buffer
    WritePeer(child.Get(), last);
    child.Reset();  // the child has ended
    std::string received;
    std::thread caller([&] { received = ReadPeer(pair.Caller.Get(), Doubled(last).size()); });
    handover->Finish();
    caller.join();
    EXPECT_TRUE(received == Doubled(last));
}

// The child's last output is more than the line and the transmit buffer
// hold while the caller is not yet reading: Finish waits for room, it does
// not drop the rest.
TEST_F(TelnetRelayTest, FinishPassesOnAllTheChildWroteThoughTheCallerReadsLate) {
    const int small = 4096;
    ASSERT_EQ(setsockopt(pair.Door.Get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    ASSERT_EQ(setsockopt(pair.Caller.Get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    HandOver();
    const std::string last = EveryByteValue(200);  // about 52 KiB
    WritePeer(child.Get(), last);
    child.Reset();  // the child has ended
    std::string received;
    std::thread caller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        received = ReadPeer(pair.Caller.Get(), Doubled(last).size());
    });
    handover->Finish();
    caller.join();
    EXPECT_EQ(received.size(), Doubled(last).size());
    EXPECT_TRUE(received == Doubled(last));
}

TEST_F(TelnetRelayTest, TheCallersCommandsAreStrippedAndBinaryKeepsEveryCarriageReturn) {
    struct Case {
        bool CallerBinary;
        std::string ChildGets;
    };
    const std::string sent = std::string("a") + Bytes({IAC, IAC, IAC, NOP}) + "b\r" +
                             std::string(1, '\0') + "c\r\nd" +
                             Bytes({IAC, SB, OptionTtype, 0, 'v', 't', IAC, SE}) + "e";
    for (const Case& c : {Case{false,
                               "a\xFF"
                               "b\rc\r\nde"},
                          Case{true,
                               "a\xFF"
                               "b\r" +
                                   std::string(1, '\0') + "c\r\nde"}}) {
        SocketPair line;
        HostFossilDriver telnet({"telnet-fd:" + std::to_string(line.Door.Get())});
        ASSERT_EQ(Call(telnet, 0x1C).AX, 0x1954);
        ReadPeer(line.Caller.Get(), TelnetOffersLength);
        if (c.CallerBinary) {
            WritePeer(line.Caller.Get(), Bytes({IAC, WILL, OptionBinary}));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Call(telnet, 0x03);  // the door reads the agreement
        }
        std::unique_ptr<LineHandover> relay = telnet.HandOverLine(0);
        ASSERT_NE(relay, nullptr);
        UniqueFd childEnd(dup(relay->ChildInput()));
        relay->ChildStarted();
        WritePeer(line.Caller.Get(), sent);
        std::string got;
        EXPECT_TRUE(RelayUntil(*relay, [&] {
            pollfd watched{childEnd.Get(), POLLIN, 0};
            if (poll(&watched, 1, 0) > 0) {
                char buffer[256];
                const ssize_t count = read(childEnd.Get(), buffer, sizeof buffer);
                if (count > 0) {
                    got.append(buffer, static_cast<std::size_t>(count));
                }
            }
            return got.size() >= c.ChildGets.size();
        }));
        EXPECT_EQ(got, c.ChildGets) << "binary " << c.CallerBinary;
    }
}

TEST_F(TelnetRelayTest, ACallerWhoHangsUpEndsTheRelayAndTheCall) {
    HandOver();
    pair.Caller.Reset();
    EXPECT_TRUE(LosesTheCall(*handover));
    handover.reset();
    EXPECT_FALSE(Carrier(driver));
}

TEST_F(TelnetRelayTest, AfterTheRelayTheCallersKeysAreKeysAgain) {
    HandOver();
    child.Reset();
    handover->Finish();
    handover.reset();
    WritePeer(pair.Caller.Get(), std::string("x\r\n", 3));
    const std::string keys = Received(driver, 2);
    EXPECT_EQ(keys, "x\r");  // CR LF reads as CR at the prompt
}

}  // namespace
}  // namespace korax::platform
