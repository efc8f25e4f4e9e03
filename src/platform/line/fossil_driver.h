// The FOSSIL serial driver, as the INT 14h calls the serial port makes.
//
// A call passes AH (the function), AL, BX, CX and DX (the 0-based port) and,
// for the block and information functions, a buffer standing for ES:DI. The
// reply comes back in the same registers. The backends behind this interface
// (serial devices, sockets, standard input and output, telnet) live in
// platform/ and are chosen per port by the KORAX_COMn settings.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace korax::platform {

class LineHandover;

struct FossilRegisters {
    std::uint16_t AX = 0;
    std::uint16_t BX = 0;
    std::uint16_t CX = 0;
    std::uint16_t DX = 0;
    std::span<std::uint8_t> Buffer;  // ES:DI

    std::uint8_t AH() const { return static_cast<std::uint8_t>(AX >> 8); }
    std::uint8_t AL() const { return static_cast<std::uint8_t>(AX & 0xFF); }
    std::uint8_t BH() const { return static_cast<std::uint8_t>(BX >> 8); }
    std::uint8_t BL() const { return static_cast<std::uint8_t>(BX & 0xFF); }
    void SetAH(std::uint8_t value) { AX = static_cast<std::uint16_t>((value << 8) | AL()); }
    void SetAL(std::uint8_t value) { AX = static_cast<std::uint16_t>((AX & 0xFF00) | value); }
};

class FossilDriver {
  public:
    virtual ~FossilDriver() = default;
    // One INT 14h call.
    virtual void Call(FossilRegisters& registers) = 0;
    // The zero-terminated text a far pointer of the driver's information
    // block (offset 4) points at: the driver's identification.
    virtual std::string ReadFarText(std::uint32_t farPointer) = 0;
    // Lends the line of a 0-based port to a child program for its standard
    // input and output (platform/line/line_handover.h); nullptr when the
    // port has no open line to lend.
    virtual std::unique_ptr<LineHandover> HandOverLine(int port);
    // True when the open line of a 0-based port writes to a socket, whatever
    // its backend: its speed is the network's, not a modem's.
    virtual bool LineIsSocket(int) { return false; }
    // Why the line of a 0-based port could not be opened the last time its
    // initialisation failed; empty when it did not fail or no reason is known.
    virtual std::string FailureReason(int) { return {}; }
};

}  // namespace korax::platform

namespace korax::platform {

// A driver that is not there: no initialisation answers, so every port
// stays closed and only local mode works.
class AbsentFossilDriver final : public FossilDriver {
  public:
    void Call(FossilRegisters& registers) override { registers.AX = 0; }
    std::string ReadFarText(std::uint32_t) override { return {}; }
};

}  // namespace korax::platform
