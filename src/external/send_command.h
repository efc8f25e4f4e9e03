// SEND: transmits files to the caller with one of the board's transfer
// protocols (PROTOCOL.DAT). The door implements no protocol itself: it
// fills the chosen protocol's command template with the connect speed, the
// port and each file, and runs the protocol program once per file with the
// line as its standard input and output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korax::external {

void SendFilesCommand(std::string_view argument);

// The speed SEND estimates with: KORAX_LINE_SPEED when the sysop set it,
// else the connect speed of DOOR.SYS, except on a socket line, where that
// speed is the board's figure for every caller: nullopt there (no estimate
// and no refusal).
std::optional<std::int64_t> EstimateSpeed(std::int32_t connectSpeed, bool socketLine,
                                          std::optional<std::int64_t> lineSpeed);

// The minutes a file of `size` bytes takes at the line speed, ten bits to
// a character; nullopt below 10 bit/s, where no whole character a second
// is left to divide by (and SEND skips the time check).
std::optional<double> TransferMinutes(std::uint64_t size, std::int64_t lineSpeed);

// A number of minutes with exactly two decimals and no leading blanks.
std::string MinutesText(double minutes);

// The shell line for one file: the template (ProtocolDir's prefix and the
// protocol's SendCommand) with ~CB, ~CP and ~PF filled in one pass, the
// file as its host path, quoted.
std::string SendCommandLine(std::string_view commandTemplate, std::int32_t connectSpeed,
                            int comPort, std::string_view hostFile);

// One line of the protocol menu. The colour sequences are part of the text:
// the caller gets them whatever the caller's ANSI setting.
std::string ProtocolMenuLine(char letter, std::string_view name);

}  // namespace korax::external
