// The clock: the current local date and time.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/system/setting_refusals.h"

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
    // Set the local date (the time of day kept) or the local time of day
    // (the date kept); false when the clock was not changed.
    virtual bool SetDate(std::uint16_t year, std::uint16_t month, std::uint16_t day) = 0;
    virtual bool SetTime(std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                         std::uint16_t hundredths) = 0;
};

// The host's clock, in local time. Setting it changes the clock of the
// whole host, every node and every other program on it, so it is done only
// where the sysop allows it (and the host gives the right to).
class SystemClock final : public Clock {
public:
    explicit SystemClock(bool settingAllowed = false) : settingAllowed_(settingAllowed) {}
    ClockReading Now() override;
    std::int64_t MonotonicMilliseconds() override;
    bool SetDate(std::uint16_t year, std::uint16_t month, std::uint16_t day) override;
    bool SetTime(std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                 std::uint16_t hundredths) override;

private:
    bool settingAllowed_;
    // The last reading and the second it was made for.
    ClockReading reading_{};
    std::int64_t readingTime_ = 0;
    bool readingValid_ = false;
};

// KORAX_SET_CLOCK: "yes" allows DATE and TIME to set the host's clock;
// unset or "no" refuses it (either word in any case). Any other value is
// refused as a setting.
bool ClockSettingFromEnvironment(SettingRefusals& refusals);

}  // namespace korax::platform
