// The clock: the current local date and time.
#pragma once

#include <chrono>
#include <cstdint>

namespace korax::platform {

struct ClockReading {
    std::uint16_t Year = 1980;
    std::uint16_t Month = 1;
    std::uint16_t Day = 1;
    std::uint16_t Hour = 0;
    std::uint16_t Minute = 0;
    std::uint16_t Second = 0;
    std::uint16_t DayOfWeek = 0;  // 0 Sunday
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual ClockReading Now() = 0;
    // Monotonic milliseconds, for short waits (the escape-key decision, the
    // cursor-position answer) that must not follow changes of the wall clock.
    virtual std::int64_t MonotonicMilliseconds() = 0;
};

// The host's clock, in local time.
class SystemClock final : public Clock {
public:
    ClockReading Now() override;
    std::int64_t MonotonicMilliseconds() override;
};

}  // namespace korax::platform
