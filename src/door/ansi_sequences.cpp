/*
 * Converts between PC text attributes and ANSI escape sequences. One side builds colour and cursor
 * sequences for output; the other reads the parameter text of sequences, with ParameterValue
 * turning each piece into a number. Nothing is kept between calls: ParseSgr is handed the current
 * attribute and returns the new colours through its references. Blink travels as bit 128 of the
 * foreground, a form that ColourSequence accepts too.
 */
#include "door/ansi_sequences.h"

#include <algorithm>
#include <array>

namespace korax::door {

namespace {

// Indexed by PC colour number, in which blue is 1 and red is 4, while ANSI has red as 1 and blue
// as 4. Entries 8 to 15 are the bright forms.
constexpr std::array<std::string_view, 16> ForegroundSequences = {
    "\x1b[0;30m", "\x1b[0;34m", "\x1b[0;32m", "\x1b[0;36m", "\x1b[0;31m", "\x1b[0;35m",
    "\x1b[0;33m", "\x1b[0;37m", "\x1b[1;30m", "\x1b[1;34m", "\x1b[1;32m", "\x1b[1;36m",
    "\x1b[1;31m", "\x1b[1;35m", "\x1b[1;33m", "\x1b[1;37m",
};

constexpr std::array<std::string_view, 16> BlinkSequences = {
    "\x1b[5;30m",   "\x1b[5;34m",   "\x1b[5;32m",   "\x1b[5;36m",   "\x1b[5;31m",   "\x1b[5;35m",
    "\x1b[5;33m",   "\x1b[5;37m",   "\x1b[5;1;30m", "\x1b[5;1;34m", "\x1b[5;1;32m", "\x1b[5;1;36m",
    "\x1b[5;1;31m", "\x1b[5;1;35m", "\x1b[5;1;33m", "\x1b[5;1;37m",
};

constexpr std::array<std::string_view, 8> BackgroundSequences = {
    "\x1b[40m", "\x1b[44m", "\x1b[42m", "\x1b[46m", "\x1b[41m", "\x1b[45m", "\x1b[43m", "\x1b[47m",
};

// Turns an ANSI colour digit into the PC number by swapping 1 with 4 and 3 with 6; the same table
// would serve for the way back.
constexpr std::array<std::uint8_t, 8> AnsiColourMap = {0, 4, 2, 6, 1, 5, 3, 7};

// Parameter numbers are capped well above anything meaningful, so a run of
// thousands of digits cannot overflow.
constexpr long ParameterCap = 99999;

}  // namespace

// Joins both colours into one sequence by replacing the final m with a semicolon and appending the
// background's digits and m. Foreground 14 on background 1 gives ESC[1;33; plus 44m, that is
// ESC[1;33;44m.
std::string ColourSequence(std::uint8_t foreground, std::uint8_t background) {
    // Blink may come as bit 128 or as a colour from 16 to 31. The first form is turned into the
    // second: 0x8E becomes 14 + 16 = 30, entry 14 of the blink table.
    if (foreground & 0x80) {
        foreground = static_cast<std::uint8_t>((foreground & 15) + 16);
    }
    foreground &= 31;
    std::string sequence(foreground < 16 ? ForegroundSequences[foreground]
                                         : BlinkSequences[foreground - 16]);
    sequence.back() = ';';
    sequence += BackgroundSequences[background & 7].substr(2, 3);
    return sequence;
}

// The row comes before the column, and terminals count both from 1; the numbers go out as given.
std::string CursorPositionSequence(std::uint8_t row, std::uint8_t column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

long ParameterValue(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    long value = 0;
    for (const char character : text) {
        if (character < '0' || character > '9') {
            return 0;
        }
        value = std::min(ParameterCap, value * 10 + (character - '0'));
    }
    return value;
}

// The defaults depend on the semicolon: "5" gives 5 and 1, ";7" gives 1 and 7, and "5;" gives 5
// and 0. The second number ends at its first character that is not a digit, so "3;4;5" gives 3 and
// 4.
void ParseNumberPair(std::string_view parameters, long& first, long& second) {
    const auto semicolon = parameters.find(';');
    if (semicolon == std::string_view::npos) {
        first = ParameterValue(parameters);
        second = 1;
        return;
    }
    std::string_view rest = parameters.substr(semicolon + 1);
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
        ++digits;
    }
    first = semicolon == 0 ? 1 : ParameterValue(parameters.substr(0, semicolon));
    second = ParameterValue(rest.substr(0, digits));
}

void ParseSgr(std::string_view parameters, std::uint8_t currentAttribute,
              std::uint8_t& foreground, std::uint8_t& background) {
    // Starting from the current attribute lets a sequence that names one colour keep the other.
    // The foreground takes the low four bits and the blink bit, the background the three bits
    // between them.
    foreground = currentAttribute & 0x8F;
    background = (currentAttribute >> 4) & 0x07;
    bool bright = false;
    bool blink = false;
    while (!parameters.empty()) {
        const auto semicolon = parameters.find(';');
        const std::string_view item = parameters.substr(0, semicolon);
        parameters = semicolon == std::string_view::npos ? std::string_view()
                                                         : parameters.substr(semicolon + 1);
        const long number = ParameterValue(item);
        if (number == 0) {
            foreground = 7;
            background = 0;
        } else if (number == 1) {
            bright = true;
        } else if (number == 5) {
            blink = true;
        } else if (number >= 30 && number <= 37) {
            // The mask 136 is 128 + 8, so blink and brightness survive a change of the base
            // colour.
            foreground = static_cast<std::uint8_t>((foreground & 136) | AnsiColourMap[number - 30]);
        } else if (number >= 40 && number <= 47) {
            background = AnsiColourMap[number - 40];
        }
        // Other renditions (underline, reverse, 256 colours) have no PC text
        // attribute and are ignored.
    }
    // Brightness is added after the loop because a colour item may come before or after it: from
    // attribute 7, both 1;33 and 33;1 give 6 with bit 8 set, that is 14.
    if (bright) {
        foreground |= 8;
    }
    if (blink) {
        foreground |= 128;
    }
}

}  // namespace korax::door
