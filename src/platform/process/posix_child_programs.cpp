#include "platform/process/posix_child_programs.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/console/screen_dump.h"
#include "platform/dos/disk_reserve.h"
#include "platform/dos/host_errors.h"
#include "platform/line/line_handover.h"
#include "platform/process/descendants.h"
#include "platform/process/sandbox.h"
#include "platform/system/end_signals.h"
#include "platform/system/services.h"
#include "platform/system/unique_fd.h"

extern char** environ;

namespace korax::platform {

namespace {

// While file systems are kept to the disk reserve, their free space is
// looked at this often.
constexpr long long DiskLookMilliseconds = 100;
// What the reaper may take beyond the grace to kill what is left.
constexpr std::chrono::milliseconds ReaperMargin{3000};
// Descriptors above this are not looked at where close_range is missing.
constexpr long DescriptorLimit = 65536;

// The caller's terminal is the sysop's: SIGTTOU would stop the door when it
// takes the terminal back from the background, so it is held back meanwhile.
bool SetForegroundGroup(pid_t group) {
    sigset_t ttou;
    sigset_t saved;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &saved);
    const bool done = tcsetpgrp(STDIN_FILENO, group) == 0;
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    return done;
}

bool IsSocket(int descriptor) {
    struct stat status {};
    return fstat(descriptor, &status) == 0 && S_ISSOCK(status.st_mode);
}

std::uint16_t StatusWord(int status) {
    if (WIFEXITED(status)) {
        return static_cast<std::uint16_t>(WEXITSTATUS(status) & 0xFF);
    }
    return 0x100;  // ended by a signal, as DOS shows a program stopped by the break key
}

pid_t Reap(pid_t pid, int& status) {
    for (;;) {
        const pid_t reaped = waitpid(pid, &status, 0);
        if (reaped >= 0 || errno != EINTR) {
            return reaped;
        }
    }
}

// Waits until the child has ended (without reaping it) or the time is over.
void WaitForEnd(int pidfd, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return;
        }
        pollfd child{pidfd, POLLIN, 0};
        const int ready = poll(&child, 1, static_cast<int>(left.count()));
        if (ready > 0 || (ready < 0 && errno != EINTR)) {
            return;
        }
    }
}

// Asks the reaper to end the program and everything below it, and waits
// for it; a reaper that does not end within the grace and a moment more
// (its last SIGKILL round) is killed, and its leftovers come to the door.
void EndReaper(pid_t reaper, int pidfd) {
    kill(reaper, SIGTERM);
    if (pidfd < 0) {
        return;  // the reaping wait then waits for it to end by itself
    }
    WaitForEnd(pidfd, EndGrace + ReaperMargin);
    kill(reaper, SIGKILL);
}

struct Streams {
    int Input = -1;
    int Output = -1;
    int Error = -1;
};

// What the program's own process does between fork and execve: only calls
// that are safe there. A failure is reported through the pipe as its errno,
// negative when the working directory failed.
[[noreturn]] void StartChild(const Streams& streams, bool takeTerminal, pid_t parent,
                             const char* directory, const char* program, char* const* argv,
                             const SandboxedStart* sandboxed, int report) {
    if (takeTerminal) {
        setpgid(0, 0);
        SetForegroundGroup(getpid());
    } else {
        // A session of its own, without a controlling terminal: where the
        // door's controlling terminal is the caller's line, /dev/tty must not
        // lead the child to the caller.
        setsid();
    }
    // The door's handlers are put back to the defaults exec would give
    // before the signals are let through: a SIGTERM arriving before execve
    // (the reaper ending everything just as the program starts) must end the
    // program, not set the door's flag in it. What the door ignores stays
    // ignored, as exec keeps it.
    for (const int signal : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGPIPE}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            struct sigaction defaults {};
            defaults.sa_handler = SIG_DFL;
            sigaction(signal, &defaults, nullptr);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // A reaper killed outright must not leave the program running.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) {
        _exit(127);
    }
    // Above the three standard numbers first, so that none is overwritten
    // before it has been copied.
    const int sources[3] = {streams.Input, streams.Output, streams.Error};
    int copies[3];
    for (int i = 0; i < 3; ++i) {
        copies[i] = fcntl(sources[i], F_DUPFD_CLOEXEC, 3);
    }
    int error = 0;
    for (int i = 0; i < 3 && error == 0; ++i) {
        if (copies[i] < 0 || dup2(copies[i], i) < 0) {
            error = errno != 0 ? errno : EBADF;
        }
    }
    if (error == 0) {
        // Nothing else of the door's reaches the program: the line, sockets,
        // files. The report pipe is close-on-exec already.
        if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            for (int descriptor = 3; descriptor < DescriptorLimit; ++descriptor) {
                fcntl(descriptor, F_SETFD, FD_CLOEXEC);
            }
        }
        if (directory[0] != '\0' && chdir(directory) != 0) {
            error = -errno;  // negative: the directory, not the program
        }
    }
    // Last before the program: the kernel sandbox of the drives, which
    // then holds whatever the program does.
    if (error == 0 && sandboxed != nullptr) {
        error = sandboxed->Enter();
    }
    if (error == 0) {
        execve(program, argv, sandboxed != nullptr ? sandboxed->Environment() : environ);
        error = errno;
    }
    [[maybe_unused]] const ssize_t written = write(report, &error, sizeof error);
    _exit(127);
}

