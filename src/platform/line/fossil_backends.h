// The FOSSIL driver of this host: per COM port a line backend chosen by the
// KORAX_COMn setting (serial device, standard input and output, inherited
// descriptor, telnet, outgoing or listening TCP), opened when the door first
// initialises that port.
//
// The driver answers the INT 14h calls the serial port makes: 1Ch/04h
// initialise (AX = 1954h), 1Dh/05h de-initialise, 1Bh information, 00h line
// parameters, 03h status, 19h write block, 08h flush output, 0Ch look
// ahead, 02h receive, 06h DTR, 14h watchdog. DX is the 0-based port (COM1 =
// 0). A line that cannot be opened fails its initialisation, and the driver
// keeps the reason for start-up's message.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/line/fossil_driver.h"
#include "platform/line/line_settings.h"
#include "platform/process/child_programs.h"
#include "platform/system/poll_input_wait.h"

namespace korax::platform {

class FossilLine;

class HostFossilDriver final : public FossilDriver, public WaitSource, public WatchedLines {
  public:
    // The KORAX_COMn texts, COM1 first; a port beyond the list or with an
    // empty text gets the default serial device. The descriptors that fd:N
    // and telnet-fd:N name are looked at now: one that was not inherited
    // open must not become the line when the door opens a file under its
    // number later, so create the driver before anything else is opened.
    explicit HostFossilDriver(std::vector<std::string> settings);
    ~HostFossilDriver() override;

    void Call(FossilRegisters& registers) override;
    std::string ReadFarText(std::uint32_t farPointer) override;
    std::unique_ptr<LineHandover> HandOverLine(int port) override;
    bool LineIsSocket(int port) override;
    std::string FailureReason(int port) override;
    void BeforeWait() override;
    void AddWaitDescriptors(std::vector<WaitDescriptor>& descriptors) override;
    // Every open line, for the wait of a child program: a lost call ends
    // any child, watchdog or not.
    void AddHangUpDescriptors(std::vector<int>& descriptors, bool& checkCarrier) override;
    bool WatchedCallLost() override;

    // The open line of a 0-based port, or nullptr.
    FossilLine* Line(int port) {
        return port >= 0 && port < FossilPortCount ? lines_[port].get() : nullptr;
    }

  private:
    void Initialise(FossilRegisters& registers, int port);
    std::string SettingText(int port) const;

    std::vector<std::string> settings_;
    std::array<std::unique_ptr<FossilLine>, FossilPortCount> lines_;
    // Why a named descriptor was not open at the start, by port; empty when it was.
    std::array<std::string, FossilPortCount> notInherited_;
    // Why a port's line could not be opened, the last time it failed.
    std::array<std::string, FossilPortCount> failures_;
};

// The driver with the KORAX_COMn settings of the environment, read now;
// a setting that is not one of the forms is refused.
std::unique_ptr<HostFossilDriver> MakeFossilDriver(SettingRefusals& refusals);

}  // namespace korax::platform
