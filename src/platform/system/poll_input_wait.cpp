#include "platform/system/poll_input_wait.h"

#include <errno.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "platform/console/screen_dump.h"
#include "platform/system/end_signals.h"
#include "platform/system/services.h"

namespace korax::platform {

namespace {

// No wait is longer than this, whatever the caller asks: a lost wake-up can
// never stall the door for longer.
constexpr std::int64_t LongestWait = 60000;

long LocalOffset(time_t moment) {
    struct tm local {};
    localtime_r(&moment, &local);
    return local.tm_gmtoff;
}

// The first second, on the real-time clock, at which the local clock reads
// `seconds` seconds after `reading`; `now` is the present second. The local
// readings are counted as calendar seconds; where the local offset changes
// in between (summer time begins or ends), the local clock jumps there, so
// the answer is that second, from which the wait is reckoned again.
time_t FirstSecondReading(const ClockReading& reading, int seconds, time_t now) {
    struct tm wanted {};
    wanted.tm_year = reading.Year - 1900;
    wanted.tm_mon = reading.Month - 1;
    wanted.tm_mday = reading.Day;
    wanted.tm_hour = reading.Hour;
    wanted.tm_min = reading.Minute;
    wanted.tm_sec = reading.Second + seconds;
    struct tm present {};
    localtime_r(&now, &present);
    const time_t ahead = timegm(&wanted) - timegm(&present);
    if (ahead <= 0) {
        return now;
    }
    time_t at = now + ahead;
    const long offset = present.tm_gmtoff;
    if (LocalOffset(at) != offset) {
        time_t before = now;  // the offset is still the present one here
        while (at - before > 1) {
            const time_t middle = before + (at - before) / 2;
            (LocalOffset(middle) == offset ? before : at) = middle;
        }
    }
    return at;
}

}  // namespace

void PollInputWait::Watch(int descriptor) {
    if (descriptor >= 0 &&
        std::find(keyboard_.begin(), keyboard_.end(), descriptor) == keyboard_.end()) {
        keyboard_.push_back(descriptor);
    }
}

bool PollInputWait::EndRequested() {
    return EndSignalled();
}

void PollInputWait::WaitForInput(std::int64_t timeoutMilliseconds) {
    Wait(timeoutMilliseconds, true);
}

void PollInputWait::WaitForInputUntil(const ClockReading& reading, int seconds) {
    if (!clockTimerTried_) {
        clockTimerTried_ = true;
        clockTimer_.Reset(timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC));
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t at = FirstSecondReading(reading, seconds, now.tv_sec);
    if (at <= now.tv_sec) {
        Wait(0, true);
        return;
    }
    const itimerspec due{{0, 0}, {at, 0}};
    if (clockTimer_.Valid() &&
        timerfd_settime(clockTimer_.Get(), TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &due,
                        nullptr) == 0) {
        // The timer ends the wait; the longest wait stays as a bound.
        Wait(LongestWait, true, clockTimer_.Get());
        return;
    }
    // No timer: a span on the same clock, which a clock set meanwhile
    // does not shorten.
    Wait((at - now.tv_sec) * 1000 - now.tv_nsec / 1000000, true);
}

void PollInputWait::WaitForLine(std::int64_t timeoutMilliseconds) {
    Wait(timeoutMilliseconds, false);
}

void PollInputWait::Wait(std::int64_t timeoutMilliseconds, bool keyboard, int timer) {
    if (EndSignalled()) {
        return;
    }
    std::vector<pollfd> polled;
    const int wake = SignalWakeDescriptor();
    if (wake >= 0) {
        polled.push_back(pollfd{wake, POLLIN, 0});
    }
    const std::size_t timerPlace = polled.size();
    if (timer >= 0) {
        polled.push_back(pollfd{timer, POLLIN, 0});
    }
    if (keyboard) {
        for (const int descriptor : keyboard_) {
            polled.push_back(pollfd{descriptor, POLLIN, 0});
        }
    }
    lineDescriptors_.clear();
    if (lines_ != nullptr) {
        lines_->BeforeWait();
        lines_->AddWaitDescriptors(lineDescriptors_);
    }
    if (keyboard) {
        for (WaitSource* source : keyboardSources_) {
            source->AddWaitDescriptors(lineDescriptors_);
        }
    }
    for (const WaitDescriptor& line : lineDescriptors_) {
        const short events =
            static_cast<short>((line.Input ? POLLIN : 0) | (line.Output ? POLLOUT : 0));
        polled.push_back(pollfd{line.Descriptor, events, 0});
    }
    const int timeout =
        static_cast<int>(std::clamp<std::int64_t>(timeoutMilliseconds, 0, LongestWait));
    const int ready = poll(polled.data(), polled.size(), timeout);
    if (ready > 0 && wake >= 0 && (polled.front().revents & POLLIN)) {
        DrainSignalWake();
    }
    if (ready > 0 && timer >= 0 && (polled[timerPlace].revents & POLLIN)) {
        // Expired, or cancelled by a setting of the clock (ECANCELED):
        // either way it is armed afresh by the next wait.
        std::uint64_t expirations = 0;
        [[maybe_unused]] const ssize_t got = read(timer, &expirations, sizeof expirations);
    }
    if (TakeScreenDumpRequest() && Installed().Screen != nullptr) {
        WriteScreenDumpIfAsked(*Installed().Screen);
    }
}

}  // namespace korax::platform
