// The line lent to a child program for its standard input and output: the
// way a transfer protocol program reaches the caller.
//
// What is still waiting in the transmit buffer goes out first. A raw line
// (serial, stdio, fd:N, connect:) then gives the child its own descriptor
// (in blocking mode, a serial line in its raw mode) and the door only
// watches it for a hang-up, never reading what the caller sends. A telnet
// line gives the child one end of a socket pair and the door relays both
// ways through the telnet session: 0xFF doubled towards the caller, commands
// and subnegotiations stripped from what the caller sends, a CR passed as it
// is when the caller sends binary.
//
// The line is the door's again when the handover is destroyed; a call found
// lost meanwhile stays lost on the line.
#pragma once

#include <poll.h>

#include <span>
#include <vector>

namespace korax::platform {

// A line whose carrier must be looked at while a child runs (a serial line
// lent to it, or one whose watchdog is on) is looked at this often.
constexpr int CarrierCheckMilliseconds = 1000;
// What a poll reports when a line's call is lost: POLLHUP and POLLERR come
// unasked; POLLRDHUP is a socket's peer closing, which a socket reports even
// with data unread.
constexpr short HangUpEvents = POLLHUP | POLLERR | POLLNVAL | POLLRDHUP;

class LineHandover {
  public:
    virtual ~LineHandover() = default;

    // The descriptors that become the child's 0 and 1.
    virtual int ChildInput() const = 0;
    virtual int ChildOutput() const = 0;
    // Called once the child has been started: the door lets go of what only
    // the child may hold, so that the child's end closing is seen.
    virtual void ChildStarted() {}
    // What to poll while the child runs (the line's hang-up; on a relay, both
    // of its sides for the data that can move); Step acts on all of it.
    virtual void AddPollDescriptors(std::vector<pollfd>& into) const = 0;
    // The longest sleep before Step is due again when no descriptor wakes
    // the waiter (a serial line's carrier is looked at once a second); -1:
    // no limit.
    virtual int StepTimeoutMilliseconds() const = 0;
    // Moves what can move without waiting and looks at the line; false once
    // the call is lost. polled holds what AddPollDescriptors gave, with the
    // events the poll just returned, so the line's hang-up is read there
    // rather than asked again.
    virtual bool Step(std::span<const pollfd> polled) = 0;
    // After the child ended: what it wrote last goes to the caller, and the
    // line is the door's again (as it is at the latest when the handover is
    // destroyed, which must happen before the line closes).
    virtual void Finish() = 0;
};

}  // namespace korax::platform
