// The child-program service on Linux: fork and execve, a process group of
// the child's own, a pidfd to wait on, and the sysop's terminal handed to the
// child's group for its run.
#pragma once

#include "platform/process/child_programs.h"

namespace korax::platform {

struct ChildConsole {
    // The local console is the sysop's terminal on standard input and output.
    bool SysopTerminal = false;
    // Headless, where the children's output and error go (KORAX_CHILD_LOG,
    // opened for appending); -1: /dev/null. Never the door's standard
    // error, which is the board's log of its doors.
    int ChildLog = -1;
};

class PosixChildPrograms final : public ChildPrograms {
  public:
    // lines may be null: then no lost call ends a child.
    PosixChildPrograms(ChildConsole console, WatchdogLines* lines)
        : console_(console), lines_(lines) {}

    ChildResult Run(const ChildRequest& request) override;

  private:
    // Waits until the child ends, the door is asked to end or a watched
    // call is lost; the child is not reaped.
    ChildEnd Wait(int pid, int pidfd, const ChildRequest& request);

    ChildConsole console_;
    WatchdogLines* lines_;
};

}  // namespace korax::platform
