// The FOSSIL port: initialisation with the preferred and the fallback form,
// the driver checks, the line parameters, and sending with stall reporting.
#include "serial/fossil_port.h"

#include <algorithm>
#include <array>
#include <span>

#include "platform/system/services.h"

namespace korax::serial {

namespace {

constexpr std::uint16_t FossilSignature = 0x1954;
// The size of the driver's information block. Function 1Bh must give this same number back in AX,
// or the block is not used.
constexpr std::uint16_t InfoSize = 19;
// Line status (the status word's high byte) bit 6: the transmit buffer is empty.
constexpr std::uint16_t TransmitEmptyBit = 0x4000;

struct BaudBits {
    std::uint16_t Baud;
    std::uint8_t Bits;
};

constexpr BaudBits BaudTable[] = {
    {300, 0x40}, {600, 0x60}, {1200, 0x80}, {2400, 0xA0}, {4800, 0xC0}, {9600, 0xE0}, {38400, 0x20},
};

// Joins two bytes, low byte first: 0x00 at the offset and 0x10 after it give 0x1000. The offset
// may be at most InfoSize - 2.
std::uint16_t Word(const std::array<std::uint8_t, InfoSize>& info, std::size_t offset) {
    return static_cast<std::uint16_t>(info[offset] | info[offset + 1] << 8);
}

}  // namespace

// Data bits go in bits 0-1, stop bits in bit 2, parity in bits 3-4 and the rate in bits 5-7. With
// no parity, one stop bit, data bits 3 and 9600 baud this is 0x03 | 0x04 | 0xE0 = 0xE7. A rate
// absent from the table leaves bits 5-7 zero, which is the FOSSIL code for 19200.
std::uint8_t LineParameterByte(std::uint8_t parity, std::uint8_t stopBits, std::uint8_t dataBits,
                               std::uint16_t baud) {
    std::uint8_t value = dataBits & 0x03;
    if (stopBits == 1) {
        value |= 0x04;
    }
    if (parity == 1) {
        value |= 0x08;
    } else if (parity == 2) {
        value |= 0x18;
    }
    for (const BaudBits& entry : BaudTable) {
        if (entry.Baud == baud) {
            value |= entry.Bits;
        }
    }
    return value;
}

void FossilPort::Call(platform::FossilRegisters& registers) const {
    registers.DX = Port;
    platform::Fossil().Call(registers);
}

// NoPort makes the other operations return early, so the values set here are what callers then
// see: no received byte (0x0100 clear in Status), an empty transmit buffer (0x4000 set) and the
// largest OutFree.
void FossilPort::EnterLocalMode() {
    Port = NoPort;
    InBufSize = InFree = OutBufSize = 0;
    OutFree = 65535;
    Status = 0x60B0;
    Ident.clear();
}

bool FossilPort::Init(std::uint8_t portNo, std::uint8_t parity, std::uint8_t stopBits,
                      std::uint8_t dataBits, std::int32_t baud) {
    Parity = parity;
    StopBits = stopBits;
    DataBits = dataBits;
    // The limit is applied before narrowing to 16 bits; 115200 would otherwise wrap to 49664.
    Baud = static_cast<std::uint16_t>(baud > 38400 || baud < 0 ? 38400 : baud);
    if (portNo == 0 || portNo > 16) {
        EnterLocalMode();
        return true;
    }
    Port = static_cast<std::uint8_t>(portNo - 1);

    platform::FossilRegisters init;
    init.AX = 0x1C00;
    Call(init);
    // The driver that answers 1Ch is closed with 1Dh, and one that answers only 04h with 05h.
    // Reinit depends on each closing number being its opening number plus one.
    if (init.AX == FossilSignature) {
        DeinitFunction = 0x1D;
    } else {
        init = {};
        init.AX = 0x0400;
        Call(init);
        if (init.AX != FossilSignature) {
            EnterLocalMode();
            return false;
        }
        DeinitFunction = 0x05;
    }
    MaxFunction = init.BL();
    SpecRevision = init.BH();
    // Function 1Bh is called next, so a driver whose highest function is lower is turned away.
    // From here on, each failure calls Deinit before EnterLocalMode, because Deinit does nothing
    // once Port is NoPort.
    if (SpecRevision < 5 || MaxFunction < 0x1B) {
        Deinit();
        EnterLocalMode();
        return false;
    }

    std::array<std::uint8_t, InfoSize> info{};
    platform::FossilRegisters query;
    query.AX = 0x1B00;
    query.CX = InfoSize;
    query.Buffer = info;
    Call(query);
    if (query.AX != InfoSize) {
        Deinit();
        EnterLocalMode();
        return false;
    }
    SpecRevision = info[2];
    DriverRevision = info[3];
    // A real-mode far pointer, offset in the low word and segment in the high one: offset 0x0010
    // and segment 0xC800 give 0xC8000010.
    const std::uint32_t identPointer =
        static_cast<std::uint32_t>(Word(info, 4)) | static_cast<std::uint32_t>(Word(info, 6)) << 16;
    Ident = platform::Fossil().ReadFarText(identPointer).substr(0, 255);
    InBufSize = Word(info, 8);
    InFree = Word(info, 10);
    OutBufSize = Word(info, 12);
    OutFree = Word(info, 14);

    platform::FossilRegisters parameters;
    // The parameter byte fills only AL, so AH stays 0 and selects function 00h. The answer is a
    // status word, with bit 15 set when the call was refused.
    parameters.AX = LineParameterByte(Parity, StopBits, DataBits, Baud);
    Call(parameters);
    if (parameters.AX & 0x8000) {
        Deinit();
        EnterLocalMode();
        return false;
    }
    Status = parameters.AX;
    return true;
}

// DTR is dropped while the driver is still open, and Port is cleared last, since SetDTR and Deinit
// both return at once without a port.
void FossilPort::Done(bool dropDtr, bool deinitialise) {
    if (Port != NoPort) {
        if (dropDtr) {
            SetDTR(false);
        }
        if (deinitialise) {
            Deinit();
        }
    }
    Port = NoPort;
}

bool FossilPort::Reinit() {
    if (Port == NoPort) {
        return true;
    }
    platform::FossilRegisters init;
    // Derives the opening call from the closing one: 0x1D gives 0x1C00, 0x05 gives 0x0400.
    init.AX = static_cast<std::uint16_t>((DeinitFunction - 1) << 8);
    Call(init);
    return init.AX == FossilSignature;
}

void FossilPort::Deinit() {
    if (Port == NoPort) {
        return;
    }
    platform::FossilRegisters registers;
    registers.AX = static_cast<std::uint16_t>(DeinitFunction << 8);
    Call(registers);
}

void FossilPort::RefreshStatus() {
    if (Port == NoPort) {
        return;
    }
    std::array<std::uint8_t, InfoSize> info{};
    platform::FossilRegisters query;
    query.AX = 0x1B00;
    query.CX = InfoSize;
    query.Buffer = info;
    Call(query);
    // On a short answer the earlier buffer figures and Status all stay as they were.
    if (query.AX != InfoSize) {
        return;
    }
    InBufSize = Word(info, 8);
    InFree = Word(info, 10);
    OutBufSize = Word(info, 12);
    OutFree = Word(info, 14);
    ReadStatusWord();
}

std::uint16_t FossilPort::ReadStatusWord() {
    platform::FossilRegisters status;
    status.AX = 0x0300;
    Call(status);
    if (!(status.AX & 0x8000)) {
        Status = status.AX;
    }
    return status.AX;
}

bool FossilPort::CharAvailable() {
    if (Port == NoPort) {
        return false;
    }
    RefreshStatus();
    // Bit 8 of the status word tells that a received byte is waiting.
    return (Status & 0x0100) != 0;
}

std::uint8_t FossilPort::PeekChar() {
    if (Port == NoPort) {
        return 0;
    }
    platform::FossilRegisters registers;
    registers.AX = 0x0C00;
    Call(registers);
    // 0xFFFF means that nothing waits. The 0 returned for it looks the same as a received zero
    // byte, so only CharAvailable tells them apart.
    return registers.AX == 0xFFFF ? 0 : registers.AL();
}

// Function 02h waits in the driver until a byte comes; ask CharAvailable first where waiting is
// not wanted.
std::uint8_t FossilPort::ReadChar() {
    if (Port == NoPort) {
        return 0;
    }
    platform::FossilRegisters registers;
    registers.AX = 0x0200;
    Call(registers);
    return registers.AL();
}

std::size_t FossilPort::WriteBlock(std::string_view text) const {
    // The driver only reads the block of function 19h, so the text is handed
    // over in place rather than copied for every write.
    const std::size_t count = std::min<std::size_t>(text.size(), 0xFFFF);
    platform::FossilRegisters registers;
    registers.AX = 0x1900;
    registers.CX = static_cast<std::uint16_t>(count);
    registers.Buffer = std::span<std::uint8_t>(
        reinterpret_cast<std::uint8_t*>(const_cast<char*>(text.data())), count);
    Call(registers);
    // Holding the count to what was offered keeps Send's remove_prefix within the text. CX has 16
    // bits, so of 70000 bytes at most 65535 go in one call.
    return std::min<std::size_t>(registers.AX, count);
}

// A first attempt that succeeds calls no stall operation. Three failures and then a success call
// OutputStalled once, OutputStillStalled twice and OutputResumed once. There is no limit on
// attempts: apart from success, only an exception thrown from inside the loop ends it.
template <typename Attempt>
void FossilPort::UntilDone(Attempt attempt) {
    if (attempt()) {
        return;
    }
    OutputStalled();
    while (!attempt()) {
        OutputStillStalled();
    }
    OutputResumed();
}

void FossilPort::Send(std::string_view text) {
    if (Port == NoPort) {
        return;
    }
    // The view is captured by reference, so each attempt goes on where the last one stopped. If
    // 500 of 1200 bytes are taken, the attempt counts as failed and the next offers the other 700.
    UntilDone([&] {
        text.remove_prefix(WriteBlock(text));
        return text.empty();
    });
}

bool FossilPort::FlushBlock() {
    platform::FossilRegisters flush;
    flush.AX = 0x0800;
    Call(flush);
    return (ReadStatusWord() & TransmitEmptyBit) != 0;
}

void FossilPort::FlushOutput() {
    if (Port == NoPort) {
        return;
    }
    UntilDone([&] { return FlushBlock(); });
}

// Makes a single attempt and ignores the count: what the driver does not take is lost, and no
// stall operation is called.
void FossilPort::SendNoWait(std::string_view text) {
    if (Port == NoPort) {
        return;
    }
    WriteBlock(text);
}

// Without a port RefreshStatus changes nothing, so the answer is the stored OutFree.
std::size_t FossilPort::OutputRoom() {
    RefreshStatus();
    return OutFree;
}

void FossilPort::SetWatchdog(bool on) {
    if (Port == NoPort) {
        return;
    }
    platform::FossilRegisters registers;
    registers.AX = static_cast<std::uint16_t>(0x1400 | (on ? 1 : 0));
    Call(registers);
}

void FossilPort::SetDTR(bool raise) {
    if (Port == NoPort) {
        return;
    }
    platform::FossilRegisters registers;
    registers.AX = static_cast<std::uint16_t>(0x0600 | (raise ? 1 : 0));
    Call(registers);
}

// Done leaves Ident filled, so it is Port that decides whether there is a driver to name.
std::string FossilPort::DriverId() const {
    return Port == NoPort ? std::string() : Ident;
}

}  // namespace korax::serial
