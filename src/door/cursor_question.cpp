#include "door/cursor_question.h"

#include <algorithm>

#include "door/door_link.h"
#include "platform/system/services.h"

namespace korax::door {

namespace {

// A longer "answer" is not one: its characters are keys.
constexpr std::size_t LongestCursorAnswer = 32;
// Keys typed before the answer are kept up to this many; the rest are dropped.
constexpr std::size_t LongestTypedAhead = 4096;

enum class AnswerMatch { No, Partial, Complete };

// Whether text that begins with ESC is, or may still become, the answer to
// the cursor question: ESC [ row ; column R.
AnswerMatch MatchCursorAnswer(std::string_view text) {
    if (text.size() > LongestCursorAnswer || (text.size() >= 2 && text[1] != '[')) {
        return AnswerMatch::No;
    }
    bool semicolon = false;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            continue;
        }
        if (c == ';' && !semicolon) {
            semicolon = true;
            continue;
        }
        return c == 'R' && i == text.size() - 1 ? AnswerMatch::Complete : AnswerMatch::No;
    }
    return AnswerMatch::Partial;
}

}  // namespace

std::optional<std::string> AskCursorPosition(DoorLink& link, std::string_view question) {
    platform::Clock& clock = platform::SystemTime();
    const std::int64_t deadline = clock.MonotonicMilliseconds() + CursorAnswerWaitMilliseconds;
    link.Send(question);
    std::string typed;
    std::string candidate;  // from an ESC on: perhaps the answer
    const auto keep = [&](std::string_view keys) {
        typed.append(keys.substr(0, LongestTypedAhead - std::min(typed.size(), LongestTypedAhead)));
    };
    for (;;) {
        while (link.CharAvailable()) {
            const auto character = static_cast<char>(link.ReadChar());
            if (candidate.empty() && character != '\x1b') {
                keep(std::string_view(&character, 1));
                continue;
            }
            candidate.push_back(character);
            switch (MatchCursorAnswer(candidate)) {
                case AnswerMatch::Complete:
                    link.KeepTypedAhead(typed);
                    return candidate;
                case AnswerMatch::Partial:
                    break;
                case AnswerMatch::No:
                    // Keys after all; an ESC that ended them may begin the answer.
                    if (character == '\x1b' && candidate.size() > 1) {
                        candidate.pop_back();
                        keep(candidate);
                        candidate.assign(1, character);
                    } else {
                        keep(candidate);
                        candidate.clear();
                    }
                    break;
            }
        }
        const std::int64_t left = deadline - clock.MonotonicMilliseconds();
        if (left <= 0 || link.CallLost()) {
            keep(candidate);
            link.KeepTypedAhead(typed);
            return std::nullopt;
        }
        platform::Waiter().WaitForLine(left);
    }
}

}  // namespace korax::door
