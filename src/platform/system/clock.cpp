#include "platform/system/clock.h"

#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <string_view>

namespace korax::platform {

// The door reads the clock at every write and on every pass of its key
// loop; turning the time into local time is done once a second.
ClockReading SystemClock::Now() {
    // The precise clock, not time(): that one may lag the second by a few
    // milliseconds, and the waiter's timer for the next minute wakes the
    // door on the precise clock's second.
    timespec precise{};
    clock_gettime(CLOCK_REALTIME, &precise);
    const time_t now = precise.tv_sec;
    if (readingValid_ && now == readingTime_) {
        return reading_;
    }
    struct tm local {};
    localtime_r(&now, &local);
    readingTime_ = now;
    readingValid_ = true;
    reading_ = ClockReading{static_cast<std::uint16_t>(local.tm_year + 1900),
                            static_cast<std::uint16_t>(local.tm_mon + 1),
                            static_cast<std::uint16_t>(local.tm_mday),
                            static_cast<std::uint16_t>(local.tm_hour),
                            static_cast<std::uint16_t>(local.tm_min),
                            static_cast<std::uint16_t>(local.tm_sec),
                            static_cast<std::uint16_t>(local.tm_wday)};
    return reading_;
}

std::int64_t SystemClock::MonotonicMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

// Sets the clock to the present local time as `change` alters it, keeping
// the rest of the reading.
template <typename Change>
bool SetLocalClock(Change change, long nanoseconds = -1) {
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        return false;
    }
    struct tm local {};
    if (localtime_r(&now.tv_sec, &local) == nullptr) {
        return false;
    }
    change(local);
    local.tm_isdst = -1;
    const time_t target = mktime(&local);
    if (target == static_cast<time_t>(-1)) {
        return false;
    }
    const timespec setting{target, nanoseconds >= 0 ? nanoseconds : now.tv_nsec};
    return clock_settime(CLOCK_REALTIME, &setting) == 0;
}

}  // namespace

bool SystemClock::SetDate(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
    return settingAllowed_ && SetLocalClock([&](struct tm& local) {
               local.tm_year = year - 1900;
               local.tm_mon = month - 1;
               local.tm_mday = day;
           });
}

bool SystemClock::SetTime(std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                          std::uint16_t hundredths) {
    return settingAllowed_ && SetLocalClock(
                                  [&](struct tm& local) {
                                      local.tm_hour = hour;
                                      local.tm_min = minute;
                                      local.tm_sec = second;
                                  },
                                  static_cast<long>(hundredths) * 10'000'000L);
}

bool ClockSettingFromEnvironment(SettingRefusals& refusals) {
    const std::optional<std::string> value = SettingValue("KORAX_SET_CLOCK");
    if (!value) {
        return false;
    }
    const std::string word = SettingWord(*value);
    if (word != "yes" && word != "no") {
        refusals.Refuse("KORAX_SET_CLOCK", *value, "yes or no");
    }
    return word == "yes";
}

}  // namespace korax::platform
