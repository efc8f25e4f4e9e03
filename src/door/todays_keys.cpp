#include "door/todays_keys.h"

#include <array>

namespace korax::door {

namespace {

// The second codes of one key, plain and with each modifier, as the PC
// keyboard gives them.
struct KeyCodes {
    std::uint8_t Plain;
    std::uint8_t Shift;
    std::uint8_t Ctrl;
    std::uint8_t Alt;
};

constexpr KeyCodes Up{72, 72, 141, 152};
constexpr KeyCodes Down{80, 80, 145, 160};
constexpr KeyCodes Right{77, 77, 116, 157};
constexpr KeyCodes Left{75, 75, 115, 155};
constexpr KeyCodes Home{71, 71, 119, 151};
constexpr KeyCodes End{79, 79, 117, 159};
constexpr KeyCodes PageUp{73, 73, 132, 153};
constexpr KeyCodes PageDown{81, 81, 118, 161};
constexpr KeyCodes Ins{82, 82, 146, 162};
constexpr KeyCodes Del{83, 83, 147, 163};

constexpr KeyCodes FunctionKey(std::uint8_t number) {
    return KeyCodes{static_cast<std::uint8_t>(58 + number), static_cast<std::uint8_t>(83 + number),
                    static_cast<std::uint8_t>(93 + number), static_cast<std::uint8_t>(103 + number)};
}

constexpr KeyCodes F11{133, 135, 137, 139};
constexpr KeyCodes F12{134, 136, 138, 140};

struct LetterKey {
    char Letter;
    KeyCodes Codes;
};

// ESC O and a letter: the cursor keys in application mode.
constexpr std::array<LetterKey, 6> ApplicationKeys = {{
    {'A', Up}, {'B', Down}, {'C', Right}, {'D', Left}, {'H', Home}, {'F', End},
}};

// ESC [ 1 ; m and a letter: the cursor keys and F1 to F4 with a modifier;
// ESC [ F is End without one.
constexpr std::array<LetterKey, 10> ModifiedLetterKeys = {{
    {'A', Up},
    {'B', Down},
    {'C', Right},
    {'D', Left},
    {'H', Home},
    {'F', End},
    {'P', FunctionKey(1)},
    {'Q', FunctionKey(2)},
    {'R', FunctionKey(3)},
    {'S', FunctionKey(4)},
}};

struct NumberedKey {
    int Number;
    KeyCodes Codes;
};

// ESC [ n ~, and ESC [ n ; m ~ with a modifier.
constexpr std::array<NumberedKey, 20> NumberedKeys = {{
    {1, Home},
    {2, Ins},
    {3, Del},
    {4, End},
    {5, PageUp},
    {6, PageDown},
    {7, Home},
    {8, End},
    {11, FunctionKey(1)},
    {12, FunctionKey(2)},
    {13, FunctionKey(3)},
    {14, FunctionKey(4)},
    {15, FunctionKey(5)},
    {17, FunctionKey(6)},
    {18, FunctionKey(7)},
    {19, FunctionKey(8)},
    {20, FunctionKey(9)},
    {21, FunctionKey(10)},
    {23, F11},
    {24, F12},
}};

// No number in these forms has more digits than this.
constexpr std::size_t LongestNumber = 2;

// xterm's modifier parameter is 1 plus the sum of Shift 1, Alt 2, Ctrl 4 and
// Meta 8. The PC keyboard has one code per key and modifier: Alt (or Meta)
// goes before Ctrl, Ctrl before Shift.
bool WithModifier(const KeyCodes& codes, int modifier, std::uint8_t& code) {
    if (modifier < 1 || modifier > 16) {
        return false;
    }
    const int held = modifier - 1;
    code = (held & 10) != 0 ? codes.Alt
           : (held & 4) != 0 ? codes.Ctrl
           : (held & 1) != 0 ? codes.Shift
                             : codes.Plain;
    return true;
}

// A number of one or two digits; -1 for anything else.
int SmallNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > LongestNumber) {
        return -1;
    }
    int number = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') {
            return -1;
        }
        number = number * 10 + (digit - '0');
    }
    return number;
}

template <std::size_t N>
const KeyCodes* FindLetter(const std::array<LetterKey, N>& table, char letter) {
    for (const LetterKey& entry : table) {
        if (entry.Letter == letter) {
            return &entry.Codes;
        }
    }
    return nullptr;
}

const KeyCodes* FindNumber(int number) {
    for (const NumberedKey& entry : NumberedKeys) {
        if (entry.Number == number) {
            return &entry.Codes;
        }
    }
    return nullptr;
}

}  // namespace

bool FindTodaysKey(std::string_view received, std::uint8_t& code) {
    if (received.size() < 3 || received[0] != '\x1b') {
        return false;
    }
    const char final = received.back();
    if (received.size() == 3) {
        const KeyCodes* codes = nullptr;
        if (received[1] == 'O') {
            codes = FindLetter(ApplicationKeys, final);
        } else if (received[1] == '[' && final == 'F') {
            codes = &End;
        }
        return codes != nullptr && WithModifier(*codes, 1, code);
    }
    if (received[1] != '[') {
        return false;
    }
    // ESC [ number [; modifier] final
    std::string_view parameters = received.substr(2, received.size() - 3);
    int modifier = 1;
    if (const std::size_t semicolon = parameters.find(';'); semicolon != std::string_view::npos) {
        modifier = SmallNumber(parameters.substr(semicolon + 1));
        parameters = parameters.substr(0, semicolon);
    }
    const int number = SmallNumber(parameters);
    if (number < 0 || modifier < 0) {
        return false;
    }
    const KeyCodes* codes = nullptr;
    if (final == '~') {
        codes = FindNumber(number);
    } else if (number == 1 && received.find(';') != std::string_view::npos) {
        codes = FindLetter(ModifiedLetterKeys, final);
    }
    return codes != nullptr && WithModifier(*codes, modifier, code);
}

}  // namespace korax::door
