/*
 * Runs a program in a child process with a chosen environment, set of descriptors and user, and
 * watches it from outside. The parent learns about the child through waitpid, /proc and two files
 * in a temporary directory: the standard error and the screen dump, which is asked for by signal.
 * Running is the one place that collects the exit status, and the waits and the destructor go
 * through it. The remaining functions prepare what a door needs, such as DOOR.SYS and the board
 * files, the latter by running another tool through the same class.
 */
#include "support/korax_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

namespace korax::e2e {

namespace {

// A line feed at the end adds no empty line, and empty text gives no lines at all.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

std::string DoorSys(const std::string& port, const std::string& caller, int minutesLeft, bool ansi,
                    int node, int speed) {
    std::vector<std::string> lines(27);
    lines[0] = port;
    lines[1] = std::to_string(speed);
    lines[2] = "8";
    lines[3] = std::to_string(node);
    lines[4] = "N";
    lines[9] = caller;
    lines[18] = std::to_string(minutesLeft);
    lines[19] = ansi ? "GR" : "NG";
    lines[26] = "Z";
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

KoraxProcess::KoraxProcess(Launch launch) {
    if (launch.Program.empty()) {
        launch.Program = KORAX_BINARY;
    }
    dumpPath_ = files_.Path("screen.txt");
    errorPath_ = files_.Path("stderr.txt");
    // Opened before the fork, so the file exists whatever becomes of the child. With a launch
    // terminal the child's standard error goes there instead and this file stays empty.
    const int errorFd = open(errorPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (launch.User != -1 && geteuid() == 0) {
        // The door's screen dump is written as that user.
        [[maybe_unused]] const int owned = chown(files_.Root().c_str(), launch.User, launch.User);
    }

    std::vector<std::string> environment = {"PATH=/usr/local/bin:/usr/bin:/bin",
                                            "KORAX_CONSOLE=none", "KORAX_SCREEN_DUMP=" + dumpPath_,
                                            "TERM=xterm", "HOME=/tmp"};
    // A setting of the launch replaces a default of the same name.
    for (const auto& [name, value] : launch.Environment) {
        // The '=' belongs to the comparison: setting TERM removes "TERM=xterm" but would leave an
        // entry named TERMINFO alone.
        std::erase_if(environment,
                      [&name](const std::string& entry) { return entry.starts_with(name + "="); });
        environment.push_back(name + "=" + value);
    }

    pid_ = fork();
    // The child leaves this block only through execve or _exit, so it never runs the test
    // process's destructors or exit handlers. A failed chdir or execve shows as exit code 127, a
    // failed change of user as 126.
    if (pid_ == 0) {
        if (!launch.WorkingDirectory.empty() && chdir(launch.WorkingDirectory.c_str()) != 0) {
            _exit(127);
        }
        if (launch.Terminal >= 0) {
            // Only a session leader without a controlling terminal can acquire one, so setsid has
            // to come before TIOCSCTTY.
            setsid();
            dup2(launch.Terminal, 0);
            dup2(launch.Terminal, 1);
            dup2(launch.Terminal, 2);
            ioctl(0, TIOCSCTTY, 0);
        } else {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(errorFd, 2);
        }
        // Move inherited descriptors out of the way first, then into place.
        std::vector<std::pair<int, int>> moved;
        for (const auto& [child, parent] : launch.Descriptors) {
            // With 3 taken from 4 and 4 taken from 3, direct dup2 calls would overwrite one source
            // before it was copied; copies at 100 or above avoid that. The copies also lack the
            // close-on-exec flag, so they survive execve.
            moved.emplace_back(child, fcntl(parent, F_DUPFD, 100));
        }
        for (const auto& [child, parent] : moved) {
            dup2(parent, child);
        }
        // A board hands the door only the line: whatever else the test
        // process holds open (a lock, a log) stays behind, so a test of a
        // descriptor that is not open finds it closed.
        int highest = 2;
        for (const auto& [child, parent] : launch.Descriptors) {
            highest = std::max(highest, child);
        }
        // For descriptors 3 and 5 this closes 4, and close_range then closes everything from 6 up,
        // including the temporary copies.
        for (int fd = 3; fd <= highest; ++fd) {
            if (std::none_of(launch.Descriptors.begin(), launch.Descriptors.end(),
                             [fd](const auto& entry) { return entry.first == fd; })) {
                close(fd);
            }
        }
        close_range(static_cast<unsigned>(highest) + 1, ~0U, 0);
        // Groups go first and the user last, since after setuid the process no longer has the
        // right to change its groups.
        if (launch.User != -1 && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(launch.User)) != 0 ||
             setuid(static_cast<uid_t>(launch.User)) != 0)) {
            _exit(126);
        }
        // An ignored signal stays ignored across execve, whereas a handler would be reset.
        for (const int ignored : launch.IgnoredSignals) {
            signal(ignored, SIG_IGN);
        }
        // The arrays only point into the strings of launch and environment, so neither may change
        // before execve.
        std::vector<char*> argv;
        argv.push_back(launch.Program.data());
        for (std::string& argument : launch.Arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        execve(launch.Program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(errorFd);
}

// The child is waited for after the kill, so no zombie remains and it has ended before the
// members, the temporary directory among them, are destroyed.
KoraxProcess::~KoraxProcess() {
    if (Running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// An exitCode_ of -1 means that no end has been seen yet. waitpid gives the status only once, so
// it is stored at once and later calls return early. A child ended by SIGKILL, signal 9, gets 128
// + 9 = 137.
bool KoraxProcess::Running() {
    if (exitCode_ != -1 || pid_ <= 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

bool KoraxProcess::WaitForExit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Idle means asleep without using CPU time for ten samples in a row. False is also the answer when
// the process ends or its stat file cannot be read.
bool KoraxProcess::WaitUntilIdle(std::chrono::milliseconds limit) {
    // /proc/PID/stat: the state is the field after the command's ')', CPU
    // time (utime, stime) fields 14 and 15.
    const auto sample = [this](char& state, long long& cpu) {
        std::ifstream file("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(file)), {});
        // The last ')' is searched for because the command name may itself contain parentheses and
        // spaces.
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) {
            return false;
        }
        std::istringstream fields(text.substr(close + 2));
        std::vector<std::string> values;
        for (std::string value; fields >> value;) {
            values.push_back(value);
        }
        if (values.size() < 13) {
            return false;
        }
        state = values[0].front();
        // values[0] is field 3, so fields 14 and 15 are at indexes 11 and 12.
        cpu = std::stoll(values[11]) + std::stoll(values[12]);
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int quietSamples = 0;
    long long lastCpu = -1;
    while (Running() && std::chrono::steady_clock::now() < deadline) {
        char state = '?';
        long long cpu = 0;
        if (!sample(state, cpu)) {
            return false;
        }
        // The first sample never counts, as lastCpu starts at -1. Success therefore takes at least
        // eleven samples with ten pauses of 20 ms, about 200 ms; any other state or any CPU use
        // starts the count again.
        quietSamples = state == 'S' && cpu == lastCpu ? quietSamples + 1 : 0;
        lastCpu = cpu;
        if (quietSamples >= 10) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Sends nothing stronger when the limit passes: false means that the process still runs, and the
// destructor's SIGKILL remains as the last resort.
bool KoraxProcess::Terminate(std::chrono::milliseconds limit) {
    if (Running()) {
        kill(pid_, SIGTERM);
    }
    return WaitForExit(limit);
}

std::string RootWarningHere() {
    return geteuid() == 0 ? "korax: running as root: the drives still confine callers, but the "
                            "host's permissions inside them do not hold; run nodes as an "
                            "unprivileged user\n"
                          : "";
}

const std::string HostRootWarning =
    "korax: drive C: is the host's root directory: the caller can reach every file this user "
    "can; map the caller's drives with KORAX_DRIVE_X\n";

// Treats the host's root as drive C: and changes nothing but the separators: /tmp/node becomes
// C:\tmp\node. The path should be absolute, or the result has no backslash after the colon.
std::string DosPath(const std::string& hostPath) {
    std::string dos = "C:";
    for (const char c : hostPath) {
        dos += c == '/' ? '\\' : c;
    }
    return dos;
}

int WriteBoardFiles(const TempDir& dir, const std::string& description, const std::string& outDir,
                    std::string* errors) {
    // The description lies apart, so that the node holds only what a board puts there.
    const testing::TempTree scratch;
    // scratch is declared before the tool and so is destroyed after it; the description is there
    // as long as the tool can read it.
    KoraxProcess tool(Launch{.Program = KORAX_BOARDFILES_BINARY,
                             .Arguments = {"write", scratch.File("board.txt", description), outDir},
                             .WorkingDirectory = dir.Path()});
    // -1 stands for a tool that did not end in time; it is killed when it goes out of scope.
    // Otherwise the result is the tool's own exit code, and its messages are added to what errors
    // already holds.
    if (!tool.WaitForExit()) {
        return -1;
    }
    if (errors != nullptr) {
        *errors += tool.StandardError();
    }
    return tool.ExitCode();
}

int WriteNodeBoardFiles(const TempDir& node, std::string* errors) {
    return WriteBoardFiles(node, "[config]\nDataDir = " + node.DosRoot() + "\\\n", node.Path(),
                           errors);
}

std::string KoraxProcess::StandardError() const {
    std::ifstream file(errorPath_, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    // On a kernel whose Landlock lacks a protection (or has none) every start
    // says so; the tests run on kernels of any age, and what those lines say
    // is held by the sandbox's own tests, so they are left out here.
    static constexpr std::string_view KernelShortfalls[] = {
        "korax: the kernel's Landlock ",
        "korax: the kernel offers no Landlock",
        "korax: without Landlock the door does not confine itself",
    };
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        // Takes the line with its line feed. For a last line without one, find gives npos, min
        // brings that down to size - 1, and the end becomes the text's size.
        const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        const std::string_view line = std::string_view(text).substr(start, end - start);
        const bool shortfall = std::any_of(
            std::begin(KernelShortfalls), std::end(KernelShortfalls),
            [&](std::string_view prefix) { return line.starts_with(prefix); });
        if (!shortfall) {
            kept += line;
        }
        start = end;
    }
    return kept;
}

void KoraxProcess::Signal(int signal) const {
    if (pid_ > 0) {
        kill(pid_, signal);
    }
}

bool KoraxProcess::RequestScreenDump(std::chrono::milliseconds limit) {
    // Removed before the signal is sent, since the file's appearance is the sign of a new dump and
    // an old one would end the wait at once.
    unlink(dumpPath_.c_str());
    Signal(SIGUSR1);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (access(dumpPath_.c_str(), F_OK) != 0) {
        if (std::chrono::steady_clock::now() >= deadline || !Running()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string KoraxProcess::ScreenDump() const {
    std::ifstream file(dumpPath_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Reads the dump as it stands, without asking for a new one. The first 25 lines are the rows'
// text; a row outside 1 to 25 or missing from the dump gives an empty string.
std::string KoraxProcess::ScreenRow(int row) const {
    const std::vector<std::string> lines = SplitLines(ScreenDump());
    return row >= 1 && row <= static_cast<int>(lines.size()) && row <= 25 ? lines[row - 1] : "";
}

std::string KoraxProcess::AttributeRow(int row) const {
    const std::vector<std::string> lines = SplitLines(ScreenDump());
    // The attribute lines follow the 25 text lines, so row 1 is at index 25.
    return row >= 1 && row + 25 <= static_cast<int>(lines.size()) ? lines[row + 24] : "";
}

}  // namespace korax::e2e
