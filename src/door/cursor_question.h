// The cursor-position question to the caller's terminal (ESC [ 6 n) and its
// answer (ESC [ row ; column R), which comes back on the line among the
// keys the caller types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korax::door {

class DoorLink;

// The caller's terminal gets this long to answer.
constexpr std::int64_t CursorAnswerWaitMilliseconds = 1500;

// Sends `question` (text that asks, with ESC [ 6 n, where the cursor is)
// straight to the remote, without local display, and waits for the answer
// at most CursorAnswerWaitMilliseconds. Keys the caller typed before the
// answer (a paste, a script typing right after the prompt) are kept, in
// order, for ReadKey to take after it; the answer is picked out from among
// them. The answer as it came, ESC to R, or nothing when none came in time;
// something that only looks like the start of one is kept as keys too.
std::optional<std::string> AskCursorPosition(DoorLink& link, std::string_view question);

}  // namespace korax::door