// The signals the reaper waits for: its program's end and the asks to end.
sigset_t ReaperSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGCHLD, SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        sigaddset(&signals, signal);
    }
    return signals;
}

// The reaper between the door and the program: a child subreaper, so every
// orphan below the program comes to it. It starts the program, and when
// the program ends, when the door asks (SIGTERM) or the end signals reach
// it, or when the door dies (its death signal), it ends every process left
// below it (descendants.h), reaps them, hands the program's wait status to
// the door through `status`, and ends. The door's own start-up report pipe
// reaches the program unchanged: the door learns there whether it started.
[[noreturn]] void RunReaper(const Streams& streams, bool takeTerminal, pid_t door,
                            const char* directory, const char* program, char* const* argv,
                            const SandboxedStart* sandboxed, int report, int status) {
    // Blocked since before the fork (ReaperSignals), taken by sigwaitinfo.
    const sigset_t taken = ReaperSignals();
    signal(SIGCHLD, SIG_DFL);  // an ignored SIGCHLD would reap the program unseen
    // A group of its own: a board that kills the door's whole group with
    // SIGKILL does not take the reaper with it, which then ends the rest.
    setpgid(0, 0);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != door) {
        _exit(0);  // the door died before the death signal was set
    }
    const pid_t self = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        StartChild(streams, takeTerminal, self, directory, program, argv, sandboxed, report);
    }
    if (pid < 0) {
        const int error = errno;
        [[maybe_unused]] const ssize_t written = write(report, &error, sizeof error);
        _exit(0);
    }
    // Nothing of the door's stays open here: the line and the program's
    // streams would outlive the program in the reaper otherwise.
    if (status < 3) {
        status = fcntl(status, F_DUPFD_CLOEXEC, 3);
    }
    const int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int standard = 0; standard < 3 && quiet >= 0; ++standard) {
        dup2(quiet, standard);
    }
    if (status > 3) {
        close_range(3, static_cast<unsigned>(status) - 1, 0);
    }
    close_range(static_cast<unsigned>(status) + 1, ~0U, 0);

    int programStatus = 0;
    bool programEnded = false;
    while (!programEnded) {
        const int signal = sigwaitinfo(&taken, nullptr);
        if (signal == SIGCHLD) {
            int reapedStatus = 0;
            for (pid_t reaped; (reaped = waitpid(-1, &reapedStatus, WNOHANG)) > 0;) {
                if (reaped == pid) {
                    programStatus = reapedStatus;
                    programEnded = true;
                }
            }
        } else if (signal > 0) {
            break;  // the door asks, or is gone
        }
    }
    EndDescendants();
    if (!programEnded) {
        // Ended above unless /proc could not be read: then the program at
        // least is killed, so that the wait below cannot last for ever.
        kill(pid, SIGKILL);
        programEnded = Reap(pid, programStatus) == pid;
    }
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (programEnded) {
        [[maybe_unused]] const ssize_t written =
            write(status, &programStatus, sizeof programStatus);
    }
    _exit(0);
}

// The DOS code for a host error of starting a program.
DosResult StartErrorOf(int error) {
    switch (error) {
        case ENOEXEC:
        case ELIBBAD:
            return DosError::InvalidFormat;
        case E2BIG:
            return DosError::NotEnoughMemory;
        default:
            return DosResultOf(error, HostCall::File);
    }
}

}  // namespace

