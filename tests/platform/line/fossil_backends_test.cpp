// The host's FOSSIL driver on real lines: a pseudo-terminal pair standing
// for a serial device, socket pairs for inherited descriptors (plain and
// telnet), and TCP sockets for the outgoing and listening lines.
#include "platform/line/fossil_backends.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/line/fossil_line.h"
#include "platform/system/poll_input_wait.h"
#include "platform/system/unique_fd.h"
#include "support/line_ends.h"
#include "support/reserved_port.h"

namespace korax::platform {
namespace {

// Drives HostFossilDriver through its register calls, as a DOS program would, and checks what
// comes out at the other end of a real descriptor. A test builds the driver from a setting text
// and calls Initialise before using the line; when that fails, FailureReason holds the cause.
// Output gathers in a transmit buffer, so tests call FlushOutput before reading at the peer,
// unless the buffer's own hand-over is what they check. Input goes the other way, from WritePeer
// to Received. The settings tests at the start need no driver: they check the parser and the
// KORAX_COM environment variables.
constexpr std::uint8_t IAC = 255, WILL = 251, WONT = 252, DO = 253, SB = 250, SE = 240, NOP = 241;
// The door takes up the first three of these; the window size and terminal type serve the tests as
// options it refuses.
constexpr std::uint8_t OptionEcho = 1, OptionSga = 3, OptionBinary = 0, OptionTtype = 24,
                       OptionNaws = 31;

// Takes ints so that values above 127 can be listed without a cast, and appends one by one so that
// a zero byte stays in the text.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string text;
    for (const int byte : bytes) {
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

using testing::Call;
using testing::ReadPeer;
using testing::Received;
using testing::SocketPair;
using testing::WritePeer;

// Function 1Ch answers 1954h when the driver is there and the line is open. Any other value counts
// as failure here.
bool Initialise(FossilDriver& driver) {
    return Call(driver, 0x1C).AX == 0x1954;
}
// Function 03h. The bits used below are 0100h for input waiting, 2000h for room in the transmit
// buffer, 4000h for that buffer being empty and 0080h for carrier.
std::uint16_t Status(FossilDriver& driver) {
    return Call(driver, 0x03).AX;
}
bool Carrier(FossilDriver& driver) {
    return (Status(driver) & 0x80) != 0;
}

// Function 19h. Takes the text by value because the call wants a span of writable bytes. The
// result is the number of bytes the driver took, 0 when the line is full or has lost its caller;
// it comes back in AX, so one block has to stay below 65536 bytes.
std::size_t WriteBlock(FossilDriver& driver, std::string text) {
    return Call(driver, 0x19, 0,
                std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()))
        .AX;
}

// 08h: what the driver gathered goes to the line now.
void FlushOutput(FossilDriver& driver) {
    Call(driver, 0x08);
}

// ---------------------------------------------------------------- settings

TEST(LineSettings, ReadsEachFormAndRefusesOthers) {
    struct Case {
        const char* Text;
        bool Valid;
        LineKind Kind;
    };
    // Kind counts only for the valid cases, so the refused ones carry Serial as a filler. Port 0
    // and port 65536 are refused, a service name such as telnet passes for a port, and listen
    // needs an address before the port.
    for (const Case c :
         {Case{"serial:/dev/ttyUSB0", true, LineKind::Serial}, Case{"stdio", true, LineKind::Stdio},
          Case{"fd:3", true, LineKind::Descriptor},
          Case{"telnet-fd:7", true, LineKind::TelnetDescriptor},
          Case{"connect:bbs.example:2323", true, LineKind::Connect},
          Case{"listen:[::1]:23", true, LineKind::Listen}, Case{"fd:", false, LineKind::Serial},
          Case{"fd:x", false, LineKind::Serial}, Case{"fd:-1", false, LineKind::Serial},
          Case{"serial:", false, LineKind::Serial}, Case{"listen:2323", false, LineKind::Serial},
          Case{"stdio:x", false, LineKind::Serial}, Case{"modem", false, LineKind::Serial},
          Case{"listen:127.0.0.1:0", false, LineKind::Serial},
          Case{"connect:bbs.example:65536", false, LineKind::Serial},
          Case{"connect:bbs.example:telnet", true, LineKind::Connect}}) {
        // Fresh for each case, so that a message left from an earlier one cannot satisfy the check
        // below.
        std::string error;
        const std::optional<LineSetting> setting = ParseLineSetting(c.Text, error);
        EXPECT_EQ(setting.has_value(), c.Valid) << c.Text;
        if (setting) {
            EXPECT_EQ(setting->Kind, c.Kind) << c.Text;
        } else {
            EXPECT_FALSE(error.empty()) << c.Text;
        }
    }
    std::string error;
    // The colons inside the brackets belong to the address: the port starts after the last one,
    // and the host comes back without its brackets. The port stays text.
    const std::optional<LineSetting> listen = ParseLineSetting("listen:[::1]:23", error);
    EXPECT_EQ(listen->Host, "::1");
    EXPECT_EQ(listen->Port, "23");
}

TEST(LineSettings, TellsTheConsoleWhichDescriptorsAreTheLine) {
    SocketPair line;
    SocketPair other;
    // The board's socket handed on a second descriptor too, as 2>&1 would.
    const UniqueFd copy(dup(line.Door.Get()));
    setenv("KORAX_COM1", "stdio", 1);
    // Takes the descriptor from the pair, so the setting names a number known to be open.
    setenv("KORAX_COM3", ("telnet-fd:" + std::to_string(line.Door.Get())).c_str(), 1);
    EXPECT_TRUE(IsLineDescriptor(0));
    EXPECT_TRUE(IsLineDescriptor(1));
    EXPECT_TRUE(IsLineDescriptor(line.Door.Get()));
    // The copy has another number than the setting names, so comparing numbers would miss it; what
    // counts is the open socket behind it.
    EXPECT_TRUE(IsLineDescriptor(copy.Get()));
    // The caller's end belongs to the same pair but is a socket of its own, and so is not the
    // line.
    EXPECT_FALSE(IsLineDescriptor(line.Caller.Get()));
    EXPECT_FALSE(IsLineDescriptor(other.Door.Get()));
    // The next check expects the change to show at once, so the settings cannot be remembered from
    // an earlier call. Removing both variables also keeps them from later tests in this process.
    unsetenv("KORAX_COM1");
    EXPECT_FALSE(IsLineDescriptor(1));
    unsetenv("KORAX_COM3");
    EXPECT_FALSE(IsLineDescriptor(copy.Get()));
    // With no variable set, ports count from 1 and the devices from 0, so port 4 is ttyS3.
    EXPECT_EQ(LineSettingText(4), "serial:/dev/ttyS3");
}

// ---------------------------------------------------------------- serial

class SerialLineTest : public ::testing::Test {
  protected:
    // The master end plays the caller and the slave's path is what the driver opens. EXPECT,
    // because a fatal assertion cannot stand in a constructor.
    SerialLineTest() {
        int master = -1;
        int slave = -1;
        char name[256];
        EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        master_.Reset(master);
        slave_.Reset(slave);  // kept open, as a board keeps its line open
        device_ = name;
        tcgetattr(slave, &before_);
    }
    // Reads the mode through the fixture's own descriptor. Both descriptors lead to the same
    // terminal, so what the driver sets shows here.
    termios Mode() const {
        termios mode{};
        tcgetattr(slave_.Get(), &mode);
        return mode;
    }

