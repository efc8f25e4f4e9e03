// Waits in poll(2) on the local keyboard's descriptor, the open lines'
// descriptors and the signal wake-up pipe.
//
// The lines' descriptors change while the door runs (a line is opened when
// DOOR.SYS names it; input is wanted only while its receive buffer has room,
// output while its transmit buffer holds bytes), so they are asked for anew
// at every wait.
#pragma once

#include <vector>

#include "platform/system/input_wait.h"
#include "platform/system/unique_fd.h"

namespace korax::platform {

struct WaitDescriptor {
    int Descriptor = -1;
    bool Input = false;
    bool Output = false;
};

// Something whose descriptors the waiter watches: the FOSSIL driver's lines.
class WaitSource {
public:
    virtual ~WaitSource() = default;
    // Called before every wait: output gathered for the line goes to it now,
    // so that nothing the caller should see waits with the door, and the
    // next look at the line after the wait reads it.
    virtual void BeforeWait() {}
    virtual void AddWaitDescriptors(std::vector<WaitDescriptor>& descriptors) = 0;
};

class PollInputWait final : public InputWait {
public:
    // The local keyboard's descriptor; -1 is ignored.
    void Watch(int descriptor);
    void WatchLines(WaitSource& lines) { lines_ = &lines; }
    // More keyboard-like descriptors (the watch socket): waited on with the
    // keyboard, not in the short waits for the line alone.
    void WatchWithKeyboard(WaitSource& source) { keyboardSources_.push_back(&source); }

    void WaitForInput(std::int64_t timeoutMilliseconds) override;
    // Sleeps on a timer of the host's real-time clock for the second the
    // local clock reads the due time; a clock that is set (DATE, TIME, a
    // time service) ends the wait at once, so that the moment is reckoned
    // again on the new clock.
    void WaitForInputUntil(const ClockReading& reading, int seconds) override;
    void WaitForLine(std::int64_t timeoutMilliseconds) override;
    bool EndRequested() override;

private:
    // timer: a descriptor to wait on with the rest, or -1.
    void Wait(std::int64_t timeoutMilliseconds, bool keyboard, int timer = -1);

    std::vector<int> keyboard_;
    WaitSource* lines_ = nullptr;
    std::vector<WaitSource*> keyboardSources_;
    std::vector<WaitDescriptor> lineDescriptors_;
    UniqueFd clockTimer_;
    bool clockTimerTried_ = false;
};

}  // namespace korax::platform
