/*
 * Turns the caller's raw telnet bytes into plain data and the door's data into wire form, with
 * libtelnet doing the negotiation. Receive sends the bytes through Filter when a command may be
 * among them, then to the library, which calls Event back before telnet_recv returns; Event passes
 * data on to Data and puts the library's answers on the wire. The scan state and the carriage
 * return flag outlast a call, so the stream may come in pieces of any size but must come in order.
 * Encode uses none of this state.
 */
#include "platform/line/telnet_session.h"

#include <libtelnet.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace korax::platform {

namespace {

// Each row gives an option, the door's answer for its own side and its answer for the caller's
// side: the door will echo, but the caller must not. The library is given no length, so the row
// with -1 has to stay last.
constexpr telnet_telopt_t DoorOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

constexpr unsigned char InterpretAsCommand = 0xFF;
// The longest subnegotiation the library is shown; the rest is cut off.
constexpr std::size_t SubnegotiationLimit = 1024;
constexpr unsigned char Compress2 = 86;

}  // namespace

// The library keeps `this` and hands it back to Event, so the session must stay at one address
// while telnet_ lives.
TelnetSession::TelnetSession()
    : telnet_(telnet_init(DoorOptions, &TelnetSession::Event, 0, this)) {}

TelnetSession::~TelnetSession() {
    if (telnet_ != nullptr) {
        telnet_free(telnet_);
    }
}

// The library reports what it wants sent through Event, so wire_ must be set before the first
// request. Echo is only offered, as the table refuses it from the caller.
void TelnetSession::Start(std::string& wire) {
    wire_ = &wire;
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    wire_ = nullptr;
}

void TelnetSession::Receive(std::span<const std::uint8_t> raw, std::string& data,
                            std::string& wire) {
    data_ = &data;
    wire_ = &wire;
    // Outside a command the library stands where the filter does, so bytes
    // without a 0xFF among them pass the filter unchanged and go as they are.
    if (scan_ == Scan::Data && std::memchr(raw.data(), InterpretAsCommand, raw.size()) == nullptr) {
        telnet_recv(telnet_, reinterpret_cast<const char*>(raw.data()), raw.size());
    } else {
        Filter(raw);
        telnet_recv(telnet_, filtered_.data(), filtered_.size());
    }
    // Both strings belong to whoever called, so the pointers must not outlive the call.
    data_ = nullptr;
    wire_ = nullptr;
}

// WILL, WONT, DO and DONT are consecutive codes with one option byte to follow. Other commands are
// complete here, IAC IAC among them: Filter passes both bytes and the library makes one 0xFF of
// them.
TelnetSession::Scan TelnetSession::AfterCommand(std::uint8_t command) {
    if (command == TELNET_SB) {
        return Scan::SubOption;
    }
    if (command >= TELNET_WILL && command <= TELNET_DONT) {
        return Scan::Option;
    }
    return Scan::Data;
}

// A command may be split between two calls: with FF at the end of one and FB at the start of the
// next, nothing is passed for the FF until FB arrives, then both go together.
void TelnetSession::Filter(std::span<const std::uint8_t> raw) {
    filtered_.clear();
    const auto pass = [this](std::uint8_t byte) { filtered_.push_back(static_cast<char>(byte)); };
    std::size_t at = 0;
    while (at < raw.size()) {
        if (scan_ == Scan::Data) {
            // Plain data up to the next command goes in one piece.
            const std::size_t left = raw.size() - at;
            const void* command = std::memchr(raw.data() + at, InterpretAsCommand, left);
            const std::size_t plain =
                command == nullptr ? left
                                   : static_cast<std::size_t>(
                                         static_cast<const std::uint8_t*>(command) - raw.data()) -
                                         at;
            filtered_.append(reinterpret_cast<const char*>(raw.data() + at), plain);
            at += plain;
            if (command != nullptr) {
                scan_ = Scan::Command;  // passed on with the command byte
                ++at;
            }
            continue;
        }
        const std::uint8_t byte = raw[at++];
        switch (scan_) {
            case Scan::Data:
                break;  // taken above
            case Scan::Command:
                scan_ = AfterCommand(byte);
                if (scan_ != Scan::SubOption) {  // IAC SB waits for its option
                    pass(InterpretAsCommand);
                    pass(byte);
                }
                break;
            case Scan::Option:
                pass(byte);
                scan_ = Scan::Data;
                break;
            case Scan::SubOption:
                // IAC SB was held back until this byte, so the library sees nothing at all of a
                // dropped subnegotiation, not even its start.
                droppingSubnegotiation_ = byte == Compress2;
                if (!droppingSubnegotiation_) {
                    pass(InterpretAsCommand);
                    pass(TELNET_SB);
                    pass(byte);
                }
                subnegotiationLength_ = 0;
                scan_ = Scan::SubData;
                break;
            case Scan::SubData:
                // A 0xFF is looked at even past the limit or while dropping, since the end of the
                // subnegotiation must still be found.
                if (byte == InterpretAsCommand) {
                    scan_ = Scan::SubCommand;
                } else if (!droppingSubnegotiation_ &&
                           subnegotiationLength_ < SubnegotiationLimit) {
                    pass(byte);
                    ++subnegotiationLength_;
                }
                break;
            case Scan::SubCommand:
                if (byte == InterpretAsCommand) {  // an escaped 0xFF inside
                    if (!droppingSubnegotiation_ && subnegotiationLength_ < SubnegotiationLimit) {
                        // The pair counts as one byte and goes whole or not at all; half of it
                        // would read as the start of a command.
                        pass(InterpretAsCommand);
                        pass(InterpretAsCommand);
                        ++subnegotiationLength_;
                    }
                    scan_ = Scan::SubData;
                    break;
                }
                // The library always sees the subnegotiation end with IAC SE;
                // a command other than SE ends it too and then counts as itself.
                if (!droppingSubnegotiation_) {
                    pass(InterpretAsCommand);
                    pass(TELNET_SE);
                }
                droppingSubnegotiation_ = false;
                // For example, FF FA 18 01 FF FD 01 reaches the library as FF FA 18 01 FF F0 FF FD
                // 01. A new SB is held back again until its option is known.
                scan_ = byte == TELNET_SE ? Scan::Data : AfterCommand(byte);
                if (byte != TELNET_SE && scan_ != Scan::SubOption) {
                    pass(InterpretAsCommand);
                    pass(byte);
                }
                break;
        }
    }
}

