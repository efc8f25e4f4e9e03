/*
 * Moves bytes between a test and a line driver in real time: ReadPeer and WritePeer use a
 * descriptor, Call and Received the driver's registers. Both reading helpers return what they have
 * when the deadline passes, so the test must check the length or content itself.
 */
#include "support/line_ends.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace korax::testing {

namespace {

constexpr auto Patience = std::chrono::seconds(10);

}  // namespace

SocketPair::SocketPair() {
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    Door.Reset(ends[0]);
    Caller.Reset(ends[1]);
}

std::string ReadPeer(int descriptor, std::size_t expected) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (text.size() < expected && std::chrono::steady_clock::now() < deadline) {
        pollfd watched{descriptor, POLLIN, 0};
        // Short polls let the loop look at the deadline again while nothing arrives.
        if (poll(&watched, 1, 50) > 0) {
            char buffer[8192];
            // One read may bring more than was still wanted, so the result can be longer than
            // expected.
            const ssize_t count = read(descriptor, buffer, sizeof buffer);
            if (count <= 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(count));
        }
    }
    return text;
}

void WritePeer(int descriptor, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = write(descriptor, text.data() + done, text.size() - done);
        // A failed assertion returns from this function only; the calling test carries on.
        ASSERT_GT(count, 0);
        done += static_cast<std::size_t>(count);
    }
}

platform::FossilRegisters Call(platform::FossilDriver& driver, std::uint8_t function,
                               std::uint8_t al, std::span<std::uint8_t> buffer) {
    platform::FossilRegisters registers;
    // The function goes in the high byte: 0x03 with al 0 gives 0x0300.
    registers.AX = static_cast<std::uint16_t>(function << 8 | al);
    registers.CX = static_cast<std::uint16_t>(buffer.size());
    registers.Buffer = buffer;
    driver.Call(registers);
    return registers;
}

std::string Received(platform::FossilDriver& driver, std::size_t expected) {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (received.size() < expected && std::chrono::steady_clock::now() < deadline) {
        // Bit 0x0100 reports a waiting byte, so function 02h is called only when it need not wait
        // for one.
        if (Call(driver, 0x03).AX & 0x0100) {
            received.push_back(static_cast<char>(Call(driver, 0x02).AX & 0xFF));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return received;
}

}  // namespace korax::testing
