// The KORAX_COMn settings: which line stands behind each COM port.
//
//   serial:DEVICE      a serial device (default serial:/dev/ttyS<n-1>)
//   stdio              standard input and output
//   fd:N               an inherited connected socket or pipe
//   telnet-fd:N        an inherited TCP socket on which the door speaks telnet
//   connect:HOST:PORT  a TCP connection the door opens
//   listen:HOST:PORT   the door waits for one caller there and speaks telnet
//
// Ports are numbered from 1 here, as the settings name them (COM1 = 1).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korax::platform {

constexpr int FossilPortCount = 16;

class SettingRefusals;

// What a KORAX_COMn setting accepts, as a refusal names it.
constexpr std::string_view LineSettingForms =
    "serial:DEVICE, stdio, fd:N, telnet-fd:N, connect:HOST:PORT or listen:HOST:PORT";

enum class LineKind { Serial, Stdio, Descriptor, TelnetDescriptor, Connect, Listen };

struct LineSetting {
    LineKind Kind = LineKind::Serial;
    std::string Device;   // serial
    int Descriptor = -1;  // fd, telnet-fd
    std::string Host;     // connect, listen
    std::string Port;
    bool Telnet() const { return Kind == LineKind::TelnetDescriptor || Kind == LineKind::Listen; }
};

// The line of a port: the /L: switch's when given (every port's, so it is
// the line of whichever port DOOR.SYS names), else KORAX_COMn (from the
// environment or the configuration file), else for COM1 the line a
// DOOR32.SYS named, else the default.
std::string LineSettingText(int comNumber);
// The text of the /L: switch (after "/L:").
void SetLineSwitch(std::string text);
// The line a DOOR32.SYS names for COM1 (telnet-fd:N, fd:N), and where it
// stands, for the messages ("line 2 of /srv/bbs/node1/door32.sys").
void SetDropFileLine(std::string text, std::string origin);
// Where a port's line came from, for a sysop's message: "/L:fd:5",
// "KORAX_COM1=fd:5", "KORAX_COM1=fd:5 in line 3 of FILE", "telnet-fd:5 from
// line 2 of FILE", or the default "serial:/dev/ttyS0".
std::string LineSettingSource(int comNumber);
// The default of a 0-based port (COM1 = 0): its serial device.
std::string DefaultLineSetting(int port);
// The texts of KORAX_COM1 to KORAX_COM16; each one that is not one of the
// forms is refused.
std::vector<std::string> LineSettingTexts(SettingRefusals& refusals);
// Reads a setting; nullopt and the reason when it is not one of the forms.
std::optional<LineSetting> ParseLineSetting(std::string_view text, std::string& error);

// KORAX_LINE_SPEED: the caller's speed in bit/s where the line is a socket
// and DOOR.SYS's speed is only the board's figure; a whole number from 10
// (one character a second) up, or the setting is refused.
std::optional<std::int64_t> LineSpeedSetting(SettingRefusals& refusals);

// True when one of the KORAX_COMn settings makes this descriptor a line, or
// the descriptor is open on the same file as one (stdio is descriptors 0 and
// 1). The local console asks this to keep off a terminal that is the
// caller's line, and standard error to keep the sysop's messages off it.
bool IsLineDescriptor(int descriptor);

}  // namespace korax::platform
