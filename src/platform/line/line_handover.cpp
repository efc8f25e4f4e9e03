// The two ways a line is lent to a child program: a raw line's own
// descriptors, watched for a hang-up only, and a telnet line's relay through
// a socket pair.
#include "platform/line/line_handover.h"

#include <errno.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/line/fossil_line.h"
#include "platform/system/unique_fd.h"

namespace korax::platform {

namespace {

// True when the poll reported a hang-up on one of the line's own
// descriptors (not on a relay's socket pair, whose end closing is the child's).
bool HungUp(std::span<const pollfd> polled, std::span<const int> line) {
    return std::any_of(polled.begin(), polled.end(), [line](const pollfd& entry) {
        return (entry.revents & HangUpEvents) != 0 &&
               std::find(line.begin(), line.end(), entry.fd) != line.end();
    });
}

// What the poll reported for a descriptor.
short Reported(std::span<const pollfd> polled, int descriptor) {
    short events = 0;
    for (const pollfd& entry : polled) {
        if (entry.fd == descriptor) {
            events = static_cast<short>(events | entry.revents);
        }
    }
    return events;
}

// A readable descriptor, or one whose reading tells that its other end is gone.
constexpr short ReadableEvents = POLLIN | POLLHUP | POLLERR | POLLRDHUP;

// How much a child may have written that the door has not yet relayed.
// Protocol programs write a block of a KiB or so at a time, and each write
// to a socket pair costs room for its own buffer: with the default room a
// sender is held back as soon as the door is off the processor a moment.
// The kernel caps the size at what it allows an unprivileged program.
constexpr int ChildSendBufferBytes = 1 << 20;

// A child writing fast (a transfer protocol streaming its blocks) would
// wake the door for each of its writes, and each wake-up costs the child
// more than its write. While it writes at least PacedBytesPerMillisecond,
// the door does not wait on the child's socket: it takes what gathered
// there every PaceMilliseconds, and whenever the caller's bytes or room on
// the line wake it. What the caller sends reaches the child at once as
// ever; a child writing slower has each write relayed as it comes.
constexpr int PaceMilliseconds = 1;
constexpr std::int64_t PacedBytesPerMillisecond = 16384;

std::int64_t NowMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

}  // namespace

// A raw line: the child reads and writes the line's own descriptors; the
// door only watches them for the call ending.
class RawHandover final : public LineHandover {
  public:
    explicit RawHandover(FossilLine& line)
        : line_(line), carrier_(line.device_->ModemStatus().has_value()) {
        line_.device_->Lend();
        line_.lent_ = true;
    }
    ~RawHandover() override { GiveBack(); }

    int ChildInput() const override { return line_.device_->InputDescriptor(); }
    int ChildOutput() const override { return line_.device_->OutputDescriptor(); }

    void AddPollDescriptors(std::vector<pollfd>& into) const override {
        into.push_back(pollfd{ChildInput(), POLLRDHUP, 0});
        if (ChildOutput() != ChildInput()) {
            into.push_back(pollfd{ChildOutput(), POLLRDHUP, 0});
        }
    }

    int StepTimeoutMilliseconds() const override {
        return carrier_ ? CarrierCheckMilliseconds : -1;
    }

    bool Step(std::span<const pollfd> polled) override {
        if (line_.gone_) {
            return false;
        }
        const std::array<int, 2> descriptors = {ChildInput(), ChildOutput()};
        const std::optional<std::uint8_t> modem =
            carrier_ ? line_.device_->ModemStatus() : std::nullopt;
        if (HungUp(polled, descriptors) || (modem && !(*modem & ModemLine::CarrierDetect))) {
            line_.LoseCall();
            return false;
        }
        return true;
    }

    void Finish() override { GiveBack(); }

  private:
    void GiveBack() {
        if (line_.lent_) {
            line_.device_->TakeBack();
            line_.lent_ = false;
        }
    }

