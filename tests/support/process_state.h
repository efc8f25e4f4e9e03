// What the tests of child programs ask of a process they did not start.
#pragma once

#include <chrono>
#include <string>

namespace korax::testing {

// True when the process has gone: no such process, or only its zombie is
// left for whoever inherited it.
bool ProcessGone(const std::string& pid);

// Waits until the process has gone; false when it is still there after the
// limit. A process sent SIGKILL dies when it is next scheduled, which on a
// loaded machine may be a moment after the sender has moved on.
bool WaitUntilGone(const std::string& pid,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace korax::testing
