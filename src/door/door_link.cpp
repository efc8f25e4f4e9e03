// The DoorLink's construction from DOOR.SYS, the drop file the board writes
// for each call.
//
// DOOR.SYS may come from any board and any editor: lines may end in CR LF, LF
// or CR; a file that ends after line 20 gives the empty or zero value for
// the lines it lacks; a number line that is not a number gives 0; values
// beyond a field's range are clamped to it; a file that is there but cannot
// be read is reported in words and fails like a missing one. So does a file
// that ends before line 20: it lacks the caller's minutes or the ANSI flag,
// which only a board that failed to write it leaves out (read as they stand,
// they would end the call at once with "OUT OF TIME!").
#include "door/door_link.h"

#include <algorithm>
#include <limits>

#include "platform/system/inherited_descriptors.h"
#include "platform/system/services.h"
#include "platform/system/standard_error.h"
#include "util/text.h"
#include "util/text_reader.h"

namespace korax::door {

char DefaultProtocol = '\0';

namespace {

constexpr std::size_t CallerNameCapacity = 40;
constexpr int LastLineRead = 27;
// The last line a board always writes: minutes left is line 19, ANSI line 20.
constexpr int LastLineNeeded = 20;
// A DOOR.SYS that is there but cannot be opened or read.
constexpr std::string_view UnreadableMessage = "DOOR.SYS could not be read!\r\n\r\n";

// A signed decimal number with leading blanks allowed; the rest of the line
// is ignored. Anything else reads as 0; the value is clamped to the range.
long ReadNumber(std::string_view line, long low, long high) {
    // Digits beyond this only take the value further out of every range.
    constexpr long long Limit = 1'000'000'000'000LL;
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
        negative = line[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        value = std::min<long long>(value * 10 + (line[i] - '0'), Limit);
    }
    if (negative) {
        value = -value;
    }
    return static_cast<long>(std::clamp<long long>(value, low, high));
}

// "COM1:" -> 1: drop three characters, keep the first of the rest and every
// later digit.
std::uint8_t PortFromLine(std::string_view line) {
    if (line.size() <= 3) {
        return 0;
    }
    line.remove_prefix(3);
    std::string digits(1, line.front());
    for (const char character : line.substr(1)) {
        if (character >= '0' && character <= '9') {
            digits.push_back(character);
        }
    }
    for (const char character : digits) {
        if (character < '0' || character > '9') {
            return 0;
        }
    }
    return static_cast<std::uint8_t>(ReadNumber(digits, 0, 255));
}

std::int32_t PortSpeed(std::int32_t connectSpeed) {
    switch (connectSpeed) {
        case 300:
        case 600:
        case 1200:
        case 2400:
        case 4800:
        case 9600:
        case 19200:
        case 38400:
            return connectSpeed;
        default:
            return 19200;
    }
}

// A whole line that is a number from low to high, blanks around it allowed;
// nothing for anything else.
std::optional<long> StrictNumber(std::string_view line, long low, long high) {
    const std::string trimmed = util::Trim(line);
    std::size_t i = trimmed.size() > 0 && (trimmed[0] == '+' || trimmed[0] == '-') ? 1 : 0;
    if (i == trimmed.size() || trimmed.size() > 12) {
        return std::nullopt;
    }
    for (; i < trimmed.size(); ++i) {
        if (trimmed[i] < '0' || trimmed[i] > '9') {
            return std::nullopt;
        }
    }
    const long value = ReadNumber(trimmed, std::numeric_limits<long>::min(),
                                  std::numeric_limits<long>::max());
    if (value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// A name as the board wrote it, without the blanks some boards pad it with.
std::string NameLine(std::string_view line) {
    std::string name(line);
    name.erase(name.find_last_not_of(" \t") + 1);
    return name;
}

}  // namespace

std::optional<Door32Sys> ReadDoor32Sys(const std::vector<std::string>& lines, int& badLine,
                                       std::string& reason) {
    constexpr std::size_t LinesNeeded = 11;
    if (lines.size() < LinesNeeded) {
        badLine = 0;
        reason = "it ends after line " + std::to_string(lines.size()) +
                 "; a board writes at least " + std::to_string(LinesNeeded) + " lines";
        return std::nullopt;
    }
    Door32Sys file;
    const std::optional<long> comm = StrictNumber(lines[0], 0, 2);
    if (!comm) {
        badLine = 1;
        reason = "comm type \"" + util::Trim(lines[0]) + "\" is not 0 (local), 1 (serial) or 2 (telnet)";
        return std::nullopt;
    }
    file.CommType = static_cast<Door32Sys::Comm>(*comm);
    if (file.CommType != Door32Sys::Comm::Local) {
        const std::optional<long> handle =
            StrictNumber(lines[1], 0, std::numeric_limits<int>::max());
        badLine = 2;
        if (!handle || !platform::DescriptorInherited(static_cast<int>(*handle))) {
            reason = "handle \"" + util::Trim(lines[1]) + "\" is not an open descriptor";
            return std::nullopt;
        }
        file.Handle = static_cast<int>(*handle);
        if (file.CommType == Door32Sys::Comm::Telnet && !platform::DescriptorIsSocket(file.Handle)) {
            reason = "handle " + std::to_string(file.Handle) +
                     " is not a socket, as comm type 2 (telnet) needs";
            return std::nullopt;
        }
    }
    file.Speed = static_cast<std::int32_t>(
        ReadNumber(lines[2], std::numeric_limits<std::int32_t>::min(),
                   std::numeric_limits<std::int32_t>::max()));
    file.CallerName = NameLine(lines[5]);
    if (util::Trim(file.CallerName).empty()) {
        file.CallerName = NameLine(lines[6]);
    }
    file.MinutesLeft = static_cast<std::uint16_t>(ReadNumber(lines[8], 0, 65535));
    file.Ansi = ReadNumber(lines[9], 0, 255) >= 1;
    file.Node = static_cast<std::uint8_t>(ReadNumber(lines[10], 0, 255));
    badLine = 0;
    return file;
}

std::string Door32Line(const Door32Sys& file) {
    switch (file.CommType) {
        case Door32Sys::Comm::Telnet:
            return "telnet-fd:" + std::to_string(file.Handle);
        case Door32Sys::Comm::Serial:
            return "fd:" + std::to_string(file.Handle);
        case Door32Sys::Comm::Local:
            break;
    }
    return {};
}

DoorLink& Link() {
    static DoorLink link;
    return link;
}

void DoorLink::Reset() {
    PendingScanCode = 0;
    carrierSeen_ = false;
    dropFileRead_ = false;
    requestedPort_ = 0;
    typedAhead_.clear();
    typedAheadTaken_ = 0;
    DefaultProtocol = '\0';
}

bool DoorLink::Init(const std::string& doorSysPath) {
    Reset();
    std::uint8_t attributes = 0;
    const bool found =
        platform::Dos().GetAttributes(doorSysPath, attributes) == 0 &&
        !(attributes & (platform::FileAttribute::Directory | platform::FileAttribute::VolumeLabel));
    const std::string hostPath = platform::Dos().HostPath(doorSysPath).value_or(doorSysPath);
    if (!found) {
        platform::ShowStartUpMessage(
            "DOOR.SYS not found!\r\n\r\n",
            LookedIn.empty() ? "looked for " + hostPath
                             : "looked for DOOR.SYS and door32.sys in " + LookedIn);
        return false;
    }
    util::TextReader file;
    if (const platform::DosResult opened = file.Open(doorSysPath); opened != 0) {
        platform::ShowStartUpMessage(UnreadableMessage, hostPath + " cannot be opened: DOS error " +
                                                            std::to_string(opened));
        return false;
    }

    std::uint8_t portNo = 0;
    std::int32_t baud = 19200;
    std::uint8_t parity = 0;
    std::uint8_t dataBits = 3;
    int linesPresent = 0;
    for (int number = 1; number <= LastLineRead; ++number) {
        const bool present = !file.AtEnd();
        const std::string line = present ? file.ReadLine() : std::string();
        linesPresent += present ? 1 : 0;
        switch (number) {
            case 1:
                portNo = PortFromLine(line);
                break;
            case 2:
                ConnectSpeed = static_cast<std::int32_t>(
                    ReadNumber(line, std::numeric_limits<std::int32_t>::min(), 38400));
                baud = PortSpeed(ConnectSpeed);
                break;
            case 3:
                if (ReadNumber(line, 0, 255) == 7) {
                    parity = 2;
                    dataBits = 2;
                }
                break;
            case 4:
                NodeNumber = static_cast<std::uint8_t>(ReadNumber(line, 0, 255));
                break;
            case 5:
                if (line == "Y") {
                    baud = 38400;
                }
                break;
            case 10:
                CallerName = util::Cut(line, CallerNameCapacity);
                break;
            case 19:
                MinutesLeft = static_cast<std::uint16_t>(ReadNumber(line, 0, 65535));
                ReferenceTime = util::CurrentDateTime();
                break;
            case 20:
                AnsiEnabled = line == "GR";
                break;
            case 27:
                DefaultProtocol = line.empty() ? '\0' : line.front();
                break;
            default:
                break;
        }
    }
    const platform::DosResult readError = file.Error();
    file.Close();
    if (readError != 0) {
        platform::ShowStartUpMessage(UnreadableMessage, hostPath + " cannot be read: DOS error " +
                                                            std::to_string(readError));
        return false;
    }
    if (linesPresent < LastLineNeeded) {
        platform::ShowStartUpMessage(UnreadableMessage,
                                     hostPath + " ends after line " + std::to_string(linesPresent) +
                                         "; a board writes at least " +
                                         std::to_string(LastLineNeeded) + " lines");
        return false;
    }
    if (DefaultProtocol == '!') {
        DefaultProtocol = '\0';
    }
    return OpenPort(portNo, parity, dataBits, baud);
}

bool DoorLink::Init(const Door32Sys& file) {
    Reset();
    ConnectSpeed = std::min<std::int32_t>(file.Speed, 38400);
    NodeNumber = file.Node;
    CallerName = util::Cut(file.CallerName, CallerNameCapacity);
    MinutesLeft = file.MinutesLeft;
    ReferenceTime = util::CurrentDateTime();
    AnsiEnabled = file.Ansi;
    // Its line is COM1's; eight bits, no parity, as a socket carries them.
    const std::uint8_t portNo = file.CommType == Door32Sys::Comm::Local ? 0 : 1;
    return OpenPort(portNo, 0, 3, PortSpeed(ConnectSpeed));
}

bool DoorLink::OpenPort(std::uint8_t portNo, std::uint8_t parity, std::uint8_t dataBits,
                        std::int32_t baud) {
    platform::CellScreen& screen = platform::Screen();
    dropFileRead_ = true;
    requestedPort_ = portNo;
    // Opening the port may wait for the caller (a listening line): the
    // sysop sees whose call it is meanwhile.
    DrawStatusLine();
    if (!FossilPort::Init(portNo, parity, 0, dataBits, baud)) {
        ClearStatusLine();
        return false;
    }
    // A line that shows carrier now is lost when it no longer does.
    carrierSeen_ = IsRemote() && (Status & CarrierDetect) != 0;
    DrawStatusLine();
    screen.ClearWindow();
    return true;
}

}  // namespace korax::door
