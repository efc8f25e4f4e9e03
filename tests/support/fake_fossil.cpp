/*
 * Plays a serial line driver in memory. Arrive queues bytes with a due time, Call answers register
 * requests from that queue and the scripted fields, and LineWaiter moves the clock on to the next
 * due byte. The driver and the waiter need the same FakeClock, or the time one reports has no
 * bearing on the time the other advances. Nothing here sleeps: waits, refused writes and early
 * receives advance the clock instead.
 */
#include "support/fake_fossil.h"

#include <algorithm>
#include <stdexcept>

namespace korax::testing {

namespace {

constexpr std::uint32_t IdentPointer = 0x1234ABCD;

// Stores the low 16 bits with the low byte first, so 0x1234 becomes 0x34, 0x12. A word that would
// not fit whole is skipped.
void PutWord(std::span<std::uint8_t> block, std::size_t offset, std::uint32_t value) {
    if (offset + 1 < block.size()) {
        block[offset] = static_cast<std::uint8_t>(value & 0xFF);
        block[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    }
}

}  // namespace

void RecordingFossilDriver::Arrive(std::string_view bytes, std::int64_t afterMilliseconds) {
    // The line keeps the order of arrival: bytes due earlier go before bytes
    // already scripted for later.
    const std::int64_t at = Now() + afterMilliseconds;
    // Looks for the first byte due strictly later, so bytes due at the same moment stay in the
    // order they were scripted.
    auto position =
        std::find_if(line_.begin(), line_.end(), [at](const Arrival& a) { return a.At > at; });
    for (const char byte : bytes) {
        // Inserting invalidates deque iterators, so the position is taken anew from the result,
        // one past the new byte, which also keeps the text in order.
        position = std::next(line_.insert(position, Arrival{at, byte}));
    }
}

// A byte already overdue gives 0 rather than a negative number, which leaves -1 to mean an empty
// queue.
std::int64_t RecordingFossilDriver::NextArrival() const {
    return line_.empty() ? -1 : std::max<std::int64_t>(0, line_.front().At - Now());
}

void LineWaiter::WaitForInput(std::int64_t timeoutMilliseconds) {
    if (++waits_ > IdleLimit) {
        throw std::runtime_error("the door waited for input that never came");
    }
    const std::int64_t next = line_.NextArrival();
    // Stops at whichever comes first: with a timeout of 50, a byte due in 30 ms advances the clock
    // by 30, one due in 80 by 50.
    clock_.Advance(next >= 0 ? std::min(next, timeoutMilliseconds) : timeoutMilliseconds);
}

std::vector<std::uint8_t> RecordingFossilDriver::Functions() const {
    std::vector<std::uint8_t> functions;
    for (const FossilCall& call : Calls) {
        functions.push_back(call.Function);
    }
    return functions;
}

int RecordingFossilDriver::Count(std::uint8_t function) const {
    return static_cast<int>(std::count_if(Calls.begin(), Calls.end(), [&](const FossilCall& call) {
        return call.Function == function;
    }));
}

// Only the pointer that function 1Bh puts in its block leads to text; any other gives an empty
// string.
std::string RecordingFossilDriver::ReadFarText(std::uint32_t farPointer) {
    return farPointer == IdentPointer ? Ident : std::string();
}

void RecordingFossilDriver::Call(platform::FossilRegisters& registers) {
    // Taken before the switch because the cases overwrite AX, and the record must show the
    // request, not the answer.
    FossilCall call{registers.AH(), registers.AL(), registers.CX, registers.DX, {}};
    switch (registers.AH()) {
        case 0x1C:
        case 0x04:
            if (registers.AH() == 0x1C ? Answers1C : Answers04) {
                registers.AX = 0x1954;
                registers.BX = static_cast<std::uint16_t>(Revision << 8 | HighestFunction);
            } else {
                registers.AX = 0;
            }
            break;
        case 0x1B: {
            std::span<std::uint8_t> block = registers.Buffer;
            PutWord(block, 0, 19);
            block[2] = InformationRevision;
            block[3] = DriverRevision;
            PutWord(block, 4, IdentPointer & 0xFFFF);
            PutWord(block, 6, IdentPointer >> 16);
            PutWord(block, 8, ReceiveSize);
            PutWord(block, 10, ReceiveSize - static_cast<std::uint16_t>(line_.size()));
            PutWord(block, 12, TransmitSize);
            PutWord(block, 14, TransmitSize);
            registers.AX = InformationCount;
            break;
        }
        case 0x00:
        case 0x03: {
            // With a byte due, carrier up and no output left, the high byte is 0x61 and the low
            // byte 0xB8, so AX is 0x61B8.
            const std::uint16_t line =
                static_cast<std::uint16_t>((Waiting() ? 0x01 : 0) | (outputLeft_ ? 0x20 : 0x60));
            const std::uint16_t modem = static_cast<std::uint16_t>(0x38 | (Carrier ? 0x80 : 0));
            registers.AX = static_cast<std::uint16_t>(line << 8 | modem);
            if ((call.Function == 0x00 && RefuseParameters) ||
                (call.Function == 0x03 && StatusFails)) {
                registers.AX |= 0x8000;
            }
            break;
        }
        case 0x19: {
            const std::size_t offered =
                std::min<std::size_t>(registers.CX, registers.Buffer.size());
            call.Block.assign(registers.Buffer.begin(), registers.Buffer.begin() + offered);
            std::size_t taken = offered;
            // Each call uses up one entry, capped at what was offered: an entry of 10 for 4 bytes
            // takes 4, and the other 6 are not carried over.
            if (!Takes.empty()) {
                taken = std::min(Takes.front(), offered);
                Takes.pop_front();
            }
            Sent += call.Block.substr(0, taken);
            if (taken == 0 && offered > 0 && clock_ != nullptr) {
                clock_->Advance(RefusedWriteMilliseconds);
            }
            registers.AX = static_cast<std::uint16_t>(taken);
            // Recorded before OnSent runs, so the callback already finds this call in Calls; the
            // early return keeps it from being recorded twice.
            Calls.push_back(call);
            if (OnSent && taken > 0) {
                OnSent(call.Block.substr(0, taken));
            }
            return;
        }
        case 0x08:
            // With a count of 1, the first flush leaves output behind and the second clears it.
            outputLeft_ = FlushesLeavingOutput > 0;
            if (outputLeft_) {
                --FlushesLeavingOutput;
            }
            break;
        case 0x0C:
            // Peeks without removing the byte. The cast keeps a byte such as 0xE9 from being
            // sign-extended to 0xFFE9 where char is signed.
            registers.AX = Waiting() ? static_cast<std::uint8_t>(line_.front().Byte) : 0xFFFF;
            break;
        case 0x02:
            // Receiving waits for the next byte: the clock moves to its arrival.
            if (line_.empty()) {
                registers.AX = 0;
                break;
            }
            if (clock_ != nullptr && line_.front().At > Now()) {
                clock_->Advance(line_.front().At - Now());
            }
            registers.AX = static_cast<std::uint8_t>(line_.front().Byte);
            line_.pop_front();
            break;
        default:
            break;
    }
    Calls.push_back(call);
}

}  // namespace korax::testing