// With 41 FF 42 and room for 4, the wire gets 41 FF FF 42 and the result is 3; with room for 2 it
// gets 41 and the result is 1.
std::size_t TelnetSession::Encode(std::span<const std::uint8_t> data, std::size_t room,
                                  std::string& wire) {
    std::size_t taken = 0;
    while (taken < data.size() && room > 0) {
        const std::uint8_t* from = data.data() + taken;
        const std::size_t left = std::min(data.size() - taken, room);
        const void* command = std::memchr(from, InterpretAsCommand, left);
        const std::size_t plain =
            command == nullptr
                ? left
                : static_cast<std::size_t>(static_cast<const std::uint8_t*>(command) - from);
        wire.append(reinterpret_cast<const char*>(from), plain);
        taken += plain;
        room -= plain;
        // A doubled 0xFF is never split. When data begins with 0xFF and room is 1, nothing is
        // taken, so progress needs room for at least 2.
        if (command == nullptr || room < 2) {
            break;
        }
        wire.append(2, static_cast<char>(InterpretAsCommand));
        ++taken;
        room -= 2;
    }
    return taken;
}

// Forgetting a pending CR means the first byte after the switch is kept, whatever it is.
void TelnetSession::SetRelaying(bool relaying) {
    relaying_ = relaying;
    afterCarriageReturn_ = false;
}

// Read as keys, "a\r\nb" becomes "a\rb"; relayed without binary it stays as it is, and only "\r\0"
// shrinks to "\r".
void TelnetSession::Data(const char* bytes, std::size_t size) {
    if (data_ == nullptr) {
        return;
    }
    // Binary alone is not enough: while keys are read, the LF or NUL after a CR still goes.
    if (relaying_ && callerBinary_) {
        data_->append(bytes, size);
        return;
    }
    // What follows a CR is the only byte that may go: everything up to and
    // including the next CR is taken in one piece.
    const auto dropped = [this](char byte) {
        return relaying_ ? byte == '\0' : byte == '\n' || byte == '\0';
    };
    std::size_t at = 0;
    // An empty piece leaves the flag standing for the next one.
    if (afterCarriageReturn_ && size > 0) {
        afterCarriageReturn_ = false;
        at = dropped(bytes[0]) ? 1 : 0;
    }
    while (at < size) {
        const void* carriageReturn = std::memchr(bytes + at, '\r', size - at);
        const std::size_t end =
            carriageReturn == nullptr
                ? size
                : static_cast<std::size_t>(static_cast<const char*>(carriageReturn) - bytes) + 1;
        data_->append(bytes + at, end - at);
        at = end;
        if (carriageReturn == nullptr) {
            break;
        }
        if (at == size) {
            afterCarriageReturn_ = true;  // the next byte comes in the next piece
        } else if (dropped(bytes[at])) {
            ++at;
        }
    }
}

void TelnetSession::Event(telnet_t*, telnet_event_t* event, void* self) {
    TelnetSession& session = *static_cast<TelnetSession*>(self);
    switch (event->type) {
        case TELNET_EV_DATA:
            session.Data(event->data.buffer, event->data.size);
            break;
        case TELNET_EV_SEND:
            if (session.wire_ != nullptr) {
                session.wire_->append(event->data.buffer, event->data.size);
            }
            break;
        case TELNET_EV_WILL:
        case TELNET_EV_WONT:
            if (event->neg.telopt == TELNET_TELOPT_BINARY) {
                // Only the caller's own direction counts here; DO and DONT concern what the door
                // sends. Events come in stream order, so the change already holds for data later
                // in the same Receive.
                session.callerBinary_ = event->type == TELNET_EV_WILL;
            }
            break;
        default:
            break;
    }
}

}  // namespace korax::platform
