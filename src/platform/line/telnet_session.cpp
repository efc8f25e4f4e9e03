#include "platform/line/telnet_session.h"

#include <libtelnet.h>

#include <cstddef>
#include <cstring>

namespace korax::platform {

namespace {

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

TelnetSession::TelnetSession()
    : telnet_(telnet_init(DoorOptions, &TelnetSession::Event, 0, this)) {}

TelnetSession::~TelnetSession() {
    if (telnet_ != nullptr) {
        telnet_free(telnet_);
    }
}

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
    Filter(raw);
    data_ = &data;
    wire_ = &wire;
    telnet_recv(telnet_, filtered_.data(), filtered_.size());
    data_ = nullptr;
    wire_ = nullptr;
}

TelnetSession::Scan TelnetSession::AfterCommand(std::uint8_t command) {
    if (command == TELNET_SB) {
        return Scan::SubOption;
    }
    if (command >= TELNET_WILL && command <= TELNET_DONT) {
        return Scan::Option;
    }
    return Scan::Data;
}

void TelnetSession::Filter(std::span<const std::uint8_t> raw) {
    filtered_.clear();
    const auto pass = [this](std::uint8_t byte) { filtered_.push_back(static_cast<char>(byte)); };
    for (const std::uint8_t byte : raw) {
        switch (scan_) {
            case Scan::Data:
                if (byte == InterpretAsCommand) {
                    scan_ = Scan::Command;  // passed on with the command byte
                } else {
                    pass(byte);
                }
                break;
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
                scan_ = byte == TELNET_SE ? Scan::Data : AfterCommand(byte);
                if (byte != TELNET_SE && scan_ != Scan::SubOption) {
                    pass(InterpretAsCommand);
                    pass(byte);
                }
                break;
        }
    }
}

void TelnetSession::Send(std::span<const std::uint8_t> data, std::string& wire) {
    // Every 0xFF doubled, all else as it is (the session never compresses),
    // as the library's telnet_send does a byte at a time: here the 0xFF are
    // found with memchr and the runs between them copied whole.
    const auto* at = reinterpret_cast<const char*>(data.data());
    const char* const end = at + data.size();
    while (at < end) {
        const auto* escape = static_cast<const char*>(
            std::memchr(at, InterpretAsCommand, static_cast<std::size_t>(end - at)));
        const char* const stop = escape == nullptr ? end : escape + 1;
        wire.append(at, static_cast<std::size_t>(stop - at));
        if (escape != nullptr) {
            wire.push_back(static_cast<char>(InterpretAsCommand));
        }
        at = stop;
    }
}

std::size_t TelnetSession::Fitting(std::span<const std::uint8_t> data, std::size_t room) {
    std::size_t taken = 0;
    std::size_t used = 0;
    for (const std::uint8_t byte : data) {
        const std::size_t size = byte == InterpretAsCommand ? 2 : 1;
        if (used + size > room) {
            break;
        }
        used += size;
        ++taken;
    }
    return taken;
}

void TelnetSession::SetRelaying(bool relaying) {
    relaying_ = relaying;
    afterCarriageReturn_ = false;
}

void TelnetSession::Data(const char* bytes, std::size_t size) {
    if (data_ == nullptr) {
        return;
    }
    if (relaying_ && callerBinary_) {
        data_->append(bytes, size);
        return;
    }
    for (std::size_t i = 0; i < size; ++i) {
        const char byte = bytes[i];
        const bool dropped = relaying_ ? byte == '\0' : byte == '\n' || byte == '\0';
        if (afterCarriageReturn_ && dropped) {
            afterCarriageReturn_ = false;
            continue;
        }
        afterCarriageReturn_ = byte == '\r';
        data_->push_back(byte);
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
                session.callerBinary_ = event->type == TELNET_EV_WILL;
            }
            break;
        default:
            break;
    }
}

}  // namespace korax::platform
