// The sysop terminal's keys in the BIOS convention.
#include "platform/console/terminal_keys.h"

#include <curses.h>
#include <gtest/gtest.h>

namespace korax::platform {
namespace {

// Checks how curses keypad codes, characters and Alt combinations become BIOS key strings: one
// character for a plain key, a zero byte and a scan code for an extended one, and an empty string
// for a key with no equivalent. Extended builds the two-byte form from a braced list, since a
// string made from a C literal would end at the zero byte.
std::string Extended(int scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

TEST(TerminalKeysTest, KeypadCodesGiveScanCodes) {
    // Both ends of each function key run are checked: F1 to F10 give 59 to 68, F13 to F22 give 84
    // to 93. F11 lies between the runs and gives nothing.
    const std::pair<int, std::string> cases[] = {
        {KEY_F(1), Extended(59)},  {KEY_F(10), Extended(68)}, {KEY_F(13), Extended(84)},
        {KEY_F(22), Extended(93)}, {KEY_UP, Extended(72)},    {KEY_DOWN, Extended(80)},
        {KEY_LEFT, Extended(75)},  {KEY_RIGHT, Extended(77)}, {KEY_HOME, Extended(71)},
        {KEY_END, Extended(79)},   {KEY_IC, Extended(82)},    {KEY_DC, Extended(83)},
        {KEY_PPAGE, Extended(73)}, {KEY_NPAGE, Extended(81)}, {KEY_ENTER, "\r"},
        {KEY_BACKSPACE, "\b"},     {KEY_F(11), ""},           {KEY_MOUSE, ""},
    };
    for (const auto& [code, bios] : cases) {
        EXPECT_EQ(BiosKeyForKeypadCode(code), bios) << keyname(code);
    }
}

TEST(TerminalKeysTest, CharactersGiveCodePage437) {
    // NUL needs the extended form, because a zero byte alone would look like the start of an
    // extended key.
    const std::pair<char32_t, std::string> cases[] = {
        {U'a', "a"},         {U'\r', "\r"},        {U'\x1b', "\x1b"},   {U'\x03', "\x03"},
        {U'\x7f', "\b"},     {U'\0', Extended(3)}, {U'\u00e9', "\x82"},  // e acute
        {U'\u2591', "\xB0"},                                             // light shade
        {U'\u00a0', "\xFF"},                                             // no-break space
        {U'\u20ac', ""},  // the euro sign is not in code page 437
    };
    for (const auto& [character, bios] : cases) {
        EXPECT_EQ(BiosKeyForCharacter(character), bios) << static_cast<unsigned>(character);
    }
}

TEST(TerminalKeysTest, AltLettersGiveTheLetterKeysScanCodes) {
    // The scan codes follow the key's place on the keyboard, not the alphabet, and case makes no
    // difference.
    EXPECT_EQ(BiosAltKey(U'x'), Extended(45));
    EXPECT_EQ(BiosAltKey(U'X'), Extended(45));
    EXPECT_EQ(BiosAltKey(U'a'), Extended(30));
    EXPECT_EQ(BiosAltKey(U'q'), Extended(16));
    EXPECT_EQ(BiosAltKey(U'm'), Extended(50));
    EXPECT_EQ(BiosAltKey(U'1'), "");
    EXPECT_EQ(BiosAltKey(U'['), "");
}

}  // namespace
}  // namespace korax::platform
