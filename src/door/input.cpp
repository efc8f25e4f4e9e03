// Link input: keys from the local keyboard and the remote line, in the local
// keyboard's convention (an extended key is 0, then its scan code at the next
// call). Remote cursor and function-key sequences are translated: the
// written tables first, then the forms of today's terminals. For a caller
// whose terminal decodes UTF-8, the characters it types become CP437 and
// its DEL is Backspace.
//
// When neither side has a key, the door sleeps in the kernel until either
// may have one or the caller's next minute is due, instead of polling.
#include <array>

#include "door/door_link.h"
#include "door/todays_keys.h"
#include "platform/system/services.h"
#include "util/local_keys.h"
#include "util/text.h"
#include "util/utf8_text.h"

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
constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t InsScanCode = 82;
constexpr std::uint8_t DelScanCode = 83;

// On a network line an escape sequence may arrive split across packets, so
// after an ESC the line is given this long to bring the next character
// before the ESC is taken as the Esc key.
constexpr std::int64_t EscapeWaitMilliseconds = 50;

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

void DoorLink::KeepTypedAhead(std::string_view keys) {
    typedAhead_.append(keys);
}

void DoorLink::PutBack(std::string_view keys) {
    typedAhead_.insert(typedAheadTaken_, keys);
}

bool DoorLink::RemoteCharWaiting() {
    return typedAheadTaken_ < typedAhead_.size() || CharAvailable();
}

std::uint8_t DoorLink::TakeRemoteChar() {
    if (typedAheadTaken_ < typedAhead_.size()) {
        const auto key = static_cast<std::uint8_t>(typedAhead_[typedAheadTaken_++]);
        if (typedAheadTaken_ == typedAhead_.size()) {
            typedAhead_.clear();
            typedAheadTaken_ = 0;
        }
        return key;
    }
    return ReadChar();
}

bool DoorLink::RemoteCharSoon() {
    if (RemoteCharWaiting()) {
        return true;
    }
    platform::Clock& clock = platform::SystemTime();
    const std::int64_t deadline = clock.MonotonicMilliseconds() + EscapeWaitMilliseconds;
    for (std::int64_t left = EscapeWaitMilliseconds; left > 0;
         left = deadline - clock.MonotonicMilliseconds()) {
        platform::Waiter().WaitForLine(left);
        if (CharAvailable()) {
            return true;
        }
        if (CallLost()) {
            return false;
        }
    }
    return false;
}

std::uint8_t DoorLink::ReadKey() {
    if (PendingScanCode != 0) {
        const std::uint8_t code = PendingScanCode;
        PendingScanCode = 0;
        return code;
    }
    std::string received;
    // RemoteCharSoon just saw the next character of a sequence waiting.
    bool nextWaiting = false;
    for (;;) {
        platform::LocalKeyboard& keyboard = platform::Keyboard();
        if (keyboard.KeyWaiting()) {
            const std::uint8_t key = keyboard.TakeKey();
            if (key == 0) {
                PendingScanCode = keyboard.TakeKey();
            }
            return key;
        }
        const bool remoteChar = nextWaiting || RemoteCharWaiting();
        nextWaiting = false;
        if (remoteChar) {
            const auto character = static_cast<char>(TakeRemoteChar());
            if (received.size() < util::MaxText) {
                received.push_back(character);
            }
            const auto first = static_cast<std::uint8_t>(received.front());
            if (first >= 0x80 && CallerCharset == Charset::Utf8) {
                // A character typed on a UTF-8 terminal, as CP437. A byte
                // that begins none, or a character the line breaks off, is
                // one "_"; the bytes after it are keys of their own.
                std::uint8_t key = 0;
                const util::Utf8KeyStep step = util::DecodeUtf8Key(received, key);
                if (step == util::Utf8KeyStep::Complete) {
                    return key;
                }
                if (step == util::Utf8KeyStep::Bad || !RemoteCharSoon()) {
                    PutBack(std::string_view(received).substr(1));
                    return util::NoCp437Character;
                }
                nextWaiting = true;
                continue;
            }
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
            } else if (received.size() == 1 && first == Delete && DelIsBackspace()) {
                return Backspace;
            } else if (received.size() == 1 && first != Escape) {
                PendingScanCode = first == CtrlV ? InsScanCode : DelScanCode;
                return 0;
            }
            if (first == Escape && FindTodaysKey(received, code)) {
                PendingScanCode = code;
                return 0;
            }
            if (first == Escape) {
                if (!RemoteCharSoon()) {
                    return Escape;
                }
                nextWaiting = true;
            }
        }
        if (CheckTime()) {
            Leave();
        }
        if (CallLost()) {
            Leave();
        }
        if (!remoteChar) {
            platform::View().Present(platform::Screen());
            // Showing the screen serves the watchers, and may take in the
            // keys they sent: those are not waited for.
            if (!keyboard.KeyWaiting()) {
                WaitForKeyOrMinute();
            }
        }
    }
}

std::uint8_t DoorLink::PeekKey() {
    const std::string local = util::PeekLocalKey();
    if (local.empty()) {
        if (typedAheadTaken_ < typedAhead_.size()) {
            return static_cast<std::uint8_t>(typedAhead_[typedAheadTaken_]);
        }
        return CharAvailable() ? PeekChar() : 0;
    }
    return static_cast<std::uint8_t>(local.front());
}

}  // namespace korax::door
