// Waiting for input without spinning: the door's key loop looks at the local
// keyboard, the line and the clock, and then sleeps here in the kernel until
// one of them may have something new.
#pragma once

#include <cstdint>

namespace korax::platform {

class InputWait {
public:
    virtual ~InputWait() = default;
    // Returns when the local keyboard or the line may have input, when a
    // signal asked the door to end, or after at most timeoutMilliseconds.
    virtual void WaitForInput(std::int64_t timeoutMilliseconds) = 0;
};

}  // namespace korax::platform
