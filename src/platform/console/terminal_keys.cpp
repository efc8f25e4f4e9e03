#include "platform/console/terminal_keys.h"

#include <curses.h>

#include <array>

#include "platform/console/cp437.h"

namespace korax::platform {

namespace {

struct KeypadKey {
    int Code;
    std::uint8_t ScanCode;
};

// Shift-F1 to Shift-F10 arrive as F13 to F22, as xterm-style terminals
// describe them.
constexpr std::array<KeypadKey, 30> ExtendedKeys = {{
    {KEY_F(1), 59},  {KEY_F(2), 60},  {KEY_F(3), 61},  {KEY_F(4), 62},  {KEY_F(5), 63},
    {KEY_F(6), 64},  {KEY_F(7), 65},  {KEY_F(8), 66},  {KEY_F(9), 67},  {KEY_F(10), 68},
    {KEY_F(13), 84}, {KEY_F(14), 85}, {KEY_F(15), 86}, {KEY_F(16), 87}, {KEY_F(17), 88},
    {KEY_F(18), 89}, {KEY_F(19), 90}, {KEY_F(20), 91}, {KEY_F(21), 92}, {KEY_F(22), 93},
    {KEY_HOME, 71},  {KEY_UP, 72},    {KEY_PPAGE, 73}, {KEY_LEFT, 75},  {KEY_RIGHT, 77},
    {KEY_END, 79},   {KEY_DOWN, 80},  {KEY_NPAGE, 81}, {KEY_IC, 82},    {KEY_DC, 83},
}};

// Scan codes of the letter keys A to Z.
constexpr std::array<std::uint8_t, 26> LetterScanCodes = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
};

constexpr std::uint8_t CtrlAtScanCode = 3;
constexpr char32_t Delete = 127;

std::string Extended(std::uint8_t scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

}  // namespace

std::string BiosKeyForCharacter(char32_t codePoint) {
    if (codePoint == 0) {
        // Ctrl-@ is an extended key on the PC: a lone 0 would be read as the
        // start of one.
        return Extended(CtrlAtScanCode);
    }
    if (codePoint == Delete) {
        // The Backspace key of most terminals.
        return "\b";
    }
    if (codePoint < 0x80) {
        return std::string(1, static_cast<char>(codePoint));
    }
    std::uint8_t byte = 0;
    if (UnicodeToCp437(codePoint, byte)) {
        return std::string(1, static_cast<char>(byte));
    }
    return {};
}

std::string BiosKeyForKeypadCode(int keypadCode) {
    if (keypadCode == KEY_ENTER) {
        return "\r";
    }
    if (keypadCode == KEY_BACKSPACE) {
        return "\b";
    }
    for (const KeypadKey& key : ExtendedKeys) {
        if (key.Code == keypadCode) {
            return Extended(key.ScanCode);
        }
    }
    return {};
}

std::string BiosAltKey(char32_t letter) {
    if (letter >= 'a' && letter <= 'z') {
        return Extended(LetterScanCodes[letter - 'a']);
    }
    if (letter >= 'A' && letter <= 'Z') {
        return Extended(LetterScanCodes[letter - 'A']);
    }
    return {};
}

}  // namespace korax::platform
