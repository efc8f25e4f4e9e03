// The child-program service on Linux: a reaper forked for each program
// (child_programs.h), the program's fork and execve under it, a process
// group of the program's own, a pidfd on the reaper to wait on, and the
// sysop's terminal handed to the program's group for its run.
#pragma once

#include <vector>

#include "platform/dos/disk_reserve.h"
#include "platform/process/child_programs.h"
#include "platform/system/unique_fd.h"

namespace korax::platform {

struct ChildConsole {
    // The local console is the sysop's terminal on standard input and output.
    bool SysopTerminal = false;
    // Headless, where the children's output and error go (KORAX_CHILD_LOG,
    // opened for appending); -1: /dev/null. Never the door's standard
    // error, which is the board's log of its doors.
    int ChildLog = -1;
};

class ChildSandbox;  // platform/process/sandbox.h

class PosixChildPrograms final : public ChildPrograms {
  public:
    // lines may be null: then no lost call ends a child. The reserve is
    // kept on the file systems a request names (KeptFree), and then on the
    // child's own temporary directory's too.
    PosixChildPrograms(ChildConsole console, WatchedLines* lines, DiskReserve reserve = {})
        : console_(console), lines_(lines), reserve_(reserve) {}

    // From here on every child enters the sandbox right before execve
    // (null: none, KORAX_CONFINE=off). The sandbox outlives this service.
    void Confine(const ChildSandbox* sandbox) { sandbox_ = sandbox; }

    ChildResult Run(const ChildRequest& request) override;

  private:
    // Waits until the reaper ends (the program and all below it have
    // ended), the door is asked to end, a line's call is lost, the caller's
    // time runs out or a file system of keptFree falls below the reserve;
    // the reaper is not reaped.
    ChildEnd Wait(int pid, int pidfd, const ChildRequest& request,
                  const std::vector<UniqueFd>& keptFree);

    ChildConsole console_;
    WatchedLines* lines_;
    DiskReserve reserve_;
    const ChildSandbox* sandbox_ = nullptr;
};

}  // namespace korax::platform
