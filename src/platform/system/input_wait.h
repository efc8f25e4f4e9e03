// Waiting for input without spinning: the door's key loop looks at the local
// keyboard, the line and the clock, and then sleeps here in the kernel until
// one of them may have something new.
#pragma once

#include <cstdint>

#include "platform/system/clock.h"

namespace korax::platform {

class InputWait {
public:
    virtual ~InputWait() = default;
    // Returns when the local keyboard or the line may have input, when a
    // signal asked the door to end, or after at most timeoutMilliseconds.
    virtual void WaitForInput(std::int64_t timeoutMilliseconds) = 0;
    // The same, but the wait ends no later than when the local clock reads
    // `seconds` seconds after `reading` (a reading of the installed Clock):
    // the moment the caller's next minute is due. A waiter on the host's
    // clock wakes at that second itself, and early when the clock is set;
    // one with only spans of time waits that many seconds.
    virtual void WaitForInputUntil(const ClockReading& reading, int seconds) {
        (void)reading;
        WaitForInput(static_cast<std::int64_t>(seconds) * 1000);
    }
    // The same, but for the line alone: the short waits for the rest of an
    // escape sequence and for the answer to the cursor question must not
    // wake for a sysop's key that stays waiting in the keyboard buffer.
    virtual void WaitForLine(std::int64_t timeoutMilliseconds) { WaitForInput(timeoutMilliseconds); }
    // True once a signal (hang-up, terminate) asked the door to end.
    virtual bool EndRequested() { return false; }
};

}  // namespace korax::platform
