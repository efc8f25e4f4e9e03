#include "platform/system/poll_input_wait.h"

#include <errno.h>
#include <poll.h>

#include <algorithm>

#include "platform/console/screen_dump.h"
#include "platform/system/end_signals.h"
#include "platform/system/services.h"

namespace korax::platform {

namespace {

// No wait is longer than this, whatever the caller asks: a lost wake-up can
// never stall the door for longer.
constexpr std::int64_t LongestWait = 60000;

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

void PollInputWait::WaitForLine(std::int64_t timeoutMilliseconds) {
    Wait(timeoutMilliseconds, false);
}

void PollInputWait::Wait(std::int64_t timeoutMilliseconds, bool keyboard) {
    if (EndSignalled()) {
        return;
    }
    std::vector<pollfd> polled;
    const int wake = SignalWakeDescriptor();
    if (wake >= 0) {
        polled.push_back(pollfd{wake, POLLIN, 0});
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
    if (TakeScreenDumpRequest() && Installed().Screen != nullptr) {
        WriteScreenDumpIfAsked(*Installed().Screen);
    }
}

}  // namespace korax::platform
