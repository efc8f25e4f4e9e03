#include "platform/line/fossil_line.h"

#include <errno.h>
#include <poll.h>
#include <time.h>

#include <algorithm>

#include "platform/system/end_signals.h"

namespace korax::platform {

namespace {

// A full transmit buffer is waited on this long before the write-block call
// answers that it took nothing; the door's send loop then tries again.
constexpr int FullBufferWaitMilliseconds = 100;
// Gathered output goes to the device at the latest when the first of it has
// waited this long, even while the door keeps writing a little at a time.
constexpr std::int64_t GatherMilliseconds = 50;
// A line that had no input is read again after this long at the earliest
// (on the coarse clock: once it has ticked on), unless the door waited meanwhile.
constexpr std::int64_t EmptyLineMilliseconds = 1;
// At close, what is still waiting to go gets this long to drain.
constexpr int CloseDrainMilliseconds = 200;
// Before a child gets the line, what is waiting to go is given this long
// without the caller taking a byte before it is dropped.
constexpr int HandOverStallMilliseconds = 30000;
// Telnet data a read may bring beyond the receive buffer's room (only a
// caller sending compressed data against the negotiation could) is kept up
// to this size and dropped beyond it.
constexpr std::size_t DecodedLimit = 65536;

// Status word bits.
constexpr std::uint8_t DataWaiting = 0x01;
constexpr std::uint8_t TransmitRoomBit = 0x20;
constexpr std::uint8_t TransmitEmpty = 0x40;
constexpr std::uint8_t AllModemLines =
    ModemLine::CarrierDetect | ModemLine::DataSetReady | ModemLine::ClearToSend;

void PutWord(std::span<std::uint8_t> block, std::size_t offset, std::uint32_t value) {
    block[offset] = static_cast<std::uint8_t>(value & 0xFF);
    block[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// The line's moments are looked at on every write and status call, several
// times a line of a listing, so they are read from the kernel's coarse
// monotonic clock: a few milliseconds' resolution for a fraction of the
// precise clock's cost, and every moment here is a few milliseconds or more.
std::int64_t NowMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

FossilLine::FossilLine(std::unique_ptr<LineDevice> device, bool telnet)
    : device_(std::move(device)),
      transmitSize_(device_->WritesToSocket() ? SocketTransmitBufferSize : TransmitBufferSize) {
    transmit_.reserve(2 * transmitSize_);
    if (telnet) {
        telnet_ = std::make_unique<TelnetSession>();
        telnet_->Start(transmit_);
        Flush();
    }
}

FossilLine::~FossilLine() {
    const std::int64_t deadline = NowMilliseconds() + CloseDrainMilliseconds;
    Flush();
    while (TransmitPending() > 0 && !gone_) {
        const std::int64_t left = deadline - NowMilliseconds();
        if (left <= 0) {
            break;
        }
        WaitWritable(static_cast<int>(left));
        Flush();
    }
}

std::string FossilLine::Ident() const {
    return "KORAX Linux line driver, revision " + std::to_string(DriverRevision) + ": " +
           device_->Kind();
}

std::size_t FossilLine::TransmitRoom() const {
    const std::size_t pending = TransmitPending();
    return pending >= transmitSize_ ? 0 : transmitSize_ - pending;
}

// Input waits in the kernel while the receive buffer is full, and also while
// output backs up: answers to negotiation go into the transmit buffer, and a
// caller who sends without reading must not make it grow.
bool FossilLine::ReadingAllowed() const {
    return !gone_ && decoded_.empty() && ReceiveFree() > 0 && TransmitPending() < transmitSize_;
}

void FossilLine::LoseCall() {
    gone_ = true;
    transmit_.clear();
    transmitHead_ = 0;
}

void FossilLine::Store(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        received_[(receivedHead_ + receivedCount_) % ReceiveBufferSize] = bytes[i];
        ++receivedCount_;
    }
}

void FossilLine::TakeDecoded() {
    const std::size_t count = std::min(decoded_.size(), ReceiveFree());
    Store(reinterpret_cast<const std::uint8_t*>(decoded_.data()), count);
    decoded_.erase(0, count);
}

// A listing asks for the status at every line; a device that had nothing
// a moment ago is not asked again until the moment has passed or the door
// has waited (a wait ends when input may have come), which spares a system
// call per line and delays a key by at most the moment.
void FossilLine::ReadInput() {
    // A buffer still half full has plenty to deliver: reading the few bytes
    // taken from it since would cost a system call (or a move of what
    // telnet decoded beyond it) per key.
    if (receivedCount_ > ReceiveBufferSize / 2) {
        return;
    }
    TakeDecoded();
    if (!ReadingAllowed()) {
        return;
    }
    if (foundEmptyAt_ >= 0 && NowMilliseconds() - foundEmptyAt_ < EmptyLineMilliseconds) {
        return;
    }
    foundEmptyAt_ = -1;
    std::array<std::uint8_t, ReceiveBufferSize> raw;
    const IoResult result = device_->Read(std::span(raw).first(ReceiveFree()));
    if (result.Status == IoStatus::Closed) {
        LoseCall();
        return;
    }
    if (result.Count == 0) {
        foundEmptyAt_ = NowMilliseconds();
        return;
    }
    if (!telnet_) {
        Store(raw.data(), result.Count);
        return;
    }
    telnet_->Receive(std::span(raw).first(result.Count), decoded_, transmit_);
    TakeDecoded();
    if (decoded_.size() > DecodedLimit) {
        decoded_.resize(DecodedLimit);
    }
}

void FossilLine::Flush() {
    while (TransmitPending() > 0 && !gone_) {
        const std::string_view pending = std::string_view(transmit_).substr(transmitHead_);
        const IoResult result = device_->Write(
            std::span(reinterpret_cast<const std::uint8_t*>(pending.data()), pending.size()));
        if (result.Status == IoStatus::Closed) {
            LoseCall();
            return;
        }
        if (result.Status == IoStatus::WouldBlock) {
            break;
        }
        transmitHead_ += result.Count;
    }
    if (transmitHead_ == transmit_.size()) {
        transmit_.clear();
        transmitHead_ = 0;
    } else if (transmitHead_ >= transmitSize_) {
        transmit_.erase(0, transmitHead_);
        transmitHead_ = 0;
    }
}

void FossilLine::Pump() {
    if (gone_ || lent_) {
        return;
    }
    ReadInput();
    // A full buffer (answers to the caller's negotiation may have filled
    // it) goes now, so that reading can go on.
    if (TransmitRoom() == 0) {
        Flush();
    }
}

void FossilLine::BeforeWait() {
    Flush();
    foundEmptyAt_ = -1;
}

void FossilLine::FlushOutput() {
    Flush();
    if (TransmitPending() > 0 && !gone_) {
        WaitWritable(FullBufferWaitMilliseconds);
        Flush();
    }
}

std::uint16_t FossilLine::Status() {
    Pump();
    std::uint8_t line = 0;
    if (receivedCount_ > 0) {
        line |= DataWaiting;
    }
    if (!gone_ && TransmitRoom() > 0) {
        line |= TransmitRoomBit;
    }
    if (TransmitPending() == 0) {
        line |= TransmitEmpty;
    }
    std::uint8_t modem = ModemLine::AlwaysSet;
    if (!gone_) {
        modem |= device_->ModemStatus().value_or(AllModemLines);
    }
    return static_cast<std::uint16_t>(line << 8 | modem);
}

bool FossilLine::SetParameters(std::uint8_t parameters) {
    if (!device_->SetLineParameters(parameters)) {
        return false;
    }
    parameters_ = parameters;
    return true;
}

std::size_t FossilLine::Gather(std::span<const std::uint8_t> bytes) {
    const std::size_t room = TransmitRoom();
    if (telnet_) {
        return TelnetSession::Encode(bytes, room, transmit_);
    }
    const std::size_t taken = std::min(room, bytes.size());
    transmit_.append(reinterpret_cast<const char*>(bytes.data()), taken);
    return taken;
}

// Output is gathered in the transmit buffer and handed to the device when
// the buffer is full, when it has waited a moment, and before every wait
// (BeforeWait), so that a listing costs one system call per buffer rather
// than one per line.
std::size_t FossilLine::Accept(std::span<const std::uint8_t> bytes) {
    if (TransmitPending() == 0) {
        gatheredSince_ = NowMilliseconds();
    } else if (NowMilliseconds() - gatheredSince_ >= GatherMilliseconds) {
        Flush();
        gatheredSince_ = NowMilliseconds();
    }
    std::size_t accepted = 0;
    if (TransmitPending() == 0 && !telnet_ && device_->WritesToSocket() &&
        bytes.size() >= transmitSize_) {
        // A text that fills the whole buffer goes to a socket straight away:
        // gathering it first would only copy it once more. (A serial port
        // keeps its small buffer, what waits in it being past an abort.)
        const IoResult result = device_->Write(bytes);
        if (result.Status == IoStatus::Closed) {
            LoseCall();
            return 0;
        }
        accepted = result.Count;
    }
    while (accepted < bytes.size() && !gone_) {
        const std::size_t taken = Gather(bytes.subspan(accepted));
        if (taken > 0) {
            accepted += taken;
            continue;
        }
        const std::size_t pending = TransmitPending();
        Flush();
        if (TransmitPending() == pending) {
            break;  // the device takes nothing now
        }
        gatheredSince_ = NowMilliseconds();
    }
    return accepted;
}

std::size_t FossilLine::WriteBlock(std::span<const std::uint8_t> bytes) {
    if (gone_) {
        return 0;
    }
    std::size_t accepted = Accept(bytes);
    if (accepted == 0 && !bytes.empty() && !gone_) {
        WaitWritable(FullBufferWaitMilliseconds);
        accepted = Accept(bytes);
    }
    return accepted;
}

void FossilLine::WaitWritable(int timeoutMilliseconds) {
    pollfd watched{device_->OutputDescriptor(), POLLOUT, 0};
    poll(&watched, 1, timeoutMilliseconds);  // a signal ends the wait early
}

void FossilLine::Drain() {
    std::int64_t lastProgress = NowMilliseconds();
    Flush();
    while (TransmitPending() > 0 && !gone_ && !EndSignalled()) {
        const std::size_t before = TransmitPending();
        WaitWritable(1000);
        Flush();
        const std::int64_t now = NowMilliseconds();
        if (TransmitPending() < before) {
            lastProgress = now;
        } else if (now - lastProgress >= HandOverStallMilliseconds) {
            transmit_.clear();
            transmitHead_ = 0;
        }
    }
}

std::optional<std::uint8_t> FossilLine::Peek() {
    Pump();
    if (receivedCount_ == 0) {
        return std::nullopt;
    }
    return received_[receivedHead_];
}

std::uint8_t FossilLine::Receive() {
    for (;;) {
        Pump();
        if (receivedCount_ > 0) {
            const std::uint8_t byte = received_[receivedHead_];
            receivedHead_ = (receivedHead_ + 1) % ReceiveBufferSize;
            --receivedCount_;
            return byte;
        }
        if (gone_ || EndSignalled()) {
            return 0;
        }
        BeforeWait();
        std::vector<WaitDescriptor> descriptors;
        AddWaitDescriptors(descriptors);
        std::vector<pollfd> watched;
        for (const WaitDescriptor& descriptor : descriptors) {
            watched.push_back(pollfd{descriptor.Descriptor,
                                     static_cast<short>((descriptor.Input ? POLLIN : 0) |
                                                        (descriptor.Output ? POLLOUT : 0)),
                                     0});
        }
        poll(watched.data(), watched.size(), 1000);
    }
}

void FossilLine::Resume() {
    device_->Resume();
    Pump();
}

std::size_t FossilLine::FillInformation(std::span<std::uint8_t> into, std::uint32_t identPointer) {
    std::array<std::uint8_t, 19> block{};
    PutWord(block, 0, block.size());
    block[2] = 5;  // the FOSSIL revision these calls follow
    block[3] = DriverRevision;
    PutWord(block, 4, identPointer & 0xFFFF);
    PutWord(block, 6, identPointer >> 16);
    PutWord(block, 8, ReceiveBufferSize);
    PutWord(block, 10, ReceiveFree());
    PutWord(block, 12, transmitSize_);
    PutWord(block, 14, TransmitRoom());
    block[16] = 80;
    block[17] = 25;
    block[18] = parameters_ & 0xE0;
    const std::size_t count = std::min(into.size(), block.size());
    std::copy_n(block.begin(), count, into.begin());
    return count;
}

void FossilLine::AddWaitDescriptors(std::vector<WaitDescriptor>& descriptors) const {
    if (gone_) {
        return;
    }
    const bool input = ReadingAllowed();
    const bool output = TransmitPending() > 0;
    const int in = device_->InputDescriptor();
    const int out = device_->OutputDescriptor();
    if (in == out) {
        if (input || output) {
            descriptors.push_back(WaitDescriptor{in, input, output});
        }
        return;
    }
    if (input) {
        descriptors.push_back(WaitDescriptor{in, true, false});
    }
    if (output) {
        descriptors.push_back(WaitDescriptor{out, false, true});
    }
}

void FossilLine::AddHangUpDescriptors(std::vector<int>& descriptors, bool& checkCarrier) const {
    if (gone_) {
        return;
    }
    descriptors.push_back(device_->InputDescriptor());
    if (device_->OutputDescriptor() != device_->InputDescriptor()) {
        descriptors.push_back(device_->OutputDescriptor());
    }
    checkCarrier = checkCarrier || device_->ModemStatus().has_value();
}

bool FossilLine::CarrierLost() const {
    if (gone_) {
        return true;
    }
    const std::optional<std::uint8_t> modem = device_->ModemStatus();
    return modem && (*modem & ModemLine::CarrierDetect) == 0;
}

}  // namespace korax::platform
