#include <time.h>

#include <chrono>

#include "platform/system/clock.h"

namespace korax::platform {

ClockReading SystemClock::Now() {
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return ClockReading{static_cast<std::uint16_t>(local.tm_year + 1900),
                        static_cast<std::uint16_t>(local.tm_mon + 1),
                        static_cast<std::uint16_t>(local.tm_mday),
                        static_cast<std::uint16_t>(local.tm_hour),
                        static_cast<std::uint16_t>(local.tm_min),
                        static_cast<std::uint16_t>(local.tm_sec),
                        static_cast<std::uint16_t>(local.tm_wday)};
}

std::int64_t SystemClock::MonotonicMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace korax::platform
