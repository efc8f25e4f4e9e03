// The door's side of a telnet connection, through libtelnet.
//
// The door offers to echo and to suppress go-ahead, asks the caller to
// suppress go-ahead, and asks for binary in both directions. Commands and
// subnegotiations are stripped from the input (a subnegotiation longer than
// the library's limit is dropped whole, up to its end, instead of turning
// into keys), IAC IAC becomes 0xFF, and a CR followed by LF or NUL reads as
// CR alone. On output 0xFF is doubled.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct telnet_t;
union telnet_event_t;

namespace korax::platform {

class TelnetSession {
public:
    TelnetSession();
    ~TelnetSession();
    TelnetSession(const TelnetSession&) = delete;
    TelnetSession& operator=(const TelnetSession&) = delete;

    // The door's opening negotiation.
    void Start(std::string& wire);
    // Bytes from the caller: the caller's data is appended to `data`, the
    // door's answers to negotiation to `wire`.
    void Receive(std::span<const std::uint8_t> raw, std::string& data, std::string& wire);
    // The caller's data in its wire form.
    void Send(std::span<const std::uint8_t> data, std::string& wire);
    // How many bytes of `data`, from the front, fit into `room` wire bytes.
    static std::size_t Fitting(std::span<const std::uint8_t> data, std::size_t room);

private:
    static void Event(telnet_t* telnet, telnet_event_t* event, void* self);
    void Data(const char* bytes, std::size_t size);

    telnet_t* telnet_ = nullptr;
    std::string* data_ = nullptr;
    std::string* wire_ = nullptr;
    bool afterCarriageReturn_ = false;
    bool droppingSubnegotiation_ = false;
};

}  // namespace korax::platform