    UniqueFd master_;
    UniqueFd slave_;
    std::string device_;
    // The mode before a driver touches the device, for comparison after function 1Dh.
    termios before_{};
};

TEST_F(SerialLineTest, KeepsASmallTransmitBuffer) {
    // What waits in it drains at the line's speed, past a caller's abort.
    HostFossilDriver driver({"serial:" + device_});
    ASSERT_TRUE(Initialise(driver));
    std::array<std::uint8_t, 19> info{};
    EXPECT_EQ(Call(driver, 0x1B, 0, info).AX, 19);
    // Words in the information block are stored low byte first: 4096 is 1000h, so byte 12 is 00h
    // and byte 13 is 10h.
    EXPECT_EQ(info[12] | info[13] << 8, 4096);
    // More than the buffer holds, yet taken whole: a full buffer is sent on without a flush, and
    // so the 4096 bytes read next arrive.
    EXPECT_EQ(WriteBlock(driver, std::string(5000, 'z')), 5000u);
    EXPECT_EQ(ReadPeer(master_.Get(), 4096), std::string(4096, 'z'));
}

TEST_F(SerialLineTest, SetsRawModeAndTheParameterByteAndGivesTheModeBack) {
    HostFossilDriver driver({"serial:" + device_});
    ASSERT_TRUE(Initialise(driver));
    // 7E2 at 2400. A pseudo-terminal keeps eight data bits without parity
    // whatever it is told, so only the speed and the stop bits show here.
    const FossilRegisters parameters = Call(driver, 0x00, 0xBE);
    EXPECT_EQ(parameters.AX & 0x8000, 0);
    termios mode = Mode();
    // BEh is 101 11 1 10 in binary: speed code 101 for 2400, 11 for even parity, 1 for two stop
    // bits and 10 for seven data bits.
    EXPECT_TRUE(mode.c_cflag & CSTOPB);
    EXPECT_TRUE(mode.c_cflag & CRTSCTS);
    // With HUPCL set, the last close of the device would drop DTR and hang up on the caller.
    EXPECT_FALSE(mode.c_cflag & HUPCL);
    EXPECT_FALSE(mode.c_lflag & (ICANON | ECHO));
    EXPECT_EQ(cfgetospeed(&mode), static_cast<speed_t>(B2400));

    // E3h is 111 00 0 11: speed code 111 for 9600, no parity, one stop bit, eight data bits.
    Call(driver, 0x00, 0xE3);  // 8N1 at 9600
    mode = Mode();
    EXPECT_EQ(mode.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(mode.c_cflag & CSTOPB);
    EXPECT_EQ(cfgetospeed(&mode), static_cast<speed_t>(B9600));
    // Only the top three bits differ from the call before. The BIOS reads 000 as 110 baud; a
    // FOSSIL driver reads it as 19200.
    Call(driver, 0x00, 0x03);  // 000: 19200
    mode = Mode();
    EXPECT_EQ(cfgetospeed(&mode), static_cast<speed_t>(B19200));

    Call(driver, 0x1D);
    mode = Mode();
    EXPECT_EQ(mode.c_lflag, before_.c_lflag);
    EXPECT_EQ(mode.c_iflag, before_.c_iflag);
    // HUPCL is the one flag not given back: it stays off, so that closing the device does not end
    // the call.
    EXPECT_EQ(mode.c_cflag, before_.c_cflag & ~HUPCL);
}

TEST_F(SerialLineTest, CarriesBytesBothWays) {
    HostFossilDriver driver({"serial:" + device_});
    ASSERT_TRUE(Initialise(driver));
    Call(driver, 0x00, 0xE3);
    EXPECT_EQ(WriteBlock(driver, "hello\xff"), 6u);
    FlushOutput(driver);
    EXPECT_EQ(ReadPeer(master_.Get(), 6), "hello\xff");
    WritePeer(master_.Get(), "ab");
    // Takes one byte of the two, so that 'b' is left for the peek in the next line.
    EXPECT_EQ(Received(driver, 1), "a");
    EXPECT_EQ(Call(driver, 0x0C).AX, 'b');  // looked at, not taken
    EXPECT_EQ(Received(driver, 1), "b");
    // FFFFh is the answer to a peek when no input waits.
    EXPECT_EQ(Call(driver, 0x0C).AX, 0xFFFF);
    Call(driver, 0x06, 0);  // no modem lines: DTR does nothing, and nothing breaks
    EXPECT_TRUE(Carrier(driver));
}

TEST_F(SerialLineTest, ThePseudoTerminalsCarrierIsThatItIsStillOpen) {
    HostFossilDriver driver({"serial:" + device_});
    ASSERT_TRUE(Initialise(driver));
    EXPECT_TRUE(Carrier(driver));
    // Closing the master hangs up the terminal. The fixture still holds the slave, so the device
    // stays open while its caller is gone.
    master_.Reset();
    // A line found quiet is looked at again a millisecond later.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(Carrier(driver));
    EXPECT_EQ(WriteBlock(driver, "lost"), 0u);  // a line without its caller takes nothing
}

TEST(SerialLine, ADeviceThatIsNotThereFailsInitWithTheReason) {
    HostFossilDriver driver({"serial:/dev/no-such-serial-device"});
    EXPECT_FALSE(Initialise(driver));
    // The 0 picks the first setting in the driver's list, here the only one. The text has to give
    // both the device and the system's own message.
    const std::string error = driver.FailureReason(0);
    EXPECT_NE(error.find("/dev/no-such-serial-device"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

TEST(SerialLine, AFileThatIsNoSerialDeviceFailsInit) {
    // The null device exists and opens without trouble, so the failure has to come from a check
    // after the open.
    HostFossilDriver driver({"serial:/dev/null"});
    EXPECT_FALSE(Initialise(driver));
    EXPECT_NE(driver.FailureReason(0).find("not a serial device"),
              std::string::npos);
}

// ---------------------------------------------------------------- descriptors

TEST(DescriptorLine, CarriesBytesUnchangedBothWays) {
    SocketPair pair;
    HostFossilDriver driver({"fd:" + std::to_string(pair.Door.Get())});
    ASSERT_TRUE(Initialise(driver));
    // The length is given because the text is counted, not ended by a zero: x, FFh, y, CR and LF
    // make five.
    EXPECT_EQ(WriteBlock(driver, std::string("x\xffy\r\n", 5)), 5u);
    FlushOutput(driver);
    EXPECT_EQ(ReadPeer(pair.Caller.Get(), 5), "x\xffy\r\n");
    // On a telnet line FFh would start a command and the zero after CR would be dropped. A plain
    // descriptor has to pass all three bytes.
    WritePeer(pair.Caller.Get(), std::string("\xff\r\0", 3));
    EXPECT_EQ(Received(driver, 3), std::string("\xff\r\0", 3));
}

TEST(DescriptorLine, StatusAndInformationTellTheBuffersHonestly) {
    SocketPair pair;
    HostFossilDriver driver({"fd:" + std::to_string(pair.Door.Get())});
    ASSERT_TRUE(Initialise(driver));
    // 4000h and 2000h for the buffer, 80h, 20h and 10h for the three signals, and 08h, which a
    // FOSSIL status has set at all times: together 60B8h.
    EXPECT_EQ(Status(driver), 0x60B8);  // room, empty; carrier, DSR, CTS
    WritePeer(pair.Caller.Get(), "abc");
    EXPECT_NE(Received(driver, 0), "x");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Status(driver) & 0x0100, 0x0100);
    std::array<std::uint8_t, 19> info{};
    EXPECT_EQ(Call(driver, 0x1B, 0, info).AX, 19);
    // Joins two bytes of the block, low byte first.
    const auto word = [&](int offset) { return info[offset] | info[offset + 1] << 8; };
    EXPECT_EQ(word(0), 19);
    EXPECT_EQ(info[2], 5);
    EXPECT_EQ(word(8), 4096);
    // Offset 8 holds the size of the receive buffer and offset 10 what is free in it; "abc" is
    // still unread, so three bytes are missing.
    EXPECT_EQ(word(10), 4096 - 3);
    EXPECT_EQ(word(12), FossilLine::SocketTransmitBufferSize);  // a socket's transmit buffer
    EXPECT_EQ(word(14), FossilLine::SocketTransmitBufferSize);
    // A far pointer to the driver's name: the offset is the word at 4, the segment the word at 6,
    // put in the upper half.
    const std::uint32_t ident = static_cast<std::uint32_t>(word(4) | word(6) << 16);
    EXPECT_EQ(driver.ReadFarText(ident),
              "KORAX Linux line driver, revision 1: inherited descriptor");
}

TEST(DescriptorLine, ACallerWhoClosesTakesTheCarrierAway) {
    SocketPair pair;
    HostFossilDriver driver({"fd:" + std::to_string(pair.Door.Get())});
    ASSERT_TRUE(Initialise(driver));
    WritePeer(pair.Caller.Get(), "bye");
    pair.Caller.Reset();
    EXPECT_EQ(Received(driver, 3), "bye");  // what came before the hang-up is kept
    // Looked at after the input, because the end of the stream lies behind those three bytes in
    // the socket.
    EXPECT_FALSE(Carrier(driver));
    EXPECT_EQ(WriteBlock(driver, "anyone?"), 0u);
}

TEST(DescriptorLine, ADescriptorThatIsNotOpenFailsInit) {
    HostFossilDriver driver({"fd:987"});
    EXPECT_FALSE(Initialise(driver));
    const std::string error = driver.FailureReason(0);
    EXPECT_NE(error.find("descriptor 987 is not open: Bad file descriptor"), std::string::npos)
        << error;
}

TEST(DescriptorLine, ADescriptorOpenedAfterTheDriverIsNotTakenForTheLine) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int number = ends[1];
    // Frees the number, so that it is closed while the driver is made and open again by the time
    // of Initialise. To refuse it, the driver has to know which descriptors were open when it was
    // made.
    close(number);
    HostFossilDriver driver({"fd:" + std::to_string(number)});
    ASSERT_EQ(dup2(ends[0], number), number);  // the door opens something else under that number
    EXPECT_FALSE(Initialise(driver));
    EXPECT_NE(driver.FailureReason(0).find("is not open"), std::string::npos);
    // dup2 opened this number a second time, so it needs a close of its own.
    close(number);
    close(ends[0]);
}

TEST(DescriptorLine, AFullLineIsWaitedOnBrieflyThenTakesNothing) {
    SocketPair pair;
    const int small = 4096;
    // A small send buffer lets the line fill up after fewer blocks.
    setsockopt(pair.Door.Get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    HostFossilDriver driver({"fd:" + std::to_string(pair.Door.Get())});
    ASSERT_TRUE(Initialise(driver));
    const std::string block(1000, 'z');
    int attempts = 0;
    // Ends at the first block of which nothing is taken. The bound keeps a line that takes
    // everything from looping without end, and the check below then fails.
    while (WriteBlock(driver, block) > 0 && attempts < 10000) {
        ++attempts;
    }
    EXPECT_LT(attempts, 10000);
    EXPECT_EQ(Status(driver) & 0x6000, 0);  // neither room nor empty
    // Once the caller reads, the line drains and takes output again.
    std::size_t taken = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Room may not show at the first try, so each round empties the caller's end without waiting
    // and offers the text again, for at most five seconds.
    while (taken == 0 && std::chrono::steady_clock::now() < deadline) {
        char buffer[65536];
        while (recv(pair.Caller.Get(), buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
        taken = WriteBlock(driver, "more");
    }
    EXPECT_EQ(taken, 4u);
}

TEST(DescriptorLine, TheWaiterWakesWhenTheCallerTypes) {
    SocketPair pair;
    HostFossilDriver driver({"fd:" + std::to_string(pair.Door.Get())});
    ASSERT_TRUE(Initialise(driver));
    PollInputWait waiter;
    // The waiter has to know the line's descriptors before the wait, or a key from the caller
    // could not end it.
    waiter.WatchLines(driver);
    // Types after 50 milliseconds, to give the wait below time to begin.
    std::thread caller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        WritePeer(pair.Caller.Get(), "k");
    });
    const auto start = std::chrono::steady_clock::now();
    // The long limit tells the two endings apart: a wait that misses the key takes a full minute
    // and fails the time check, yet the test still ends.
    waiter.WaitForInput(60000);
    caller.join();
    // It woke for the key, not at the end of the minute.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(Received(driver, 1), "k");
}

// What the caller's end can read now, without waiting.
std::string ReadableNow(int descriptor) {
    std::string text;
    char buffer[65536];
    // Ends when nothing is left and also when the other end has closed; the two look the same to
    // the tests.
    for (ssize_t count; (count = recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

TEST(DescriptorLine, OutputIsGatheredUntilTheBufferFillsOrTheDoorWaits) {
    SocketPair pair;
    HostFossilDriver driver({"fd:" + std::to_string(pair.Door.Get())});
    ASSERT_TRUE(Initialise(driver));
    PollInputWait waiter;
    waiter.WatchLines(driver);

    EXPECT_EQ(WriteBlock(driver, "one two three"), 13u);
    Status(driver);
    EXPECT_EQ(ReadableNow(pair.Caller.Get()), "") << "a status call sends nothing";
    EXPECT_EQ(Status(driver) & 0x4000, 0) << "the buffer is not empty";
    // A limit of 0 does not sleep, but the gathered output still has to go out, as it would before
    // a real wait.
    waiter.WaitForInput(0);
    EXPECT_EQ(ReadPeer(pair.Caller.Get(), 13), "one two three") << "a wait hands it over";
    EXPECT_EQ(Status(driver) & 0x4000, 0x4000);

    // A full buffer goes at once, in one block of the buffer's size.
    constexpr std::size_t Size = FossilLine::SocketTransmitBufferSize;
    EXPECT_EQ(WriteBlock(driver, "abc"), 3u);
    // "abc" is waiting, so the buffer is full after Size - 3 more bytes and goes out as one block.
    // The last three z stay behind until the flush.
    EXPECT_EQ(WriteBlock(driver, std::string(Size, 'z')), Size);
    EXPECT_EQ(ReadPeer(pair.Caller.Get(), Size), "abc" + std::string(Size - 3, 'z'));
    EXPECT_EQ(ReadableNow(pair.Caller.Get()), "");
    FlushOutput(driver);
    EXPECT_EQ(ReadPeer(pair.Caller.Get(), 3), "zzz");

    // A text that fills the empty buffer goes straight to the socket, whole.
    EXPECT_EQ(WriteBlock(driver, std::string(Size + 3616, 'y')), Size + 3616);
    // Bytes that passed through the buffer would leave a rest of 3616 in it, as the z did above;
    // an empty buffer shows that they did not.
    EXPECT_EQ(Status(driver) & 0x4000, 0x4000) << "nothing waits in the buffer";
    EXPECT_EQ(ReadPeer(pair.Caller.Get(), Size + 3616), std::string(Size + 3616, 'y'));

    // What waited a moment goes with the next write, though the door never waits.
    WriteBlock(driver, "early ");
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    WriteBlock(driver, "late");
    // Reads just the first six bytes; whether "late" went along or waits in the buffer is left
    // open.
    EXPECT_EQ(ReadPeer(pair.Caller.Get(), 6), "early ");
}

TEST(DescriptorLine, AFloodLargerThanTheReceiveBufferArrivesWholeAndInOrder) {
    for (const std::string& setting : {std::string("fd:"), std::string("telnet-fd:")}) {
        SocketPair pair;
        HostFossilDriver driver({setting + std::to_string(pair.Door.Get())});
        ASSERT_TRUE(Initialise(driver));
        std::string flood;
        // 20000 bytes are nearly five receive buffers of 4096. The letters repeat every 26, and
        // 4096 leaves a remainder of 14 when divided by 26, so a lost or swapped buffer shows as a
        // break in the alphabet.
        for (int i = 0; i < 20000; ++i) {
            flood.push_back(static_cast<char>('a' + i % 26));
        }
        WritePeer(pair.Caller.Get(), flood);
        EXPECT_EQ(Received(driver, flood.size()), flood) << setting;
    }
}

// ---------------------------------------------------------------- telnet

class TelnetLineTest : public ::testing::Test {
  protected:
    TelnetLineTest() : driver({"telnet-fd:" + std::to_string(pair.Door.Get())}) {
        EXPECT_TRUE(Initialise(driver));
        // Five offers of three bytes each. Reading them here leaves the caller's end empty, so a
        // later ReadPeer starts with the test's own output.
        offers = ReadPeer(pair.Caller.Get(), 15);
    }
    // Declared before driver, whose setting is built from its descriptor. Members are destroyed in
    // reverse, so the driver is gone before the sockets close.
    SocketPair pair;
    HostFossilDriver driver;
    std::string offers;
};

TEST_F(TelnetLineTest, TheDoorOffersEchoAndSuppressGoAheadAndAsksForBinary) {
    // WILL says what the door does itself, DO what it wants from the caller. Suppress go-ahead and
    // binary are negotiated in both directions, echo just for the door: five commands.
    EXPECT_EQ(offers, Bytes({IAC, WILL, OptionEcho, IAC, WILL, OptionSga, IAC, DO, OptionSga, IAC,
                             WILL, OptionBinary, IAC, DO, OptionBinary}));
}

TEST_F(TelnetLineTest, AnUnknownOptionIsRefused) {
    WritePeer(pair.Caller.Get(), Bytes({IAC, DO, OptionNaws, IAC, WILL, OptionTtype}));
    Received(driver, 0);
    // Gives the request time to arrive. The status call then has the driver look at the line, and
    // the flush sends out any reply still in the buffer.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Status(driver);
    FlushOutput(driver);
    EXPECT_EQ(ReadPeer(pair.Caller.Get(), 6),
              Bytes({IAC, WONT, OptionNaws, IAC, 254, OptionTtype}));
}

TEST_F(TelnetLineTest, CommandsAreStrippedAndLineEndsReadAsCarriageReturn) {
    // Piece by piece: a doubled IAC is one FFh, NOP vanishes, CR NUL and CR LF each become a
    // single CR, and the subnegotiation is dropped up to its SE.
    WritePeer(pair.Caller.Get(),
              std::string("a") + Bytes({IAC, IAC, IAC, NOP}) + "b\r" + std::string(1, '\0') +
                  "c\r\nd" + Bytes({IAC, SB, OptionTtype, 0, 'x', 't', 'e', 'r', 'm', IAC, SE}) +
                  "e\r");
    WritePeer(pair.Caller.Get(), std::string(1, '\0') + "f");  // CR NUL split across packets
    // Ten bytes are left: a, FFh, b, CR, c, CR, d, e, CR, f. The expected text is split after \xff
    // because the b would otherwise be read as one more hex digit.
    EXPECT_EQ(Received(driver, 10),
              "a\xff"
              "b\rc\rde\rf");
}

TEST_F(TelnetLineTest, AnEndlessSubnegotiationIsDroppedWhole) {
    std::string endless = Bytes({IAC, SB, OptionTtype});
    endless += std::string(40000, 'q');
    // Sent in pieces with a status call after each, so that the driver can take in what has
    // arrived; otherwise the socket could fill and block the writer.
    for (std::size_t sent = 0; sent < endless.size(); sent += 1000) {
        WritePeer(pair.Caller.Get(), endless.substr(sent, 1000));
        Status(driver);
    }
    // "ok" comes out only if the driver still knows, after 40000 bytes, that it is inside the
    // subnegotiation and ends it at this SE.
    WritePeer(pair.Caller.Get(), Bytes({IAC, SE}) + "ok");
    EXPECT_EQ(Received(driver, 2), "ok");
}

TEST_F(TelnetLineTest, EscapedIacsAndCommandsInsideALongSubnegotiationStayInside) {
    std::string endless = Bytes({IAC, SB, OptionTtype});
    // Each pair is an escaped FFh inside the subnegotiation. Taking its second byte for the start
    // of a command would lose track of where the subnegotiation ends.
    for (int i = 0; i < 30000; ++i) {
        endless += Bytes({IAC, IAC});
    }
    // A second SB inside the first opens no new level: the one SE ends everything, and "zzz" is
    // dropped with the rest.
    endless +=
        Bytes({IAC, SB, 86}) + "zzz" + Bytes({IAC, SE}) + "ok";  // compression is never switched on
    // The three bytes at the front put every pair at an odd offset, so each cut at a multiple of
    // 1000 within the pairs falls between the two bytes of one, and the driver has to remember the
    // first across reads.
    for (std::size_t sent = 0; sent < endless.size(); sent += 1000) {
        WritePeer(pair.Caller.Get(), endless.substr(sent, 1000));
        Status(driver);
    }
    EXPECT_EQ(Received(driver, 2), "ok");
    // Back in plain data, the same doubled byte has to come out as one FFh again.
    WritePeer(pair.Caller.Get(), "\xff\xff!");
    EXPECT_EQ(Received(driver, 2), "\xff!");
}

TEST_F(TelnetLineTest, OutputDoublesIac) {
    // The count is of the caller's bytes: three are taken although four go over the wire.
    EXPECT_EQ(WriteBlock(driver, "x\xffy"), 3u);
    FlushOutput(driver);
    EXPECT_EQ(ReadPeer(pair.Caller.Get(), 4), "x\xff\xffy");
}

// ---------------------------------------------------------------- TCP

struct Listener {
    // Binds to port 0, for which the system picks a free one, and asks for the number afterwards.
    // That way no test depends on a fixed port.
    Listener() {
        socket_.Reset(socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(socket_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(socket_.Get(), 1), 0);
        socklen_t length = sizeof address;
        getsockname(socket_.Get(), reinterpret_cast<sockaddr*>(&address), &length);
        Port = ntohs(address.sin_port);
    }
    UniqueFd socket_;
    // In host byte order, ready to be put into a setting text.
    int Port = 0;
};

TEST(TcpLine, ConnectReachesTheBoard) {
    Listener board;
    HostFossilDriver driver({"connect:127.0.0.1:" + std::to_string(board.Port)});
    // Succeeds though nobody has called accept yet: the system completes the connection and queues
    // it on the listening socket, so one thread is enough for both ends.
    ASSERT_TRUE(Initialise(driver));
    UniqueFd accepted(accept(board.socket_.Get(), nullptr, nullptr));
    EXPECT_EQ(WriteBlock(driver, "hi\xff"), 3u);
    FlushOutput(driver);
    EXPECT_EQ(ReadPeer(accepted.Get(), 3), "hi\xff");  // no telnet on an outgoing line
    WritePeer(accepted.Get(), "yo");
    EXPECT_EQ(Received(driver, 2), "yo");
}

TEST(TcpLine, ConnectToNobodyFailsInitWithTheReason) {
    const testing::ReservedPort nobody;  // bound, but no one listens there
    const int port = nobody.Number();
    HostFossilDriver driver({"connect:127.0.0.1:" + std::to_string(port)});
    EXPECT_FALSE(Initialise(driver));
    const std::string error = driver.FailureReason(0);
    EXPECT_NE(
        error.find("cannot connect to 127.0.0.1:" + std::to_string(port) + ": Connection refused"),
        std::string::npos)
        << error;
}

TEST(TcpLine, ListenWaitsForOneCallerAndSpeaksTelnet) {
    const testing::ReservedPort reserved;
    const int port = reserved.Number();
    HostFossilDriver driver({"listen:127.0.0.1:" + std::to_string(port)});
    bool initialised = false;
    ::testing::internal::CaptureStderr();
    // Initialise does not return until a caller has connected, so it runs in a thread of its own
    // while this one plays the caller.
    std::thread door([&] { initialised = Initialise(driver); });
    UniqueFd caller;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A try is refused until the door is listening, so it is repeated every 10 milliseconds. Each
    // round makes a new socket, and one that fails closes at the end of its round.
    while (!caller.Valid() && std::chrono::steady_clock::now() < deadline) {
        UniqueFd attempt(socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(attempt.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            caller = std::move(attempt);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The join comes before initialised is read, as the other thread writes it.
    door.join();
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(initialised);
    // The first offer is enough to show telnet, which the outgoing line above does not speak.
    EXPECT_EQ(ReadPeer(caller.Get(), 3).substr(0, 3), Bytes({IAC, WILL, OptionEcho}));
}

TEST(TcpLine, AnAddressThatCannotBeBoundFailsInit) {
    // Keeps the port listening for the whole test, so the driver's own bind has to fail.
    Listener taken;
    HostFossilDriver driver({"listen:127.0.0.1:" + std::to_string(taken.Port)});
    EXPECT_FALSE(Initialise(driver));
    const std::string error = driver.FailureReason(0);
    EXPECT_NE(error.find("cannot listen on 127.0.0.1:" + std::to_string(taken.Port) +
                         ": Address already in use"),
              std::string::npos)
        << error;
}

// ---------------------------------------------------------------- stdio

TEST(StdioLine, PutsATerminalInRawModeAndGivesItsModeBack) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    UniqueFd masterEnd(master);
    UniqueFd slaveEnd(slave);
    termios before{};
    tcgetattr(slave, &before);
    // Copies of the test's own input and output, taken before the terminal replaces them and put
    // back at the end.
    UniqueFd savedInput(dup(STDIN_FILENO));
    UniqueFd savedOutput(dup(STDOUT_FILENO));
    // Text still buffered would otherwise be written later to the terminal and mix with what the
    // master reads.
    fflush(stdout);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    termios during{};
    std::string echoed;
    bool initialised = false;
    {
        HostFossilDriver driver({"stdio"});
        initialised = Initialise(driver);
        tcgetattr(slave, &during);
        // With output processing on, a terminal commonly turns LF into CR LF, and the two bytes
        // read back would then be CR and LF instead.
        WriteBlock(driver, "\n\r");
        FlushOutput(driver);
        echoed = ReadPeer(master, 2);
        Call(driver, 0x1D);
    }
    termios after{};
    tcgetattr(slave, &after);
    // Put back before the first assertion: a failing one leaves the test at once, and both its
    // message and the tests after it would go to the terminal.
    dup2(savedInput.Get(), STDIN_FILENO);
    dup2(savedOutput.Get(), STDOUT_FILENO);
    ASSERT_TRUE(initialised);
    // With ISIG off, Ctrl-C from the caller arrives as a byte and does not interrupt the program.
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(during.c_oflag & OPOST);
    EXPECT_EQ(echoed, "\n\r");  // no output translation in raw mode
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
}

}  // namespace
}  // namespace korax::platform