    FossilLine& line_;
    bool carrier_;  // the device has modem lines
};

// A telnet line: the child has one end of a socket pair, the door the other,
// and the door moves the data between that end and the line, through the
// line's telnet session, as either side is ready.
class TelnetRelay final : public LineHandover {
  public:
    explicit TelnetRelay(FossilLine& line) : line_(line) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            door_.Reset(ends[0]);
            child_.Reset(ends[1]);
            setsockopt(child_.Get(), SOL_SOCKET, SO_SNDBUF, &ChildSendBufferBytes,
                       sizeof ChildSendBufferBytes);
        }
        line_.telnet_->SetRelaying(true);
        line_.lent_ = true;
    }
    ~TelnetRelay() override { GiveBack(); }

    // Without a socket pair the child gets -1, which its starter reports.
    int ChildInput() const override { return child_.Get(); }
    int ChildOutput() const override { return child_.Get(); }
    void ChildStarted() override { child_.Reset(); }

    void AddPollDescriptors(std::vector<pollfd>& into) const override {
        const int in = line_.device_->InputDescriptor();
        const int out = line_.device_->OutputDescriptor();
        const bool lineOutput = line_.TransmitPending() > 0;
        into.push_back(pollfd{in,
                              static_cast<short>(POLLRDHUP | (ReadLine() ? POLLIN : 0) |
                                                 (lineOutput && in == out ? POLLOUT : 0)),
                              0});
        if (out != in) {
            into.push_back(
                pollfd{out, static_cast<short>(POLLRDHUP | (lineOutput ? POLLOUT : 0)), 0});
        }
        if (door_.Valid()) {
            into.push_back(pollfd{door_.Get(),
                                  static_cast<short>((ReadChild() && !paced_ ? POLLIN : 0) |
                                                     (!toChild_.empty() ? POLLOUT : 0)),
                                  0});
        }
    }

    int StepTimeoutMilliseconds() const override { return paced_ ? PaceMilliseconds : -1; }

    bool Step(std::span<const pollfd> polled) override {
        if (line_.gone_) {
            return false;
        }
        // Only what the poll found ready is read: a read that finds nothing
        // would cost a system call for each block the child writes.
        if (Reported(polled, line_.device_->InputDescriptor()) & ReadableEvents) {
            FromCaller();
        }
        ToChild();
        if (door_.Valid() && (paced_ || (Reported(polled, door_.Get()) & ReadableEvents))) {
            // Paced, all that gathered goes, as far as the line takes it.
            std::size_t moved = 0;
            while (const std::size_t count = FromChild()) {
                moved += count;
                if (!paced_) {
                    break;
                }
            }
            Pace(moved);
        }
        line_.Flush();
        if (line_.gone_) {
            return false;
        }
        const std::array<int, 2> descriptors = {line_.device_->InputDescriptor(),
                                                line_.device_->OutputDescriptor()};
        if (HungUp(polled, descriptors)) {
            line_.LoseCall();
            return false;
        }
        return true;
    }

    // The child has ended, so everything it wrote is in the socket pair.
    // A full transmit buffer is drained before the next read, so what the
    // child wrote last reaches a caller who reads slowly too.
    void Finish() override {
        while (!line_.gone_ && door_.Valid()) {
            if (line_.TransmitRoom() == 0) {
                line_.Drain();
                if (line_.TransmitRoom() == 0) {
                    break;  // the caller took nothing for a long while, or the door is to end
                }
            }
            if (!FromChild()) {
                break;
            }
        }
        line_.Drain();
        GiveBack();
    }

  private:
    void GiveBack() {
        if (line_.lent_) {
            line_.telnet_->SetRelaying(false);
            line_.lent_ = false;
            door_.Reset();
        }
    }

    // The caller's bytes are read only when the last of them reached the
    // child, so a child that does not read holds the caller back.
    bool ReadLine() const {
        return toChild_.empty() && line_.TransmitPending() < line_.transmitSize_;
    }
    bool ReadChild() const { return door_.Valid() && line_.TransmitRoom() > 0; }

    void FromCaller() {
        if (!ReadLine()) {
            return;
        }
        std::array<std::uint8_t, FossilLine::ReceiveBufferSize> raw;
        const IoResult result = line_.device_->Read(raw);
        if (result.Status == IoStatus::Closed) {
            line_.LoseCall();
            return;
        }
        if (result.Count > 0) {
            line_.telnet_->Receive(std::span(raw).first(result.Count), toChild_, line_.transmit_);
        }
    }

    void ToChild() {
        if (toChild_.empty() || !door_.Valid()) {
            toChild_.clear();  // nobody is left to read them
            return;
        }
        const ssize_t sent =
            send(door_.Get(), toChild_.data(), toChild_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            toChild_.erase(0, static_cast<std::size_t>(sent));
        } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            door_.Reset();  // the child's end is closed: the child has gone
        }
    }

    // Whether the child writes fast enough to be paced, judged on the bytes
    // moved over spans of at least PaceMilliseconds.
    void Pace(std::size_t moved) {
        const std::int64_t now = NowMicroseconds();
        spanBytes_ += static_cast<std::int64_t>(moved);
        const std::int64_t elapsed = now - spanStart_;
        if (elapsed >= PaceMilliseconds * 1000) {
            paced_ = spanBytes_ * 1000 >= PacedBytesPerMillisecond * elapsed;
            spanStart_ = now;
            spanBytes_ = 0;
        }
    }

    // One read of the child's output, as much as the transmit buffer has
    // room for, put into it with 0xFF doubled and handed to the line; 0
    // when nothing more came.
    std::size_t FromChild() {
        if (!ReadChild()) {
            return 0;
        }
        std::array<std::uint8_t, FossilLine::SocketTransmitBufferSize> bytes;
        const std::size_t room = std::min(line_.TransmitRoom(), bytes.size());
        const ssize_t count = recv(door_.Get(), bytes.data(), room, MSG_DONTWAIT);
        if (count == 0 ||
            (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            door_.Reset();
            return 0;
        }
        if (count < 0) {
            return 0;
        }
        // Every byte goes in: the buffer may run over its size by the
        // doubled 0xFFs, and takes nothing more until it has gone out.
        const std::span<const std::uint8_t> read =
            std::span(bytes).first(static_cast<std::size_t>(count));
        TelnetSession::Encode(read, 2 * read.size(), line_.transmit_);
        line_.Flush();
        return read.size();
    }

    FossilLine& line_;
    UniqueFd door_;
    UniqueFd child_;
    std::string toChild_;  // the caller's data, decoded, not yet taken by the child
    bool paced_ = false;   // see PacedBytesPerMillisecond
    std::int64_t spanStart_ = 0;
    std::int64_t spanBytes_ = 0;
};

std::unique_ptr<LineHandover> FossilLine::HandOver() {
    Drain();
    if (telnet_) {
        return std::make_unique<TelnetRelay>(*this);
    }
    return std::make_unique<RawHandover>(*this);
}

}  // namespace korax::platform
