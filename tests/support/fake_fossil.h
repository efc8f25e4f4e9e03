// A FOSSIL driver for tests: it records every call and answers from a
// script (which initialisation forms it knows, its revision and highest
// function, how many bytes each write-block call takes) and delivers the
// caller's bytes as they arrive on the fake clock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line/fossil_driver.h"
#include "support/fakes.h"

namespace korax::testing {

struct FossilCall {
    std::uint8_t Function = 0;
    std::uint8_t AL = 0;
    std::uint16_t CX = 0;
    std::uint16_t DX = 0;
    std::string Block;  // what a write-block call was handed
};

class RecordingFossilDriver final : public platform::FossilDriver {
public:
    // Without a clock every byte has arrived at once and nothing waits.
    explicit RecordingFossilDriver(FakeClock* clock = nullptr) : clock_(clock) {}

    void Call(platform::FossilRegisters& registers) override;
    std::string ReadFarText(std::uint32_t farPointer) override;

    // The caller sends these bytes; they arrive `afterMilliseconds` from now.
    void Arrive(std::string_view bytes, std::int64_t afterMilliseconds = 0);
    bool Drained() const { return line_.empty(); }
    // Milliseconds until the next byte arrives; -1 when none is scripted.
    std::int64_t NextArrival() const;

    // Function numbers of the calls so far, in order, and how often one came.
    std::vector<std::uint8_t> Functions() const;
    int Count(std::uint8_t function) const;

    // The script.
    bool Answers1C = true;
    bool Answers04 = true;
    std::uint8_t HighestFunction = 0x1B;
    std::uint8_t Revision = 5;
    std::uint8_t InformationRevision = 5;
    std::uint8_t DriverRevision = 3;
    std::uint16_t InformationCount = 19;
    bool RefuseParameters = false;
    bool StatusFails = false;
    bool Carrier = true;
    std::string Ident = "Recording FOSSIL driver";
    std::uint16_t ReceiveSize = 1024;
    std::uint16_t TransmitSize = 2048;
    // Bytes each write-block call takes, in order; when empty, all of them.
    std::deque<std::size_t> Takes;
    // A write-block call that takes nothing lets this much time pass, as the
    // host driver's bounded wait for the line does.
    std::int64_t RefusedWriteMilliseconds = 100;
    // Flush calls (08h) after which the transmit buffer still holds output;
    // the status word shows it not empty until the next flush.
    int FlushesLeavingOutput = 0;
    // Called with what each write-block call took (to answer the cursor question).
    std::function<void(std::string_view)> OnSent;

    std::vector<FossilCall> Calls;
    std::string Sent;  // everything the driver took, in order

private:
    struct Arrival {
        std::int64_t At = 0;
        char Byte = 0;
    };
    std::int64_t Now() const { return clock_ != nullptr ? clock_->MonotonicMilliseconds() : 0; }
    bool Waiting() const { return !line_.empty() && line_.front().At <= Now(); }

    FakeClock* clock_;
    std::deque<Arrival> line_;
    bool outputLeft_ = false;
};

// A waiter that wakes when the scripted line brings its next byte, as the
// real one wakes when input arrives, or when the wait is over.
class LineWaiter final : public platform::InputWait {
public:
    LineWaiter(FakeClock& clock, const RecordingFossilDriver& line) : clock_(clock), line_(line) {}
    void WaitForInput(std::int64_t timeoutMilliseconds) override;
    int Waits() const { return waits_; }
    int IdleLimit = 100000;

private:
    FakeClock& clock_;
    const RecordingFossilDriver& line_;
    int waits_ = 0;
};

}  // namespace korax::testing
