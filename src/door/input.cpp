// Link input: keys from the local keyboard and the remote line, in the local
// keyboard's convention (an extended key is 0, then its scan code at the next
// call). Remote cursor and function-key sequences are translated.
#include <array>

#include "door/door_link.h"
#include "platform/services.h"
#include "util/local_keys.h"

namespace korax::door {

namespace {

struct KeySequence {
    std::string_view Received;
    std::uint8_t Code;
};

// Searched from the first entry: the first equal entry wins, so the tenth
// entries are never reached.
constexpr std::array<KeySequence, 10> FunctionKeySequences = {{
    {"\x1bOP", 59}, {"\x1bOQ", 60}, {"\x1bOw", 61}, {"\x1bOx", 62}, {"\x1bOt", 63},
    {"\x1bOu", 64}, {"\x1bOq", 65}, {"\x1bOr", 66}, {"\x1bOp", 67}, {"\x1bOp", 68},
}};

constexpr std::array<KeySequence, 10> ShiftFunctionKeySequences = {{
    {"\x1bOR", 84}, {"\x1bOS", 85}, {"\x1bOy", 86}, {"\x1bOm", 87}, {"\x1bOv", 88},
    {"\x1bOl", 89}, {"\x1bOs", 90}, {"\x1bOM", 91}, {"\x1bOn", 92}, {"\x1bOM", 93},
}};

constexpr std::array<KeySequence, 6> CursorKeySequences = {{
    {"\x1b[A", 72}, {"\x1b[B", 80}, {"\x1b[C", 77}, {"\x1b[D", 75}, {"\x1b[H", 71}, {"\x1b[K", 79},
}};

constexpr std::uint8_t Escape = 27;
constexpr std::uint8_t CtrlV = 22;
constexpr std::uint8_t Delete = 127;

template <std::size_t N>
bool FindSequence(const std::array<KeySequence, N>& table, std::string_view received,
                  std::uint8_t& code) {
    for (const KeySequence& entry : table) {
        if (entry.Received == received) {
            code = entry.Code;
            return true;
        }
    }
    return false;
}

}  // namespace

std::uint8_t DoorLink::ReadKey() {
    if (PendingScanCode != 0) {
        const std::uint8_t code = PendingScanCode;
        PendingScanCode = 0;
        return code;
    }
    std::string received;
    for (;;) {
        platform::LocalKeyboard& keyboard = platform::Keyboard();
        if (keyboard.KeyWaiting()) {
            const std::uint8_t key = keyboard.TakeKey();
            if (key == 0) {
                PendingScanCode = keyboard.TakeKey();
            }
            return key;
        }
        if (CharAvailable()) {
            received.push_back(static_cast<char>(ReadChar()));
            const auto first = static_cast<std::uint8_t>(received.front());
            if (first != Escape && first != CtrlV && first != Delete) {
                return first;
            }
            std::uint8_t code = 0;
            if (received.size() == 3) {
                if (FindSequence(FunctionKeySequences, received, code) ||
                    FindSequence(ShiftFunctionKeySequences, received, code) ||
                    FindSequence(CursorKeySequences, received, code)) {
                    PendingScanCode = code;
                    return 0;
                }
            } else if (received.size() == 1 && first != Escape) {
                PendingScanCode = first == CtrlV ? 82 : 83;
                return 0;
            }
            if (first == Escape && !CharAvailable()) {
                return Escape;
            }
            continue;
        }
        if (CheckTime()) {
            Leave();
        }
        platform::View().Present(platform::Screen());
        platform::Waiter().WaitForInput(1000);
    }
}

std::uint8_t DoorLink::PeekKey() {
    const std::string local = util::PeekLocalKey();
    if (local.empty()) {
        return CharAvailable() ? PeekChar() : 0;
    }
    return static_cast<std::uint8_t>(local.front());
}

}  // namespace korax::door
