// The escape sequences the door sends and reads: colour sequences for a
// colour pair, absolute cursor positions, and the parameter readers of the
// local emulation.
//
// Colours are PC text colours: foreground 0..15, 16..31 (or bit 7 set) for
// the same colour blinking, background 0..7.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korax::door {

std::string ColourSequence(std::uint8_t foreground, std::uint8_t background);
std::string CursorPositionSequence(std::uint8_t row, std::uint8_t column);

// Reads select-graphic-rendition parameters against the current attribute;
// gives the new foreground (bit 3 bright, bit 7 blink) and background.
void ParseSgr(std::string_view parameters, std::uint8_t currentAttribute,
              std::uint8_t& foreground, std::uint8_t& background);

// Reads "First;Second" cursor parameters.
void ParseNumberPair(std::string_view parameters, long& first, long& second);

// The decimal value a text spells; 0 when it is empty or not a number. Values
// are capped so that no parameter can overflow.
long ParameterValue(std::string_view text);

}  // namespace korax::door
