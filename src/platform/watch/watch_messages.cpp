/*
 * Turns watch messages into bytes and back, and holds what arrives to the format's rules. The
 * Encode functions build a payload and leave the header to Message. Both decoders go through
 * Decode, which checks the type against the sending side, then the length, and hands the payload
 * to ReadPayload once all of it is there. No state is kept between calls: the caller holds the
 * bytes and removes `used` of them after each whole message.
 */
#include "platform/watch/watch_messages.h"

#include <algorithm>

namespace korax::platform {

namespace {

std::string Message(WatchType type, std::string_view payload) {
    std::string message;
    message.reserve(WatchHeaderBytes + payload.size());
    // The two length bytes reach 65535, and the longest payload is 3 + 25 * 161 = 4028. A Screen's
    // 4003 is written as 0x0F 0xA3.
    message += static_cast<char>(type);
    message += static_cast<char>(payload.size() >> 8);
    message += static_cast<char>(payload.size() & 0xFF);
    message += payload;
    return message;
}

void AppendSession(std::string& payload, const SessionFacts& session) {
    payload += static_cast<char>(session.Node);
    payload += static_cast<char>(session.Minutes >> 8);
    payload += static_cast<char>(session.Minutes & 0xFF);
    // The name comes last because it carries no length of its own: it ends where the payload ends.
    payload += session.Caller.substr(0, WatchCallerBytes);
}

void AppendCursor(std::string& payload, const WatchCursor& cursor) {
    payload += static_cast<char>(cursor.Column);
    payload += static_cast<char>(cursor.Row);
    payload += static_cast<char>(cursor.Bells);
}

// Reads a payload whose bytes are all there.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> payload) : payload_(payload) {}
    std::size_t Left() const { return payload_.size() - at_; }
    // Neither Byte, Word nor Copy checks bounds; the caller compares Left() with what it is about
    // to take.
    std::uint8_t Byte() { return payload_[at_++]; }
    std::uint16_t Word() {
        // The high byte is read in its own statement because the operands of | have no fixed
        // order, and two Byte() calls in one expression could swap the halves.
        const std::uint16_t high = Byte();
        return static_cast<std::uint16_t>(high << 8 | Byte());
    }
    std::string Rest() {
        std::string rest(payload_.begin() + static_cast<std::ptrdiff_t>(at_), payload_.end());
        at_ = payload_.size();
        return rest;
    }
    template <std::size_t N>
    void Copy(std::array<std::uint8_t, N>& into) {
        std::copy_n(payload_.begin() + static_cast<std::ptrdiff_t>(at_), N, into.begin());
        at_ += N;
    }

