// The caller's end of a line in the line-driver tests: a socket pair whose
// one end the door gets, bytes written to and read from the other end
// with generous waits, and INT 14h calls on the host driver.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/line/fossil_driver.h"
#include "platform/system/unique_fd.h"

namespace korax::testing {

struct SocketPair {
    SocketPair();
    platform::UniqueFd Door;
    platform::UniqueFd Caller;
};

// Reads from a descriptor until `expected` bytes came, its end, or 10 s.
std::string ReadPeer(int descriptor, std::size_t expected);
// Writes all of the text (the test fails when it cannot).
void WritePeer(int descriptor, const std::string& text);

// One INT 14h call on port 0 (COM1).
platform::FossilRegisters Call(platform::FossilDriver& driver, std::uint8_t function,
                               std::uint8_t al = 0, std::span<std::uint8_t> buffer = {});
// What the driver has received (functions 03h and 02h), up to `expected`
// bytes or 10 s.
std::string Received(platform::FossilDriver& driver, std::size_t expected);

}  // namespace korax::testing
