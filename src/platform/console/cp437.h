// Code page 437 glyphs as their Unicode equivalents, for drawing the PC text
// screen on a UTF-8 terminal and in screen dumps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korax::platform {

// The Unicode code point of a CP437 byte; 0 shows as a blank.
char32_t Cp437ToUnicode(std::uint8_t byte);
// The same as UTF-8 text.
std::string Cp437ToUtf8(std::uint8_t byte);
// Decodes one UTF-8 character at `at` and moves `at` past it; false for a
// byte that begins none (a continuation byte, an overlong form, a
// surrogate, a character the text ends in), `at` left as it was.
bool DecodeUtf8(std::string_view text, std::size_t& at, char32_t& codePoint);
// Appends a code point of the Basic Multilingual Plane as UTF-8.
void AppendUtf8(std::string& text, char32_t codePoint);
// The CP437 byte whose glyph is a code point at or above 0x80 (a key typed
// on a UTF-8 terminal); false when code page 437 has no such glyph.
bool UnicodeToCp437(char32_t codePoint, std::uint8_t& byte);

}  // namespace korax::platform