ChildResult PosixChildPrograms::Run(const ChildRequest& request) {
    ChildResult result;
    if (sandbox_ != nullptr && sandbox_->RefusesChildren()) {
        result.StartError = DosError::AccessDenied;
        return result;
    }
    // Its temporary directory goes when this does, after the program and
    // everything below it.
    const std::unique_ptr<SandboxedStart> sandboxed =
        sandbox_ != nullptr ? sandbox_->Begin(request.CallersProgram) : nullptr;
    const UniqueFd nothing(open("/dev/null", O_RDWR | O_CLOEXEC | O_NOCTTY));
    UniqueFd outputFile;
    if (!request.OutputFile.empty()) {
        outputFile.Reset(open(request.OutputFile.c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                              0600));
        if (!outputFile.Valid()) {
            result.StartError = DosResultOf(errno, HostCall::File);
            return result;
        }
    }

    // Output that nobody sees cannot be answered: a child whose output goes
    // into a file reads nothing from the sysop's terminal.
    const bool onTerminal = console_.SysopTerminal && !outputFile.Valid();
    const int defaultOutput = console_.SysopTerminal   ? STDOUT_FILENO
                              : console_.ChildLog >= 0 ? console_.ChildLog
                                                       : nothing.Get();
    Streams streams;
    streams.Input = onTerminal ? STDIN_FILENO : nothing.Get();
    streams.Output = outputFile.Valid() ? outputFile.Get() : defaultOutput;
    streams.Error = outputFile.Valid() ? outputFile.Get() : defaultOutput;
    if (request.Line != nullptr) {
        streams.Input = request.Line->ChildInput();
        streams.Output = request.Line->ChildOutput();
    }
    const bool takeTerminal = onTerminal && request.Line == nullptr && isatty(STDIN_FILENO) &&
                              tcgetpgrp(STDIN_FILENO) == getpgrp();

    std::vector<std::string> words;
    words.push_back(request.Program);
    words.insert(words.end(), request.Arguments.begin(), request.Arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    int reportEnds[2];
    int statusEnds[2];
    if (pipe2(reportEnds, O_CLOEXEC) != 0) {
        result.StartError = StartErrorOf(errno);
        return result;
    }
    UniqueFd reportRead(reportEnds[0]);
    UniqueFd reportWrite(reportEnds[1]);
    if (pipe2(statusEnds, O_CLOEXEC) != 0) {
        result.StartError = StartErrorOf(errno);
        return result;
    }
    UniqueFd statusRead(statusEnds[0]);
    UniqueFd statusWrite(statusEnds[1]);
    const pid_t door = getpid();
    // Blocked across the fork, so that the reaper inherits them blocked: an
    // ask to end that comes at once is waiting for it, not taken by the
    // door's handler in the reaper.
    const sigset_t reaperSignals = ReaperSignals();
    sigset_t doorSignals;
    sigprocmask(SIG_BLOCK, &reaperSignals, &doorSignals);
    const pid_t reaper = fork();
    if (reaper == 0) {
        RunReaper(streams, takeTerminal, door, request.WorkingDirectory.c_str(),
                  request.Program.c_str(), argv.data(), sandboxed.get(), reportWrite.Get(),
                  statusWrite.Get());
    }
    const int forkError = errno;
    sigprocmask(SIG_SETMASK, &doorSignals, nullptr);
    if (reaper < 0) {
        result.StartError = StartErrorOf(forkError);
        return result;
    }
    reportWrite.Reset();
    statusWrite.Reset();
    // The report pipe closes without a word once the program runs (the
    // reaper's end is closed as soon as it has started it): by then a child
    // on the sysop's terminal has made its group the terminal's foreground.
    int startError = 0;
    ssize_t got = 0;
    do {
        got = read(reportRead.Get(), &startError, sizeof startError);
    } while (got < 0 && errno == EINTR);
    int status = 0;
    if (got == static_cast<ssize_t>(sizeof startError)) {
        Reap(reaper, status);
        if (takeTerminal) {
            SetForegroundGroup(getpgrp());
        }
        result.StartError = startError < 0 ? DosResultOf(-startError, HostCall::Directory)
                                           : StartErrorOf(startError);
        return result;
    }
    if (request.Line != nullptr) {
        request.Line->ChildStarted();
    }

    // A program kept to the reserve may write in its own temporary
    // directory too (TMPDIR): that file system keeps the reserve as well.
    std::vector<std::string> writtenTo = request.KeptFree;
    if (sandboxed != nullptr && !sandboxed->Temporary().empty() && !writtenTo.empty()) {
        writtenTo.push_back(sandboxed->Temporary());
    }
    std::vector<UniqueFd> keptFree;
    for (const std::string& directory : writtenTo) {
        UniqueFd opened(open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (opened.Valid()) {
            keptFree.push_back(std::move(opened));
        }
    }
    const UniqueFd pidfd(static_cast<int>(syscall(SYS_pidfd_open, reaper, 0)));
    result.End = Wait(reaper, pidfd.Get(), request, keptFree);
    if (result.End != ChildEnd::Exited) {
        EndReaper(reaper, pidfd.Get());
    }
    Reap(reaper, status);
    // Only a reaper killed from outside leaves anything to the door.
    EndLeftoverChildren();
    // Written before the reaper ended; nothing there when it was killed.
    int programStatus = 0;
    do {
        got = read(statusRead.Get(), &programStatus, sizeof programStatus);
    } while (got < 0 && errno == EINTR);
    result.ExitStatus = got == static_cast<ssize_t>(sizeof programStatus)
                            ? StatusWord(programStatus)
                            : StatusWord(SIGKILL);  // the wait status of a program killed
    if (takeTerminal) {
        SetForegroundGroup(getpgrp());
    }
    if (request.Line != nullptr) {
        request.Line->Finish();
    }
    return result;
}

ChildEnd PosixChildPrograms::Wait(int pid, int pidfd, const ChildRequest& request,
                                  const std::vector<UniqueFd>& keptFree) {
    if (pidfd < 0) {
        // No pidfd on this kernel: the blocking wait below still returns on
        // every caught signal, so an end signal still ends the child.
        for (;;) {
            siginfo_t info{};
            if (waitid(P_PID, pid, &info, WEXITED | WNOWAIT) == 0 || errno != EINTR) {
                return ChildEnd::Exited;
            }
            if (EndSignalled()) {
                return ChildEnd::EndSignalled;
            }
        }
    }
    // The watched lines stay the same while the child runs: they are asked
    // for their descriptors once, not at every wake-up.
    std::vector<pollfd> hangUps;
    bool checkCarrier = false;
    if (lines_ != nullptr) {
        std::vector<int> descriptors;
        lines_->AddHangUpDescriptors(descriptors, checkCarrier);
        for (const int descriptor : descriptors) {
            // Never POLLIN: a caller typing during the child must not wake the door.
            hangUps.push_back(
                pollfd{descriptor, static_cast<short>(IsSocket(descriptor) ? POLLRDHUP : 0), 0});
        }
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point outOfTime =
        request.TimeLeft.count() < 0 ? Clock::time_point::max() : Clock::now() + request.TimeLeft;
    // The free space is looked at every DiskLookMilliseconds, not at every
    // wake-up: a relay that streams a transfer wakes the wait a thousand
    // times a second.
    Clock::time_point nextDiskLook = Clock::now();
    for (;;) {
        if (EndSignalled()) {
            return ChildEnd::EndSignalled;
        }
        if (lines_ != nullptr && lines_->WatchedCallLost()) {
            return ChildEnd::CallLost;
        }
        Clock::time_point now = Clock::now();
        if (!keptFree.empty() && now >= nextDiskLook) {
            if (std::any_of(keptFree.begin(), keptFree.end(), [&](const UniqueFd& directory) {
                    return BelowDiskReserve(directory.Get(), reserve_);
                })) {
                return ChildEnd::DiskFull;
            }
            now = Clock::now();
            nextDiskLook = now + std::chrono::milliseconds(DiskLookMilliseconds);
        }
        if (now >= outOfTime) {
            return ChildEnd::OutOfTime;
        }
        std::vector<pollfd> polled;
        polled.push_back(pollfd{pidfd, POLLIN, 0});
        const int wake = SignalWakeDescriptor();
        if (wake >= 0) {
            polled.push_back(pollfd{wake, POLLIN, 0});
        }
        const std::size_t firstHangUp = polled.size();
        polled.insert(polled.end(), hangUps.begin(), hangUps.end());
        const std::size_t lastHangUp = polled.size();
        int timeout = checkCarrier ? CarrierCheckMilliseconds : -1;
        const auto Sooner = [&timeout](long long milliseconds) {
            if (timeout < 0 || milliseconds < timeout) {
                timeout = static_cast<int>(milliseconds);
            }
        };
        if (!keptFree.empty()) {
            // Rounded up, so that the look after the wake is due.
            Sooner(std::chrono::ceil<std::chrono::milliseconds>(nextDiskLook - now).count());
        }
        if (outOfTime != Clock::time_point::max()) {
            // Rounded up, so that the look after the wake finds the time out.
            Sooner(std::chrono::ceil<std::chrono::milliseconds>(outOfTime - now).count());
        }
        const std::size_t firstLine = polled.size();
        if (request.Line != nullptr) {
            request.Line->AddPollDescriptors(polled);
            if (const int step = request.Line->StepTimeoutMilliseconds(); step >= 0) {
                Sooner(step);
            }
        }
        const int ready = poll(polled.data(), polled.size(), timeout);
        if (ready < 0 && errno != EINTR) {
            return ChildEnd::Exited;  // the reaping wait blocks instead
        }
        if (ready > 0 && (polled.front().revents & POLLIN)) {
            return ChildEnd::Exited;
        }
        if (wake >= 0 && ready > 0 && (polled[1].revents & POLLIN)) {
            DrainSignalWake();
            if (TakeScreenDumpRequest() && Installed().Screen != nullptr) {
                WriteScreenDumpIfAsked(*Installed().Screen);
            }
        }
        for (std::size_t i = firstHangUp; i < lastHangUp; ++i) {
            if (polled[i].revents & HangUpEvents) {
                return ChildEnd::CallLost;
            }
        }
        if (request.Line != nullptr &&
            !request.Line->Step(std::span<const pollfd>(polled).subspan(firstLine))) {
            return ChildEnd::CallLost;
        }
    }
}

}  // namespace korax::platform
