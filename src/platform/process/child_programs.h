// Child programs: a host program started for the door, waited for without
// spinning, and ended when the call or the board ends the door.
//
// A request says what runs and where its standard streams go:
//
//   - Directly (no shell at all): Program is the host path of the program,
//     Arguments its words exactly as they are to arrive.
//   - Through the command interpreter: Program is the interpreter's host
//     path and Arguments are {"-c", line}, where line was built from quoted
//     pieces (ShellQuote in external/child_frame.h) and the board's own
//     template text.
//
// Standard streams, unless the request says otherwise: input is the sysop's
// terminal when the local console is one, else /dev/null; output and error
// go to the sysop's terminal, or, headless, to the children's log
// (KORAX_CHILD_LOG) when one is kept, else to /dev/null: a protocol
// program's progress is no line for the board's log of its doors. A child whose output goes into
// a file reads /dev/null. Nothing else of the door's is inherited: every
// descriptor above 2 is closed in the child.
//
// The child runs in a process group of its own. On the sysop's terminal that
// group is the terminal's foreground group for the run; anywhere else the
// child has a session of its own and no controlling terminal, so that
// /dev/tty cannot lead it to a caller whose line is the door's terminal.
//
// How the other child-running commands use it:
//
//   - Archivers (IFL, ZIP, UNZIP): through the interpreter, with OutputFile
//     set to the host path of the temporary file: output and error both go
//     into it (opened for writing, truncated, never through a symbolic link).
//     Building ">'file' 2>&1" into the line instead works as well.
//   - Protocol programs (SEND): through the interpreter, with Line set to
//     the driver's LineHandover (FossilDriver::HandOverLine): its
//     ChildInput and ChildOutput become the child's standard input and
//     output, its descriptors join the wait, Step runs after every wake-up
//     (false: the call is lost, and the child is ended as below), Finish
//     once the child has ended. The error stream keeps its default.
//
// The program is started through a reaper of the door's (a small forked
// process that is a child subreaper with a death signal): every process the
// program leaves behind, in whatever session or group it put itself,
// belongs to the reaper's tree. When the program ends, when the door ends
// it, and when the door itself dies (even by SIGKILL), the reaper ends
// everything still below it: SIGTERM to every one, the grace (2 s) for all
// of them together, then SIGKILL (descendants.h). The command is over only
// when nothing of it is left.
//
// The wait sleeps in one poll on the reaper (a pidfd), the door's end
// signals, every open line (hang-up only, never their data; watchdog or
// not) and the handover's descriptors, with a timer for the caller's time
// and, while file systems are kept to the disk reserve, for a look at their
// free space. An end signal, a lost call, the caller's time running out or
// the free space falling below the reserve ends the program and all below
// it as above, and is reported in the result: the door then ends through
// its own way out, or, for the disk, the command fails.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos_services.h"

namespace korax::platform {

class LineHandover;  // platform/line/line_handover.h

struct ChildRequest {
    std::string Program;                 // host path
    std::vector<std::string> Arguments;  // after the program's own name
    std::string WorkingDirectory;        // host path; empty: the door's own
    std::string OutputFile;              // host path; empty: the default
    LineHandover* Line = nullptr;        // null: the default streams
    // How long the caller has left; negative: no limit.
    std::chrono::milliseconds TimeLeft{-1};
    // Host directories whose file systems keep the disk reserve free while
    // the child runs (where it writes); where there is one, the child's own
    // temporary directory keeps it too.
    std::vector<std::string> KeptFree;
    // The caller's own program (EXT): the one child the sysop may give the
    // network (KORAX_EXT_NETWORK=yes).
    bool CallersProgram = false;
};

// Why the wait ended.
enum class ChildEnd {
    Exited,        // the child ended by itself (or never started)
    EndSignalled,  // the door was asked to end; the child was ended
    CallLost,      // the call was lost; the child was ended
    OutOfTime,     // the caller's time ran out; the child was ended
    DiskFull,      // a file system in KeptFree fell below the reserve; the child was ended
};

struct ChildResult {
    // The DOS code when the program could not be started (not found 2,
    // access denied 5, not enough memory 8, invalid format 11); then there
    // is no exit status.
    DosResult StartError = DosError::None;
    // Low byte the exit code, high byte 0 for a normal end and 1 when a
    // signal ended the child.
    std::uint16_t ExitStatus = 0;
    ChildEnd End = ChildEnd::Exited;
};

class ChildPrograms {
  public:
    virtual ~ChildPrograms() = default;
    // Starts the child and waits until it has ended.
    virtual ChildResult Run(const ChildRequest& request) = 0;
};

// The lines a child's wait watches for a lost call: every open one.
class WatchedLines {
  public:
    virtual ~WatchedLines() = default;
    // Descriptors whose hang-up (POLLHUP, POLLERR, POLLRDHUP on a socket)
    // means the call is lost; checkCarrier is set when a line's carrier must
    // be looked at instead, about once a second.
    virtual void AddHangUpDescriptors(std::vector<int>& descriptors, bool& checkCarrier) = 0;
    // True when a watched line has lost its call by what its device reports.
    virtual bool WatchedCallLost() = 0;
};

}  // namespace korax::platform
