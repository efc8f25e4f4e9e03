/*
 * Supplies the time, keys and services that tests run against. FakeClock adds a millisecond
 * counter to a base in seconds: Advance moves the counter, while Set changes only the base, so
 * monotonic time does not jump when the date does. TestPlatform publishes pointers to its own
 * members through the global platform::Installed(), so two of them must not be in use at once.
 */
#include "support/fakes.h"

#include <stdexcept>

#include "platform/dos/posix_dos.h"

namespace korax::testing {

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years run from March here, which puts the leap day last; January and February count as
    // months 10 and 11 of the year before.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 1970-01-01, era 4 and doe 135080 add up to 719468,
    // so the result is 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

void FakeClock::Set(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour,
                    std::uint16_t minute, std::uint16_t second) {
    // Now adds the elapsed seconds back, so they are taken off here: after 5000 ms the base lies 5
    // s before the requested time.
    epochSeconds_ = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second -
                    milliseconds_ / 1000;
}

bool FakeClock::SetDate(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
    if (!SettingAllowed) {
        return false;
    }
    const platform::ClockReading now = Now();
    Set(year, month, day, now.Hour, now.Minute, now.Second);
    return true;
}

bool FakeClock::SetTime(std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                        std::uint16_t) {
    if (!SettingAllowed) {
        return false;
    }
    const platform::ClockReading now = Now();
    Set(now.Year, now.Month, now.Day, hour, minute, second);
    return true;
}

platform::ClockReading FakeClock::Now() {
    const std::int64_t seconds = epochSeconds_ + milliseconds_ / 1000;
    std::int64_t days = seconds / 86400;
    const std::int64_t rest = seconds % 86400;
    // Civil date from days since 1970-01-01.
    days += 719468;
    const std::int64_t era = days / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    // mp counts from March as 0, so 10 and 11 become January and February, which the next line
    // moves into the following year.
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2);
    // The weekday counts from Sunday as 0; day 0 was a Thursday, hence the 4. It starts from
    // seconds again because days has been shifted by now.
    return platform::ClockReading{static_cast<std::uint16_t>(year),
                                  static_cast<std::uint16_t>(month),
                                  static_cast<std::uint16_t>(day),
                                  static_cast<std::uint16_t>(rest / 3600),
                                  static_cast<std::uint16_t>(rest % 3600 / 60),
                                  static_cast<std::uint16_t>(rest % 60),
                                  static_cast<std::uint16_t>((seconds / 86400 + 4) % 7)};
}

// Returns 0 for an empty script and also for the first half of an extended key; after the latter,
// KeyWaiting still reports the scan code.
std::uint8_t ScriptedKeyboard::TakeKey() {
    if (keys_.empty()) {
        return 0;
    }
    const auto key = static_cast<std::uint8_t>(keys_.front());
    keys_.pop_front();
    return key;
}

std::string ScriptedKeyboard::PeekKey() {
    if (keys_.empty()) {
        return {};
    }
    // An extended key shows both bytes in one peek, though TakeKey needs two calls to remove them.
    if (keys_.front() == '\0' && keys_.size() > 1) {
        return std::string{'\0', keys_[1]};
    }
    return std::string(1, keys_.front());
}

void FakeWaiter::WaitForInput(std::int64_t timeoutMilliseconds) {
    if (++waits_ > IdleLimit) {
        throw std::runtime_error("the door waited for input that never came");
    }
    clock_.Advance(timeoutMilliseconds);
}

TestPlatform::TestPlatform() : Dos(platform::MakePosixDos()) {
    Clock.Set(2026, 12, 22, 10, 0, 0);
    platform::Services& services = platform::Installed();
    // Starting from defaults drops pointers an earlier test may have left in services not assigned
    // below.
    services = platform::Services{};
    services.Screen = &Screen;
    services.View = &View;
    services.Keyboard = &Keyboard;
    services.Dos = Dos.get();
    services.SystemClock = &Clock;
    services.Fossil = &NoFossil;
    services.MultiplexInterrupt = &Multiplex;
    services.Waiter = &Waiter;
    services.Children = &Children;
}

TestPlatform::~TestPlatform() {
    // Runs before the members are destroyed, so the global does not keep pointers to dead objects.
    platform::Installed() = platform::Services{};
}

}  // namespace korax::testing
