// One open line of the host's FOSSIL driver: the receive and transmit
// buffers that stand for a DOS driver's, with telnet between them on a
// telnet line. Where a DOS driver works from its interrupts, this one works
// at the driver calls: input is read at every call; output is gathered and
// written in large blocks, when the buffer is full, when the oldest byte
// has waited a moment, before every wait on the line (BeforeWait) and on
// the flush call (08h).
//
// A line whose caller has gone (end of file, reset, failed write, hang-up)
// stays open but shows no carrier, takes no more output and delivers what
// it had already received.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/line/line_device.h"
#include "platform/line/line_handover.h"
#include "platform/line/telnet_session.h"
#include "platform/system/poll_input_wait.h"

namespace korax::platform {

class FossilLine {
  public:
    static constexpr std::size_t ReceiveBufferSize = 4096;
    // The transmit buffer: a few KiB, where what waits in it is what a
    // caller's abort cannot take back (a serial port drains it at the line's
    // speed). A socket's kernel buffer holds far more than this anyway, so
    // there a larger one (60 KiB, within the 16-bit sizes the driver
    // reports) delays nothing a caller could stop and lets long output go
    // out in a few large writes.
    static constexpr std::size_t TransmitBufferSize = 4096;
    static constexpr std::size_t SocketTransmitBufferSize = 61440;
    static constexpr std::uint8_t DriverRevision = 1;

    FossilLine(std::unique_ptr<LineDevice> device, bool telnet);
    // Gives the transmit buffer a short moment to drain, then closes.
    ~FossilLine();
    FossilLine(const FossilLine&) = delete;
    FossilLine& operator=(const FossilLine&) = delete;

    // Reads what fits into the receive buffer; writes what waits to go only
    // when the transmit buffer is full.
    void Pump();
    // Before every wait: nothing the caller should see may wait with the
    // door, and the first call after the wait reads the device.
    void BeforeWait();
    // 08h: hands everything over, waiting briefly while the device takes
    // nothing; what is left shows in the status word (not empty).
    void FlushOutput();

    std::uint16_t Status();                                       // 03h, 00h
    bool SetParameters(std::uint8_t parameters);                  // 00h
    std::size_t WriteBlock(std::span<const std::uint8_t> bytes);  // 19h
    std::optional<std::uint8_t> Peek();                           // 0Ch
    std::uint8_t Receive();                                       // 02h: waits
    void SetDtr(bool raise) { device_->SetDtr(raise); }           // 06h
    void SetWatchdog(bool on) { watchdog_ = on; }                 // 14h
    bool Watchdog() const { return watchdog_; }
    void Resume();  // 1Ch or 04h again
    // The 19-byte driver information block (1Bh); the count filled.
    std::size_t FillInformation(std::span<std::uint8_t> into, std::uint32_t identPointer);

    std::string Ident() const;
    bool Gone() const { return gone_; }
    bool OnSocket() const { return device_->WritesToSocket(); }
    // Lends the line to a child program for its standard input and output
    // (line_handover.h), once the transmit buffer has gone out.
    std::unique_ptr<LineHandover> HandOver();
    void AddWaitDescriptors(std::vector<WaitDescriptor>& descriptors) const;
    // While a child runs: the descriptors whose hang-up
    // loses the call (never read), and whether the carrier is looked at.
    void AddHangUpDescriptors(std::vector<int>& descriptors, bool& checkCarrier) const;
    // The call is gone, or the device reports no carrier; nothing is read.
    bool CarrierLost() const;

  private:
    std::size_t ReceiveFree() const { return ReceiveBufferSize - receivedCount_; }
    std::size_t TransmitPending() const { return transmit_.size() - transmitHead_; }
    std::size_t TransmitRoom() const;
    bool ReadingAllowed() const;
    void ReadInput();
    // Writes what waits to go, as far as the device takes it now.
    void Flush();
    void TakeDecoded();
    void Store(const std::uint8_t* bytes, std::size_t count);
    std::size_t Accept(std::span<const std::uint8_t> bytes);
    // Puts what fits of the bytes into the transmit buffer; the count taken.
    std::size_t Gather(std::span<const std::uint8_t> bytes);
    void WaitWritable(int timeoutMilliseconds);
    void LoseCall();
    // Waits until the transmit buffer has gone out, the call is lost, a
    // signal asks the door to end, or the caller takes nothing for a long while.
    void Drain();

    friend class RawHandover;
    friend class TelnetRelay;

    std::unique_ptr<LineDevice> device_;
    std::unique_ptr<TelnetSession> telnet_;
    std::array<std::uint8_t, ReceiveBufferSize> received_{};
    std::size_t receivedHead_ = 0;
    std::size_t receivedCount_ = 0;
    std::string decoded_;       // telnet data that did not fit into the receive buffer yet
    std::size_t transmitSize_;  // the transmit buffer's size for this device
    std::string transmit_;
    std::size_t transmitHead_ = 0;
    std::int64_t gatheredSince_ = 0;  // when the oldest byte waiting to go came
    std::int64_t foundEmptyAt_ = -1;  // when the device last had no input; -1 since a wait
    std::uint8_t parameters_ = 0;
    bool gone_ = false;
    bool watchdog_ = false;
    // A child program has the line (line_handover.h): the door reads and
    // writes nothing of it meanwhile.
    bool lent_ = false;
};

}  // namespace korax::platform
