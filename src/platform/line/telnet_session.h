// The door's side of a telnet connection, through libtelnet.
//
// The door offers to echo and to suppress go-ahead, asks the caller to
// suppress go-ahead, and asks for binary in both directions. Commands and
// subnegotiations are stripped from the input, IAC IAC becomes 0xFF, and a
// CR followed by LF or NUL reads as CR alone. On output 0xFF is doubled;
// that is done here rather than by the library, which would look at every
// byte on its own, and the caller's plain data (no 0xFF in it) reaches the
// library in one piece, so that a transfer's blocks pass at memory speed.
//
// While a child program's data is relayed (a transfer protocol), the
// caller's bytes keep their CRs as the negotiation says: all of them when
// the caller sends binary, otherwise only the NUL after a CR goes.
//
// Before the library sees the caller's bytes, every subnegotiation is cut
// to a bounded length (the library would otherwise give up on a long one
// and hand the rest over as keys), and one that would switch the caller's
// side to compressed data, which the door never offered, is dropped whole.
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
    // Appends the wire form (0xFF doubled) of as much of the caller's data,
    // from the front, as fits into `room` wire bytes; the count taken. The
    // data is copied a run at a time between the 0xFFs, so a transfer's
    // blocks cost one scan and one copy.
    static std::size_t Encode(std::span<const std::uint8_t> data, std::size_t room,
                              std::string& wire);
    // Whether the caller's data is relayed to a child rather than read as keys.
    void SetRelaying(bool relaying);
    // True while the caller has agreed to send binary.
    bool CallerSendsBinary() const { return callerBinary_; }

  private:
    // Where the scan of the caller's bytes stands.
    enum class Scan { Data, Command, Option, SubOption, SubData, SubCommand };

    static void Event(telnet_t* telnet, telnet_event_t* event, void* self);
    void Data(const char* bytes, std::size_t size);
    // Cuts subnegotiations short; what the library may see goes to filtered_.
    void Filter(std::span<const std::uint8_t> raw);
    static Scan AfterCommand(std::uint8_t command);

    telnet_t* telnet_ = nullptr;
    std::string* data_ = nullptr;
    std::string* wire_ = nullptr;
    bool afterCarriageReturn_ = false;
    bool relaying_ = false;
    bool callerBinary_ = false;
    Scan scan_ = Scan::Data;
    std::size_t subnegotiationLength_ = 0;
    bool droppingSubnegotiation_ = false;
    std::string filtered_;
};

}  // namespace korax::platform
