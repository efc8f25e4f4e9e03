// The messages between a door and korax-watch on the node's watch socket
// (KORAX_WATCH), version 1.
//
// Every message is a type byte, the payload's length as two bytes (high
// byte first) and the payload. Numbers of two bytes are high byte first;
// texts are code page 437 bytes. Columns and rows are 1-based and absolute
// (row 25 is the status line).
//
// Door to watcher, Hello first and then in any order:
//
//   1 Hello    version (1), node (1), minutes left (2), caller name (0-40)
//   2 Session  node (1), minutes left (2), caller name (0-40): what changed
//   3 Screen   cursor column (1), cursor row (1), bells rung so far (1, mod
//              256), the 4000 bytes of the 80 x 25 screen (character and
//              attribute of each cell, row by row)
//   4 Rows     cursor column, cursor row, bells, then for each row that
//              changed (none when only the cursor moved): its number (1)
//              and its 160 bytes
//   5 Bye      the door has ended; why, in words (0-80)
//   6 Refused  the watcher is not let in; why, in words (0-80)
//
// Watcher to door:
//
//  16 Keys     1 to 64 bytes of the local keyboard's keys in the PC BIOS
//              convention: a character, or 0 and a scan code, always whole
//
// A message that breaks these rules (an unknown type, a length that does not
// fit its type, a row or cursor off the screen, a key cut in half) is refused
// and its sender dropped. A watcher checks the version before anything else;
// a later version may add fields at the end of a payload.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/local_console.h"

namespace korax::platform {

constexpr std::uint8_t WatchVersion = 1;

enum class WatchType : std::uint8_t {
    Hello = 1,
    Session = 2,
    Screen = 3,
    Rows = 4,
    Bye = 5,
    Refused = 6,
    Keys = 16,
};

constexpr std::size_t WatchHeaderBytes = 3;
constexpr std::size_t WatchRowBytes = ScreenColumns * 2;  // 160
constexpr std::size_t WatchCallerBytes = 40;
constexpr std::size_t WatchReasonBytes = 80;
constexpr std::size_t WatchKeyBytes = 64;
// The longest payload of any message: a Rows message of all 25 rows.
constexpr std::size_t WatchLongestPayload = 3 + ScreenRows * (1 + WatchRowBytes);

// What the door tells a watcher about the call.
struct SessionFacts {
    std::uint8_t Node = 0;
    std::uint16_t Minutes = 0;
    std::string Caller;
    bool operator==(const SessionFacts&) const = default;
};

// Where the cursor is and how many bells have rung.
struct WatchCursor {
    std::uint8_t Column = 1;
    std::uint8_t Row = 1;
    std::uint8_t Bells = 0;
    bool operator==(const WatchCursor&) const = default;
};

struct WatchRow {
    std::uint8_t Number = 1;
    std::array<std::uint8_t, WatchRowBytes> Cells{};
};

// One decoded message; the fields of its type are set.
struct WatchMessage {
    WatchType Type = WatchType::Bye;
    std::uint8_t Version = 0;  // Hello
    SessionFacts Session;      // Hello, Session
    WatchCursor Cursor;        // Screen, Rows
    ScreenImage Image{};       // Screen
    std::vector<WatchRow> Rows;
    std::string Text;  // Bye, Refused: the reason; Keys: the keys
};

std::string EncodeHello(const SessionFacts& session);
std::string EncodeSession(const SessionFacts& session);
std::string EncodeScreen(const WatchCursor& cursor, const ScreenImage& image);
// The rows numbered in `rows` (1 to 25) of the image.
std::string EncodeRows(const WatchCursor& cursor, const ScreenImage& image,
                       std::span<const std::uint8_t> rows);
std::string EncodeBye(std::string_view reason);
std::string EncodeRefused(std::string_view reason);
// Keys longer than a message holds are cut before the key that does not fit.
std::string EncodeKeys(std::string_view keys);

enum class WatchDecode {
    Complete,    // a message was decoded; `used` bytes were its
    Incomplete,  // the bytes so far are the start of a message
    Refused,     // the bytes can be no message this side takes
};

// Decodes the first message of `bytes` as the door sends it.
WatchDecode DecodeFromDoor(std::span<const std::uint8_t> bytes, WatchMessage& message,
                           std::size_t& used);
// Decodes the first message of `bytes` as a watcher sends it.
WatchDecode DecodeFromWatcher(std::span<const std::uint8_t> bytes, WatchMessage& message,
                              std::size_t& used);

}  // namespace korax::platform
