// The 16 PC text colours by name. Foregrounds 16 to 31 are the same colours
// blinking; backgrounds are 0 to 7.
#pragma once

#include <cstdint>

namespace korax::door::Colour {

constexpr std::uint8_t Black = 0;
constexpr std::uint8_t Blue = 1;
constexpr std::uint8_t Green = 2;
constexpr std::uint8_t Cyan = 3;
constexpr std::uint8_t Red = 4;
constexpr std::uint8_t Magenta = 5;
constexpr std::uint8_t Brown = 6;
constexpr std::uint8_t LightGrey = 7;
constexpr std::uint8_t DarkGrey = 8;
constexpr std::uint8_t LightBlue = 9;
constexpr std::uint8_t LightGreen = 10;
constexpr std::uint8_t LightCyan = 11;
constexpr std::uint8_t LightRed = 12;
constexpr std::uint8_t LightMagenta = 13;
constexpr std::uint8_t Yellow = 14;
constexpr std::uint8_t White = 15;

}  // namespace korax::door::Colour
