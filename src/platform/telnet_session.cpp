/*
 * Stands between the caller's buffers and libtelnet, which reports back through Event. Start,
 * Receive and Send lend the caller's strings to Event through data_ and wire_ for the length of
 * one library call, then clear them. Receive can fill wire as well, with answers to the peer's
 * negotiation, so the caller must send that too. Two flags outlive the calls, since a line end or
 * a subnegotiation may be split between reads.
 */
#include "platform/telnet_session.h"

#include <libtelnet.h>

namespace korax::platform {

namespace {

// Each row names an option, the answer for this side and the answer for the peer: this side
// echoes, the peer must not. The -1 row ends the table.
constexpr telnet_telopt_t DoorOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

constexpr unsigned char InterpretAsCommand = 0xFF;

}  // namespace

// The library keeps this pointer for Event, so the object must stay at its address while telnet_
// exists.
TelnetSession::TelnetSession() : telnet_(telnet_init(DoorOptions, &TelnetSession::Event, 0, this)) {}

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

void TelnetSession::Receive(std::span<const std::uint8_t> raw, std::string& data, std::string& wire) {
    data_ = &data;
    wire_ = &wire;
    telnet_recv(telnet_, reinterpret_cast<const char*>(raw.data()), raw.size());
    data_ = nullptr;
    wire_ = nullptr;
}

void TelnetSession::Send(std::span<const std::uint8_t> data, std::string& wire) {
    wire_ = &wire;
    telnet_send(telnet_, reinterpret_cast<const char*>(data.data()), data.size());
    wire_ = nullptr;
}

std::size_t TelnetSession::Fitting(std::span<const std::uint8_t> data, std::size_t room) {
    std::size_t taken = 0;
    std::size_t used = 0;
    for (const std::uint8_t byte : data) {
        // Telnet doubles a data byte of 0xFF on the wire. With room 3, the bytes 41 FF 42 use 1 +
        // 2, so two are taken; a pair is never split.
        const std::size_t size = byte == InterpretAsCommand ? 2 : 1;
        if (used + size > room) {
            break;
        }
        used += size;
        ++taken;
    }
    return taken;
}

void TelnetSession::Data(const char* bytes, std::size_t size) {
    if (droppingSubnegotiation_ || data_ == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < size; ++i) {
        const char byte = bytes[i];
        // CR LF and CR NUL both arrive as a lone CR, even when the second byte comes in the next
        // Receive. Only one byte is swallowed: CR LF LF gives CR LF.
        if (afterCarriageReturn_ && (byte == '\n' || byte == '\0')) {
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
        case TELNET_EV_ERROR:
        case TELNET_EV_WARNING:
            // The library gives up on a subnegotiation that outgrows its
            // buffer and reads the rest as data: drop it up to its IAC SE.
            if (event->error.errcode == TELNET_EOVERFLOW) {
                session.droppingSubnegotiation_ = true;
            }
            break;
        case TELNET_EV_IAC:
            // After the overflow the library is back to reading data, so the closing IAC SE
            // arrives as a plain command and ends the dropping.
            if (event->iac.cmd == TELNET_SE) {
                session.droppingSubnegotiation_ = false;
            }
            break;
        default:
            break;
    }
}

}  // namespace korax::platform
