/*
 * Sleeps in poll until a registered descriptor is ready or the time is over; callers are not told
 * which one it was.
 */
#include "platform/poll_input_wait.h"

#include <poll.h>

#include <algorithm>

namespace korax::platform {

void PollInputWait::Watch(int descriptor) {
    if (descriptor >= 0 &&
        std::find(descriptors_.begin(), descriptors_.end(), descriptor) == descriptors_.end()) {
        descriptors_.push_back(descriptor);
    }
}

void PollInputWait::WaitForInput(std::int64_t timeoutMilliseconds) {
    std::vector<pollfd> watched;
    for (const int descriptor : descriptors_) {
        watched.push_back(pollfd{descriptor, POLLIN, 0});
    }
    // Clamped because a negative timeout would block poll for ever: -5 becomes 0.
    poll(watched.data(), watched.size(), static_cast<int>(std::clamp<std::int64_t>(timeoutMilliseconds, 0, 60000)));
}

}  // namespace korax::platform
