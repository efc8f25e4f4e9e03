/*
 * Answers FOSSIL calls by passing them to one line object per port. The constructor notes which
 * configured descriptors are missing, Initialise opens a port's device on request, and Call routes
 * later functions to that line until a closing function destroys it. Results go back in the
 * caller's registers, where AX of 0 reports a port that is out of range, unopened or failed to
 * open. The wait and hang-up methods gather from the lines that are open at that moment.
 */
#include "platform/line/fossil_backends.h"

#include <errno.h>
#include <string.h>

#include <algorithm>

#include "platform/line/fossil_line.h"
#include "platform/system/end_signals.h"
#include "platform/system/inherited_descriptors.h"

namespace korax::platform {

namespace {

constexpr std::uint16_t FossilSignature = 0x1954;
constexpr std::uint8_t HighestFunction = 0x1B;
constexpr std::uint8_t FossilRevision = 5;
// The far pointer of a port's identification text: this segment, the port
// as the offset.
constexpr std::uint32_t IdentSegment = 0xF000;

}  // namespace

// Inherited descriptors are checked now, before this driver opens any device. A number that is
// closed at this point may be reused by a later open, and Initialise would then take an unrelated
// file for the line. Settings that do not parse are passed over here, because Initialise parses
// them again and keeps the error.
HostFossilDriver::HostFossilDriver(std::vector<std::string> settings)
    : settings_(std::move(settings)) {
    for (int port = 0; port < FossilPortCount; ++port) {
        std::string error;
        const std::optional<LineSetting> setting = ParseLineSetting(SettingText(port), error);
        if (setting &&
            (setting->Kind == LineKind::Descriptor ||
             setting->Kind == LineKind::TelnetDescriptor) &&
            !DescriptorInherited(setting->Descriptor)) {
            notInherited_[port] = "descriptor " + std::to_string(setting->Descriptor) +
                                  " is not open: " + strerror(EBADF);
        }
    }
}

HostFossilDriver::~HostFossilDriver() = default;

std::string HostFossilDriver::SettingText(int port) const {
    // An empty setting counts as not set and falls back to the port's default.
    if (port < static_cast<int>(settings_.size()) && !settings_[port].empty()) {
        return settings_[port];
    }
    return DefaultLineSetting(port);
}

// Serves both opening functions. A port that already has a line keeps its device and is only
// resumed; otherwise the setting is parsed and opened. Success puts the signature in AX, failure
// puts 0 there.
void HostFossilDriver::Initialise(FossilRegisters& registers, int port) {
    if (FossilLine* line = Line(port)) {
        line->Resume();
    } else if (EndSignalled()) {
        // The door is to end (a signal, or the sysop left the wait for a
        // caller): no line is opened, and no wait for a caller begun again
        // when the port asks once more with the older function.
        registers.AX = 0;
        return;
    } else {
        const std::string text = SettingText(port);
        std::string error;
        std::unique_ptr<LineDevice> device;
        const std::optional<LineSetting> setting = ParseLineSetting(text, error);
        // What was found at construction outranks the present state, so a descriptor missing then
        // is refused even if its number is open by now.
        if (setting && !notInherited_[port].empty()) {
            error = notInherited_[port];
        } else if (setting) {
            device = OpenLineDevice(*setting, error);
        }
        if (!device) {
            // Kept per port for FailureReason, as the registers can only say that opening failed.
            failures_[port] = error;
            registers.AX = 0;
            return;
        }
        lines_[port] = std::make_unique<FossilLine>(std::move(device), setting->Telnet());
    }
    registers.AX = FossilSignature;
    // Revision in the high byte, highest function in the low one: 5 and 0x1B give 0x051B.
    registers.BX = static_cast<std::uint16_t>(FossilRevision << 8 | HighestFunction);
}

void HostFossilDriver::Call(FossilRegisters& registers) {
    const int port = registers.DX;
    const std::uint8_t function = registers.AH();
    if (port >= FossilPortCount) {
        registers.AX = 0;
        return;
    }
    // The opening functions must be handled before the look-up below, which turns away a port
    // without a line.
    if (function == 0x1C || function == 0x04) {
        Initialise(registers, port);
        return;
    }
    FossilLine* line = Line(port);
    if (line == nullptr) {
        registers.AX = 0;  // a port nobody initialised answers nothing
        return;
    }
    switch (function) {
        case 0x1D:
        case 0x05:
            // Destroys the line, so `line` must not be used after this; later calls answer 0 until
            // the port is initialised again.
            lines_[port].reset();
            break;
        case 0x1B:
            registers.AX = static_cast<std::uint16_t>(
                line->FillInformation(registers.Buffer.first(std::min<std::size_t>(
                                          registers.CX, registers.Buffer.size())),
                                      IdentSegment << 16 | static_cast<std::uint32_t>(port)));
            break;
        case 0x00: {
            const bool accepted = line->SetParameters(registers.AL());
            // A refused parameter byte shows as the top bit, added to the usual status: 0x0088
            // becomes 0x8088.
            registers.AX = static_cast<std::uint16_t>(line->Status() | (accepted ? 0 : 0x8000));
            break;
        }
        case 0x03:
            registers.AX = line->Status();
            break;
        case 0x19:
            registers.AX = static_cast<std::uint16_t>(line->WriteBlock(registers.Buffer.first(
                std::min<std::size_t>(registers.CX, registers.Buffer.size()))));
            break;
        case 0x08:
            line->FlushOutput();
            break;
        case 0x0C: {
            const std::optional<std::uint8_t> next = line->Peek();
            // A waiting byte gives 0 to 0xFF, so 0xFFFF cannot be mistaken for data.
            registers.AX = next ? *next : 0xFFFF;
            break;
        }
        case 0x02:
            registers.AX = line->Receive();
            break;
        case 0x06:
            line->SetDtr(registers.AL() != 0);
            break;
        case 0x14:
            line->SetWatchdog(registers.AL() != 0);
            break;
        default:
            // An unlisted function leaves the registers as they came.
            break;
    }
}

// Resolves the pointer that function 0x1B hands out: 0xF0000002 has the expected segment and names
// port 2. Another segment, or a port without a line, gives an empty text.
std::string HostFossilDriver::ReadFarText(std::uint32_t farPointer) {
    if (farPointer >> 16 != IdentSegment) {
        return {};
    }
    const FossilLine* line = Line(static_cast<int>(farPointer & 0xFFFF));
    return line != nullptr ? line->Ident() : std::string();
}

std::unique_ptr<LineHandover> HostFossilDriver::HandOverLine(int port) {
    FossilLine* line = Line(port);
    // A line whose call has gone is not handed over; the caller gets null, as for an unopened
    // port.
    if (line == nullptr || line->Gone()) {
        return nullptr;
    }
    return line->HandOver();
}

std::string HostFossilDriver::FailureReason(int port) {
    // Unlike Call, this takes a signed port straight from its caller, so both ends are checked
    // before indexing.
    return port >= 0 && port < FossilPortCount ? failures_[port] : std::string();
}

bool HostFossilDriver::LineIsSocket(int port) {
    const FossilLine* line = Line(port);
    return line != nullptr && line->OnSocket();
}

void HostFossilDriver::BeforeWait() {
    for (const std::unique_ptr<FossilLine>& line : lines_) {
        if (line) {
            line->BeforeWait();
        }
    }
}

void HostFossilDriver::AddWaitDescriptors(std::vector<WaitDescriptor>& descriptors) {
    for (const std::unique_ptr<FossilLine>& line : lines_) {
        if (line) {
            line->AddWaitDescriptors(descriptors);
        }
    }
}

void HostFossilDriver::AddHangUpDescriptors(std::vector<int>& descriptors, bool& checkCarrier) {
    for (const std::unique_ptr<FossilLine>& line : lines_) {
        if (line) {
            line->AddHangUpDescriptors(descriptors, checkCarrier);
        }
    }
}

bool HostFossilDriver::WatchedCallLost() {
    // One lost carrier among the open lines is enough; ports without a line do not count.
    return std::any_of(lines_.begin(), lines_.end(), [](const std::unique_ptr<FossilLine>& line) {
        return line && line->CarrierLost();
    });
}

std::unique_ptr<HostFossilDriver> MakeFossilDriver(SettingRefusals& refusals) {
    return std::make_unique<HostFossilDriver>(LineSettingTexts(refusals));
}

}  // namespace korax::platform