  private:
    std::span<const std::uint8_t> payload_;
    std::size_t at_ = 0;
};

bool ReadSession(Reader& reader, SessionFacts& session) {
    // Node and minutes take 3 bytes and the name 0 to 40, so 3 to 43 must be left. In a Hello the
    // version byte is already taken by then.
    if (reader.Left() < 3 || reader.Left() > 3 + WatchCallerBytes) {
        return false;
    }
    session.Node = reader.Byte();
    session.Minutes = reader.Word();
    session.Caller = reader.Rest();
    return true;
}

bool ReadCursor(Reader& reader, WatchCursor& cursor) {
    // The caller has made sure that three bytes are left. The bells may have any value, since they
    // count modulo 256.
    cursor.Column = reader.Byte();
    cursor.Row = reader.Byte();
    cursor.Bells = reader.Byte();
    return cursor.Column >= 1 && cursor.Column <= ScreenColumns && cursor.Row >= 1 &&
           cursor.Row <= ScreenRows;
}

// How many bytes at the start of the keys, at most `room`, are whole keys:
// a 0 is whole only with its scan code.
std::size_t WholeKeysLength(std::string_view keys, std::size_t room) {
    // With room for 64, 63 letters followed by 0 and a scan code give 63, because the pair would
    // end at 65. A 0 that ends the keys is left out as well.
    std::size_t whole = 0;
    for (std::size_t i = 0; i < keys.size();) {
        const std::size_t next = i + (keys[i] == '\0' ? 2 : 1);
        if (next > keys.size() || next > room) {
            break;
        }
        whole = i = next;
    }
    return whole;
}

bool ReadPayload(WatchType type, Reader reader, WatchMessage& message) {
    // Fields read before a false return stay set, so the message counts only when this returns
    // true.
    const std::size_t length = reader.Left();
    switch (type) {
        case WatchType::Hello:
            if (length < 1) {
                return false;
            }
            message.Version = reader.Byte();
            // Another version's fields are not read: the watcher stops at it.
            return message.Version != WatchVersion || ReadSession(reader, message.Session);
        case WatchType::Session:
            return ReadSession(reader, message.Session);
        case WatchType::Screen:
            if (length != 3 + ScreenBytes || !ReadCursor(reader, message.Cursor)) {
                return false;
            }
            reader.Copy(message.Image);
            return true;
        case WatchType::Rows: {
            // The test for less than 3 must come first, as the subtraction is unsigned and would
            // wrap. Two changed rows make 3 + 2 * 161 = 325 bytes; 3 alone is a cursor that moved.
            if (length < 3 || (length - 3) % (1 + WatchRowBytes) != 0 ||
                !ReadCursor(reader, message.Cursor)) {
                return false;
            }
            // The length check leaves a multiple of 161 here, so each turn takes one whole row and
            // the reader ends exactly at the end.
            while (reader.Left() > 0) {
                WatchRow row;
                row.Number = reader.Byte();
                if (row.Number < 1 || row.Number > ScreenRows) {
                    return false;
                }
                reader.Copy(row.Cells);
                message.Rows.push_back(row);
            }
            return true;
        }
        case WatchType::Bye:
        case WatchType::Refused:
            if (length > WatchReasonBytes) {
                return false;
            }
            message.Text = reader.Rest();
            return true;
        case WatchType::Keys:
            if (length < 1 || length > WatchKeyBytes) {
                return false;
            }
            message.Text = reader.Rest();
            // A last 0 without its scan code makes the whole keys shorter than the text, which
            // refuses the message.
            return WholeKeysLength(message.Text, WatchKeyBytes) == message.Text.size();
    }
    return false;
}

bool SentByDoor(std::uint8_t type) {
    // The door's types run from 1 to 6 without a gap; one numbered outside that run would be
    // refused until it is added here.
    return type >= static_cast<std::uint8_t>(WatchType::Hello) &&
           type <= static_cast<std::uint8_t>(WatchType::Refused);
}

bool SentByWatcher(std::uint8_t type) {
    return type == static_cast<std::uint8_t>(WatchType::Keys);
}

WatchDecode Decode(std::span<const std::uint8_t> bytes, bool (*allowed)(std::uint8_t),
                   WatchMessage& message, std::size_t& used) {
    // One byte is enough to refuse a wrong type. Empty input passes on and comes out as
    // Incomplete.
    if (!bytes.empty() && !allowed(bytes[0])) {
        return WatchDecode::Refused;
    }
    if (bytes.size() < WatchHeaderBytes) {
        return WatchDecode::Incomplete;
    }
    const std::size_t length = static_cast<std::size_t>(bytes[1]) << 8 | bytes[2];
    const std::size_t longest = bytes[0] == static_cast<std::uint8_t>(WatchType::Keys)
                                    ? WatchKeyBytes
                                    : WatchLongestPayload;
    // Refused from the header alone, so that nobody waits for a payload that cannot be valid.
    if (length > longest) {
        return WatchDecode::Refused;
    }
    if (bytes.size() < WatchHeaderBytes + length) {
        return WatchDecode::Incomplete;
    }
    // Rows are appended, so a message object used again would otherwise keep its old ones. Up to
    // here it is untouched, and an Incomplete leaves it as it was.
    message = WatchMessage{};
    message.Type = static_cast<WatchType>(bytes[0]);
    if (!ReadPayload(message.Type, Reader(bytes.subspan(WatchHeaderBytes, length)), message)) {
        return WatchDecode::Refused;
    }
    used = WatchHeaderBytes + length;
    return WatchDecode::Complete;
}

}  // namespace

std::string EncodeHello(const SessionFacts& session) {
    std::string payload(1, static_cast<char>(WatchVersion));
    AppendSession(payload, session);
    return Message(WatchType::Hello, payload);
}

std::string EncodeSession(const SessionFacts& session) {
    std::string payload;
    AppendSession(payload, session);
    return Message(WatchType::Session, payload);
}

std::string EncodeScreen(const WatchCursor& cursor, const ScreenImage& image) {
    std::string payload;
    AppendCursor(payload, cursor);
    payload.append(image.begin(), image.end());
    return Message(WatchType::Screen, payload);
}

std::string EncodeRows(const WatchCursor& cursor, const ScreenImage& image,
                       std::span<const std::uint8_t> rows) {
    std::string payload;
    AppendCursor(payload, cursor);
    // No more than 25 rows are taken, which keeps the payload within WatchLongestPayload.
    for (const std::uint8_t row : rows.first(std::min<std::size_t>(rows.size(), ScreenRows))) {
        payload += static_cast<char>(row);
        // Rows count from 1 and the image from 0: row 3 starts at byte 2 * 160 = 320. The numbers
        // must be 1 to 25, or the copy would leave the image.
        const auto start = image.begin() + static_cast<std::ptrdiff_t>((row - 1) * WatchRowBytes);
        payload.append(start, start + WatchRowBytes);
    }
    return Message(WatchType::Rows, payload);
}

std::string EncodeBye(std::string_view reason) {
    return Message(WatchType::Bye, reason.substr(0, WatchReasonBytes));
}

std::string EncodeRefused(std::string_view reason) {
    return Message(WatchType::Refused, reason.substr(0, WatchReasonBytes));
}

std::string EncodeKeys(std::string_view keys) {
    // The payload is empty when the keys hold no whole key. The decoder refuses such a message, so
    // SendKeys does not queue it.
    return Message(WatchType::Keys, keys.substr(0, WholeKeysLength(keys, WatchKeyBytes)));
}

WatchDecode DecodeFromDoor(std::span<const std::uint8_t> bytes, WatchMessage& message,
                           std::size_t& used) {
    return Decode(bytes, SentByDoor, message, used);
}

WatchDecode DecodeFromWatcher(std::span<const std::uint8_t> bytes, WatchMessage& message,
                              std::size_t& used) {
    return Decode(bytes, SentByWatcher, message, used);
}

}  // namespace korax::platform
