#include "external/send_command.h"

#include <cstdio>

#include "door/ansi_sequences.h"
#include "door/colours.h"

namespace korax::external {

using namespace door::Colour;

std::optional<double> TransferMinutes(std::uint64_t size, std::int32_t connectSpeed) {
    const std::int32_t charactersPerSecond = connectSpeed / 10;
    if (charactersPerSecond <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(size) / charactersPerSecond / 60;
}

std::string MinutesText(double minutes) {
    // The largest 64-bit size at 1 character a second is a number of 17
    // digits; the buffer has room to spare.
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", minutes);
    return text;
}

std::string ProtocolMenuLine(char letter, std::string_view name) {
    return door::ColourSequence(Cyan, Black) + "[" + "\x1b[1;31m" + letter + "\x1b[0;36m" + "] " +
           std::string(name);
}

}  // namespace korax::external
