// The waiter's sleep until the caller's next minute: on the host's real-time
// clock it ends in the second the local clock reads the due time, not before
// and not a second later, and a key ends it at once.
#include "platform/system/poll_input_wait.h"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

#include "platform/system/unique_fd.h"

namespace korax::platform {
namespace {

ClockReading LocalReading(time_t moment) {
    struct tm local {};
    localtime_r(&moment, &local);
    return ClockReading{static_cast<std::uint16_t>(local.tm_year + 1900),
                        static_cast<std::uint16_t>(local.tm_mon + 1),
                        static_cast<std::uint16_t>(local.tm_mday),
                        static_cast<std::uint16_t>(local.tm_hour),
                        static_cast<std::uint16_t>(local.tm_min),
                        static_cast<std::uint16_t>(local.tm_sec),
                        static_cast<std::uint16_t>(local.tm_wday)};
}

// The door's clock: the real-time clock's second (time() may lag it).
time_t Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

TEST(PollInputWait, TheWaitForTheNextMinuteEndsInItsSecond) {
    PollInputWait waiter;
    // Due one and two seconds after a reading; and a reading already past.
    for (const int seconds : {1, 2, 0}) {
        const time_t start = Now();
        waiter.WaitForInputUntil(LocalReading(start), seconds);
        timespec woke{};
        clock_gettime(CLOCK_REALTIME, &woke);
        EXPECT_GE(woke.tv_sec, start + seconds) << "woke before the second, due " << seconds;
        EXPECT_LE(woke.tv_sec, start + seconds + (seconds == 0 ? 1 : 0))
            << "woke after the second, due " << seconds;
    }
}

TEST(PollInputWait, AKeyEndsTheWaitForTheNextMinute) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    UniqueFd reader(ends[0]);
    UniqueFd writer(ends[1]);
    PollInputWait waiter;
    waiter.Watch(reader.Get());
    ASSERT_EQ(write(writer.Get(), "k", 1), 1);
    const auto start = std::chrono::steady_clock::now();
    waiter.WaitForInputUntil(LocalReading(Now()), 60);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
}  // namespace korax::platform
