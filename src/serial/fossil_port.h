// The serial port over the FOSSIL driver, with a local mode without any port
// in which every operation does nothing and every query answers harmlessly.
//
// Ports are 1-based when opened (COM1 = 1) and stored 0-based, as the driver
// numbers them. Send waits while the driver's transmit buffer is full and
// calls the three stall operations that the door supplies. The driver
// gathers output and sends it in blocks, at the latest before every wait on
// the line; FlushOutput sends it at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korax::platform {
class FossilDriver;
struct FossilRegisters;
}  // namespace korax::platform

namespace korax::serial {

constexpr std::uint8_t NoPort = 255;

class FossilPort {
  public:
    FossilPort() = default;
    virtual ~FossilPort() = default;
    FossilPort(const FossilPort&) = delete;
    FossilPort& operator=(const FossilPort&) = delete;

    // PortNo 0 or above 16 gives local mode and succeeds.
    bool Init(std::uint8_t portNo, std::uint8_t parity, std::uint8_t stopBits,
              std::uint8_t dataBits, std::int32_t baud);
    void Done(bool dropDtr, bool deinitialise);
    bool Reinit();
    void Deinit();
    void RefreshStatus();
    bool CharAvailable();
    std::uint8_t PeekChar();
    std::uint8_t ReadChar();
    void Send(std::string_view text);
    void SendNoWait(std::string_view text);
    // How much Send hands to the driver now without waiting for the line
    // (in local mode, any amount up to OutFree's largest).
    std::size_t OutputRoom();
    // Hands everything the driver's transmit buffer gathered to the line and
    // waits, as Send does, until the buffer is empty: before work during
    // which the door sends nothing (a child program, a copy, a long search),
    // so that what was written is on the caller's screen meanwhile.
    void FlushOutput();
    void SetWatchdog(bool on);
    void SetDTR(bool raise);
    std::string DriverId() const;
    bool IsRemote() const { return Port < 16; }
    std::uint8_t PortNumber() const { return Port; }

    // Called by Send while the driver does not take all of a text, and by
    // FlushOutput while the transmit buffer does not empty.
    virtual void OutputStalled() = 0;
    virtual void OutputStillStalled() = 0;
    virtual void OutputResumed() = 0;

    // Fields, in the driver's terms.
    std::uint8_t Port = NoPort;
    std::uint8_t Parity = 0;
    std::uint8_t StopBits = 0;
    std::uint8_t DataBits = 3;
    std::uint16_t Baud = 0;
    std::uint16_t Status = 0x60B0;
    std::string Ident;
    std::uint16_t InBufSize = 0;
    std::uint16_t InFree = 0;
    std::uint16_t OutBufSize = 0;
    std::uint16_t OutFree = 65535;
    std::uint16_t MaxFunction = 0;
    std::uint16_t DeinitFunction = 0;
    std::uint8_t SpecRevision = 0;
    std::uint8_t DriverRevision = 0;

  protected:
    void EnterLocalMode();
    void Call(platform::FossilRegisters& registers) const;
    // Function 19h with as much of the text as the driver takes; the count taken.
    std::size_t WriteBlock(std::string_view text) const;
    // Function 08h, then the status word: true when nothing waits to go.
    bool FlushBlock();
    // Function 03h: the status word, kept in Status unless the driver
    // refused the call (bit 15).
    std::uint16_t ReadStatusWord();
    // Repeats an attempt until it reports the output done, calling the
    // three stall operations around the attempts that fail.
    template <typename Attempt>
    void UntilDone(Attempt attempt);
};

// The parameter byte of function 00h for the stored line settings.
std::uint8_t LineParameterByte(std::uint8_t parity, std::uint8_t stopBits, std::uint8_t dataBits,
                               std::uint16_t baud);

}  // namespace korax::serial
