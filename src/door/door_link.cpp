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

}  // namespace

DoorLink& Link() {
    static DoorLink link;
    return link;
}

bool DoorLink::Init(const std::string& doorSysPath) {
    platform::CellScreen& screen = platform::Screen();
    std::uint8_t attributes = 0;
    const bool found =
        platform::Dos().GetAttributes(doorSysPath, attributes) == 0 &&
        !(attributes & (platform::FileAttribute::Directory | platform::FileAttribute::VolumeLabel));
    if (!found) {
        platform::ShowStartUpMessage("DOOR.SYS not found!\r\n\r\n");
        return false;
    }
    util::TextReader file;
    if (file.Open(doorSysPath) != 0) {
        platform::ShowStartUpMessage(UnreadableMessage);
        return false;
    }

    PendingScanCode = 0;
    carrierSeen_ = false;
    typedAhead_.clear();
    typedAheadTaken_ = 0;
    std::uint8_t portNo = 0;
    std::int32_t baud = 19200;
    std::uint8_t parity = 0;
    std::uint8_t dataBits = 3;
    DefaultProtocol = '\0';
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
    const bool readFailed = file.Error() != 0;
    file.Close();
    if (readFailed) {
        platform::ShowStartUpMessage(UnreadableMessage);
        return false;
    }
    if (linesPresent < LastLineNeeded) {
        platform::ShowStartUpMessage(UnreadableMessage);
        platform::WriteStandardError("korax: " + doorSysPath + " ends after line " +
                                     std::to_string(linesPresent) + "; a board writes at least " +
                                     std::to_string(LastLineNeeded) + " lines");
        return false;
    }
    if (DefaultProtocol == '!') {
        DefaultProtocol = '\0';
    }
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
