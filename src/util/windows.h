// Whether a Windows version runs underneath, as VER reports it.
#pragma once

#include <cstdint>

namespace korax::util {

struct WindowsInfoRecord {
    bool WindowsRunning = false;
    std::uint8_t WindowsMajor = 0;
    std::int8_t WindowsMinor = 0;
};

// Set once by DetectWindows during start-up, read-only afterwards.
extern WindowsInfoRecord WindowsInfo;

// The enhanced-mode installation check on the multiplex interrupt.
void DetectWindows();

}  // namespace korax::util
