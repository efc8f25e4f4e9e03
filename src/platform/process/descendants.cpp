#include "platform/process/descendants.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/system/unique_fd.h"

namespace korax::platform {

namespace {

bool subreaper = false;

// How often the tree is walked again during the grace, for processes
// started after the first walk (a program cleaning up may start one).
constexpr int RewalkMilliseconds = 100;
// How long a process sent SIGKILL is waited for before the tree is walked
// again, and how many times.
constexpr int KillWaitMilliseconds = 1000;
constexpr int KillRounds = 20;

int OpenPidfd(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

void SendSignal(int pidfd, int signal) {
    syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

// The whole of a small /proc file; empty when it cannot be read.
std::string ReadProcFile(const std::string& path) {
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string text;
    if (!file.Valid()) {
        return text;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(file.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

std::vector<pid_t> Numbers(const std::string& text) {
    std::vector<pid_t> numbers;
    const char* at = text.c_str();
    for (;;) {
        char* end = nullptr;
        const long number = std::strtol(at, &end, 10);
        if (end == at) {
            return numbers;
        }
        if (number > 0) {
            numbers.push_back(static_cast<pid_t>(number));
        }
        at = end;
    }
}

// The parent's number from /proc/<pid>/stat ("pid (name) state ppid ...",
// where the name may hold anything, a closing parenthesis included); -1
// when the process has gone.
pid_t ParentOf(pid_t pid) {
    const std::string stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 4 >= stat.size()) {
        return -1;
    }
    return static_cast<pid_t>(std::strtol(stat.c_str() + nameEnd + 4, nullptr, 10));
}

std::vector<pid_t> NumberedEntries(const std::string& directory) {
    std::vector<pid_t> numbers;
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) {
        return numbers;
    }
    while (const dirent* entry = readdir(listing)) {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        if (number > 0 && *end == '\0') {
            numbers.push_back(static_cast<pid_t>(number));
        }
    }
    closedir(listing);
    return numbers;
}

// The children of a process: those each of its threads started, as
// /proc/<pid>/task/<tid>/children lists them; where the kernel keeps no such
// list, every process whose parent it is.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    const std::string task = "/proc/" + std::to_string(pid) + "/task/";
    if (access((task + std::to_string(pid) + "/children").c_str(), R_OK) != 0) {
        std::vector<pid_t> children;
        for (const pid_t other : NumberedEntries("/proc")) {
            if (ParentOf(other) == pid) {
                children.push_back(other);
            }
        }
        return children;
    }
    std::vector<pid_t> children;
    for (const pid_t thread : NumberedEntries(task)) {
        const std::vector<pid_t> started =
            Numbers(ReadProcFile(task + std::to_string(thread) + "/children"));
        children.insert(children.end(), started.begin(), started.end());
    }
    return children;
}

bool Ended(int pidfd) {
    pollfd process{pidfd, POLLIN, 0};
    return poll(&process, 1, 0) > 0;
}

// Every process found below this one so far, each held by its pidfd.
class Tree {
  public:
    // Walks the tree again; returns the pidfds of the processes it found
    // that were not known before.
    std::vector<int> WalkForNew() {
        std::vector<int> found;
        std::vector<pid_t> parents{getpid()};
        while (!parents.empty()) {
            const pid_t parent = parents.back();
            parents.pop_back();
            for (const pid_t child : ChildrenOf(parent)) {
                auto known = known_.find(child);
                if (known == known_.end() || Ended(known->second.Get())) {
                    // A number seen before but ended may be another process now.
                    UniqueFd pidfd(OpenPidfd(child));
                    if (!pidfd.Valid() || ParentOf(child) != parent) {
                        continue;  // gone, or no longer where it was found
                    }
                    found.push_back(pidfd.Get());
                    known = known_.insert_or_assign(child, std::move(pidfd)).first;
                }
                parents.push_back(child);
            }
        }
        return found;
    }

    // The processes known that have not ended, ready for a poll.
    std::vector<pollfd> Living() const {
        std::vector<pollfd> living;
        for (const auto& [pid, pidfd] : known_) {
            living.push_back(pollfd{pidfd.Get(), POLLIN, 0});
        }
        if (poll(living.data(), living.size(), 0) > 0) {
            std::erase_if(living, [](const pollfd& process) { return process.revents != 0; });
        }
        return living;
    }

    bool Empty() const { return known_.empty(); }

  private:
    std::map<pid_t, UniqueFd> known_;
};

// Waits until every one of them has ended or the time is over.
void WaitForAll(std::vector<pollfd> living, int milliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!living.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return;
        }
        const int ready = poll(living.data(), living.size(), static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            return;
        }
        std::erase_if(living, [](const pollfd& process) { return process.revents != 0; });
    }
}

}  // namespace

bool BecomeChildSubreaper() {
    subreaper = prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
    return subreaper;
}

bool IsChildSubreaper() {
    return subreaper;
}

void EndDescendants(std::chrono::milliseconds grace) {
    Tree tree;
    const auto deadline = std::chrono::steady_clock::now() + grace;
    for (;;) {
        for (const int pidfd : tree.WalkForNew()) {
            SendSignal(pidfd, SIGTERM);
            SendSignal(pidfd, SIGCONT);  // a stopped one cannot act on SIGTERM
        }
        std::vector<pollfd> living = tree.Living();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (living.empty() || left <= 0) {
            break;
        }
        const int ready = poll(living.data(), living.size(),
                               static_cast<int>(std::min<long long>(left, RewalkMilliseconds)));
        if (ready < 0 && errno != EINTR) {
            break;
        }
    }
    if (tree.Empty()) {
        return;  // nothing was below: nothing can have started since
    }
    for (int round = 0; round < KillRounds; ++round) {
        tree.WalkForNew();
        const std::vector<pollfd> living = tree.Living();
        if (living.empty()) {
            return;
        }
        for (const pollfd& process : living) {
            SendSignal(process.fd, SIGKILL);
        }
        WaitForAll(living, KillWaitMilliseconds);
    }
}

void EndLeftoverChildren() {
    if (!subreaper || ChildrenOf(getpid()).empty()) {
        return;
    }
    EndDescendants();
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

}  // namespace korax::platform
