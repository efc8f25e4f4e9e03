// The sysop terminal's keys in the PC BIOS keyboard convention.
//
// The terminal library reports a key either as a character (a Unicode code
// point) or as one of its keypad codes (function keys, cursor keys). The PC
// keyboard gives an ordinary key as one character and an extended key as the
// character 0 followed by its scan code (F1 59, Up 72, Alt-X 45, ...).
// Terminals send Alt with a letter as Esc followed by the letter.
#pragma once

#include <cstdint>
#include <string>

namespace korax::platform {

// The BIOS bytes of one key: empty for a key the PC keyboard does not have,
// one character, or 0 and the scan code.
std::string BiosKeyForCharacter(char32_t codePoint);
std::string BiosKeyForKeypadCode(int keypadCode);

// Alt with a letter (either case): 0 and the letter key's scan code; empty
// when the character is not a letter.
std::string BiosAltKey(char32_t letter);

}  // namespace korax::platform
