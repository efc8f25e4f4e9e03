// A look at the local keyboard without taking the key, and the split of the
// local screen's current attribute into the door's colour numbers.
#pragma once

#include <cstdint>
#include <string>

namespace korax::util {

// Empty when no key waits; one character; or 0 and the scan code.
std::string PeekLocalKey();

// Foreground 0..31 (16 and up blinking) and background 0..7 of the current
// local attribute.
void GetTextColours(std::uint8_t& foreground, std::uint8_t& background);

}  // namespace korax::util
