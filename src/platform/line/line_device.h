// The devices a line stands on: where the caller's bytes come from and go
// to, and what is known of the modem lines. One per backend of the
// KORAX_COMn settings (serial device, standard input and output, inherited
// descriptor, outgoing or listening TCP); telnet is a layer above them.
//
// Every read and write is non-blocking; a device that reports Closed has
// lost its caller (end of file, a reset, a failed write, a hang-up).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/line/line_settings.h"
#include "platform/system/unique_fd.h"

namespace korax::platform {

enum class IoStatus { Done, WouldBlock, Closed };

struct IoResult {
    IoStatus Status = IoStatus::Done;
    std::size_t Count = 0;
};

// Modem-status bits as the FOSSIL status word's low byte has them.
namespace ModemLine {
constexpr std::uint8_t AlwaysSet = 0x08;
constexpr std::uint8_t ClearToSend = 0x10;
constexpr std::uint8_t DataSetReady = 0x20;
constexpr std::uint8_t CarrierDetect = 0x80;
}  // namespace ModemLine

class LineDevice {
  public:
    virtual ~LineDevice() = default;
    // Names the backend in the driver's identification text.
    virtual std::string Kind() const = 0;
    virtual int InputDescriptor() const = 0;
    virtual int OutputDescriptor() const = 0;
    virtual IoResult Read(std::span<std::uint8_t> into) = 0;
    virtual IoResult Write(std::span<const std::uint8_t> bytes) = 0;
    // The FOSSIL parameter byte (data bits, parity, stop bits, speed); false
    // when the device refuses it.
    virtual bool SetLineParameters(std::uint8_t) { return true; }
    virtual void SetDtr(bool) {}
    // Carrier, DSR and CTS of a device with modem lines; nullopt for one
    // without them (then carrier means "still open").
    virtual std::optional<std::uint8_t> ModemStatus() { return std::nullopt; }
    // Whether the caller's bytes go into a socket, whose kernel buffer holds
    // far more than the driver's transmit buffer.
    virtual bool WritesToSocket() const { return false; }
    // The line is initialised again after a child program ran: put back the
    // device's mode the child may have changed.
    virtual void Resume() {}
    // The descriptors become a child program's standard input and output:
    // they are put in blocking mode, which a child expects, until TakeBack.
    virtual void Lend() {}
    virtual void TakeBack() {}
};

// A device on one or two descriptors (input and output). Sockets are read and
// written with MSG_DONTWAIT; any other descriptor is made non-blocking for as
// long as the device lives and then given its flags back, since an inherited
// descriptor's flags are shared with the board.
class DescriptorDevice : public LineDevice {
  public:
    DescriptorDevice(int input, int output, std::string kind, UniqueFd owned = {});
    ~DescriptorDevice() override;

    std::string Kind() const override { return kind_; }
    int InputDescriptor() const override { return input_.Descriptor; }
    int OutputDescriptor() const override { return output_.Descriptor; }
    IoResult Read(std::span<std::uint8_t> into) override;
    IoResult Write(std::span<const std::uint8_t> bytes) override;
    bool WritesToSocket() const override { return output_.Socket; }
    void Lend() override;
    void TakeBack() override;

  private:
    struct End {
        int Descriptor = -1;
        bool Socket = false;
        int SavedFlags = -1;  // the flags to give back, -1 when unchanged
        bool Lent = false;    // made blocking for a child, to be made non-blocking again
    };
    static End Prepare(int descriptor, const End* same);
    static void GiveBack(End& end);
    static void MakeBlocking(End& end);
    static void MakeNonBlocking(End& end);

    UniqueFd owned_;
    End input_;
    End output_;
    std::string kind_;
};

// Opens the device a setting names. On failure: nullptr, and the reason
// (the device, descriptor or address and the system's error text).
std::unique_ptr<LineDevice> OpenLineDevice(const LineSetting& setting, std::string& error);

std::unique_ptr<LineDevice> OpenSerialLine(const std::string& device, std::string& error);
// A serial device the board opened and handed on a descriptor (a terminal
// on fd:N): the serial line's raw mode and parameters, its own settings
// given back at the end.
std::unique_ptr<LineDevice> OpenSerialDescriptor(int descriptor, std::string& error);
std::unique_ptr<LineDevice> OpenStdioLine(std::string& error);
std::unique_ptr<LineDevice> OpenDescriptorLine(int descriptor, bool telnet, std::string& error);
std::unique_ptr<LineDevice> OpenConnectLine(const std::string& host, const std::string& port,
                                            std::string& error);
std::unique_ptr<LineDevice> OpenListenLine(const std::string& host, const std::string& port,
                                           std::string& error);

}  // namespace korax::platform
