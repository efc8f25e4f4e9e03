// What the tests of child programs ask of a process they did not start.
#pragma once

#include <string>

namespace korax::testing {

// True when the process has gone: no such process, or only its zombie is
// left for whoever inherited it.
bool ProcessGone(const std::string& pid);

}  // namespace korax::testing
