// The child-program service on Linux: fork and execve, a process group of
// the child's own, a pidfd to wait on, and the sysop's terminal handed to the
// child's group for its run.
#pragma once

#include "platform/process/child_programs.h"

namespace korax::platform {

struct ChildConsole {
    // The local console is the sysop's terminal on standard input and output.
    bool SysopTerminal = false;
    // The door's standard error is the caller's line (or the same open file).
    bool ErrorIsLine = false;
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
