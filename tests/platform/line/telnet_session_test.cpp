// The telnet session alone, without a line: the wire form of the door's
// output cut to the room there is, and the caller's bytes decoded the same
// however the network cuts them into pieces.
#include "platform/line/telnet_session.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

namespace korax::platform {
namespace {

constexpr char IAC = '\xFF';

std::span<const std::uint8_t> Span(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(TelnetSessionEncode, DoublesEachIacAndNeverSplitsOneAtTheRoomsEdge) {
    struct Case {
        std::string Data;
        std::size_t Room;
        std::size_t Taken;
        std::string Wire;
    };
    const std::string twoIacs = std::string("ab") + IAC + "c" + IAC;
    for (const Case& c : {
             Case{"plain", 100, 5, "plain"},
             Case{"plain", 3, 3, "pla"},
             Case{"", 10, 0, ""},
             Case{"abc", 0, 0, ""},
             Case{twoIacs, 100, 5, std::string("ab") + IAC + IAC + "c" + IAC + IAC},
             Case{twoIacs, 4, 3, std::string("ab") + IAC + IAC},
             Case{twoIacs, 3, 2, "ab"},  // the doubled 0xFF does not fit
             Case{twoIacs, 6, 4, std::string("ab") + IAC + IAC + "c"},
             Case{std::string(3, IAC), 5, 2, std::string(4, IAC)},
         }) {
        std::string wire = "kept";
        EXPECT_EQ(TelnetSession::Encode(Span(c.Data), c.Room, wire), c.Taken)
            << c.Data.size() << " bytes into " << c.Room;
        EXPECT_EQ(wire, "kept" + c.Wire) << c.Data.size() << " bytes into " << c.Room;
    }
}

// A caller's stream with each thing the decoder acts on: plain runs, an
// escaped 0xFF, a command, a refused option, a subnegotiation with an
// escaped 0xFF inside, and CR followed by LF, NUL and another CR.
std::string CallersStream() {
    std::string stream = "one\r\ntwo";
    stream += std::string{IAC, IAC} + "three";
    stream += std::string{IAC, '\xF1'} + "four\r";  // NOP
    stream += std::string(1, '\0') + "five";
    stream += std::string{IAC, '\xFD', '\x1F'} + "six";  // DO NAWS, refused
    stream += std::string{IAC, '\xFA', '\x18', '\0', 'v', IAC, IAC, 't', IAC, '\xF0'} + "seven";
    stream += "\r\r\neight\r";
    return stream;
}

struct Decoded {
    std::string Data;
    std::string Wire;
};

Decoded Receive(const std::string& stream, std::size_t cut, bool relaying) {
    TelnetSession session;
    std::string ignored;
    session.Start(ignored);
    session.SetRelaying(relaying);
    Decoded decoded;
    session.Receive(Span(stream.substr(0, cut)), decoded.Data, decoded.Wire);
    session.Receive(Span(stream.substr(cut)), decoded.Data, decoded.Wire);
    return decoded;
}

TEST(TelnetSessionReceive, DecodesTheSameWhereverTheStreamIsCut) {
    const std::string stream = CallersStream();
    for (const bool relaying : {false, true}) {
        const Decoded whole = Receive(stream, stream.size(), relaying);
        EXPECT_EQ(whole.Data,
                  relaying
                      ? std::string("one\r\ntwo") + IAC + "threefour\rfivesixseven\r\r\neight\r"
                      : std::string("one\rtwo") + IAC + "threefour\rfivesixseven\r\reight\r");
        EXPECT_EQ(whole.Wire, std::string({IAC, '\xFC', '\x1F'}));  // WONT NAWS
        for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
            const Decoded pieces = Receive(stream, cut, relaying);
            EXPECT_EQ(pieces.Data, whole.Data) << "cut at " << cut << ", relaying " << relaying;
            EXPECT_EQ(pieces.Wire, whole.Wire) << "cut at " << cut << ", relaying " << relaying;
        }
    }
}

}  // namespace
}  // namespace korax::platform
