/*
 * Opens a path in the way a process confined to the given root directory would see it. The
 * constructor probes once and stores the outcome in `useKernel_`; from then on Open sends each
 * call either to OpenWithKernel, which leaves the whole resolution to one system call, or to Walk,
 * which keeps a queue of names still to resolve and a stack of the directories entered. Both
 * report failure as an invalid descriptor with the errno in `error`, so `error` is to be read only
 * when the result is invalid.
 */
#include "platform/dos/confined_open.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

namespace korax::platform {

namespace {

constexpr int MaxLinks = 40;  // as the kernel allows
constexpr int RaceRetries = 8;

// Empty parts are kept for the walk to skip: "/a//b" gives "", "a", "", "b". A single trailing
// slash leaves no part behind, so "a/" gives just "a".
std::deque<std::string> SplitPath(std::string_view path) {
    std::deque<std::string> parts;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        parts.emplace_back(path.substr(0, slash));
        if (slash == std::string_view::npos) {
            break;
        }
        path.remove_prefix(slash + 1);
    }
    return parts;
}

// The target of the link `name` in `directory` (or of the link `directory`
// itself when name is empty).
bool ReadLink(int directory, const char* name, std::string& target, int& error) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = readlinkat(directory, name, buffer.data(), buffer.size());
        if (length < 0) {
            error = errno;
            return false;
        }
        // readlinkat cuts a long target without an error, so only a length below the buffer's size
        // proves it whole: a target of exactly 256 bytes is read again with 512.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(length));
            return true;
        }
        if (buffer.size() > 65536) {
            error = ENAMETOOLONG;
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Returns the descriptor, or -1 with errno set. Magic links, such as those under /proc/self/fd,
// jump to an object without walking a path, so their resolution is refused.
long OpenAt2(int root, const char* path, int flags) {
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
    return syscall(SYS_openat2, root, path, &how, sizeof how);
}

}  // namespace

ConfinedOpener::ConfinedOpener(bool allowKernel) {
    if (!allowKernel) {
        return;
    }
    UniqueFd root(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root.Valid()) {
        return;
    }
    // The probe goes through the same helper as the real opens, so a refusal of its resolve flags
    // counts too; after any failure `useKernel_` stays false and Open walks.
    const long probe = OpenAt2(root.Get(), ".", O_PATH | O_DIRECTORY);
    if (probe >= 0) {
        close(static_cast<int>(probe));
        useKernel_ = true;
    }
}

UniqueFd ConfinedOpener::Open(int root, std::string_view relative, int flags, int& error) const {
    return useKernel_ ? OpenWithKernel(root, relative, flags, error)
                      : Walk(root, relative, flags, error);
}

UniqueFd ConfinedOpener::OpenWithKernel(int root, std::string_view relative, int flags,
                                        int& error) const {
    // The kernel answers an empty path with ENOENT, so the root itself is asked for as ".".
    const std::string path = relative.empty() ? std::string(".") : std::string(relative);
    // Only EAGAIN is tried again; if the eighth attempt still meets it, the caller gets EAGAIN.
    for (int attempt = 0; attempt < RaceRetries; ++attempt) {
        const long fd = OpenAt2(root, path.c_str(), flags);
        if (fd >= 0) {
            return UniqueFd(static_cast<int>(fd));
        }
        error = errno;
        // EAGAIN: a rename raced with the resolution; the kernel asks us to retry.
        if (error != EAGAIN) {
            break;
        }
    }
    return UniqueFd();
}

UniqueFd ConfinedOpener::Walk(int root, std::string_view relative, int flags, int& error) const {
    std::vector<UniqueFd> below;  // the directories walked into, outermost first
    std::deque<std::string> pending = SplitPath(relative);
    int links = 0;
    // The directory in which the next name is looked up; the caller's `root` is never put in
    // `below`, so popping cannot go past it.
    const auto current = [&] { return below.empty() ? root : below.back().Get(); };
    while (!pending.empty()) {
        const std::string name = std::move(pending.front());
        pending.pop_front();
        if (name.empty() || name == ".") {
            continue;
        }
        // Going up pops the stack instead of asking the kernel for "..", so a directory moved
        // elsewhere during the walk cannot lead outside the root.
        if (name == "..") {
            if (!below.empty()) {
                below.pop_back();  // at the root, ".." stays
            }
            continue;
        }
        // With O_PATH and O_NOFOLLOW a link is opened itself, not its target, so fstat can tell
        // what the name is before anything is followed.
        UniqueFd step(openat(current(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!step.Valid() || fstat(step.Get(), &info) != 0) {
            error = errno;
            return UniqueFd();
        }
        if (S_ISLNK(info.st_mode)) {
            std::string target;
            // The count runs over the whole walk, not per name, which also ends links that point
            // at each other.
            if (++links > MaxLinks) {
                error = ELOOP;
                return UniqueFd();
            }
            if (!ReadLink(step.Get(), "", target, error)) {
                return UniqueFd();
            }
            if (!target.empty() && target.front() == '/') {
                below.clear();  // an absolute link starts again at the drive's root
            }
            std::deque<std::string> expanded = SplitPath(target);
            // The link itself was not pushed, so a relative target starts in the link's own
            // directory. With "d" still pending, a link to "../c" leaves "..", "c", "d".
            pending.insert(pending.begin(), expanded.begin(), expanded.end());
            continue;
        }
        if (pending.empty()) {
            if ((flags & O_DIRECTORY) && !S_ISDIR(info.st_mode)) {
                error = ENOTDIR;
                return UniqueFd();
            }
            // An O_PATH descriptor cannot read or write, so the last name is opened a second time
            // with the caller's flags; the device and inode must then match the first look.
            UniqueFd opened(openat(current(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
            struct stat again {};
            if (!opened.Valid() || fstat(opened.Get(), &again) != 0) {
                error = errno;
                return UniqueFd();
            }
            if (again.st_dev != info.st_dev || again.st_ino != info.st_ino) {
                error = EAGAIN;  // replaced between the two looks
                return UniqueFd();
            }
            return opened;
        }
        if (!S_ISDIR(info.st_mode)) {
            error = ENOTDIR;
            return UniqueFd();
        }
        below.push_back(std::move(step));
    }
    // Reached when no last name was left to open: an empty path, one ending in "." or "..", or a
    // link to "/". The directory the walk stands in is the result.
    UniqueFd opened(openat(current(), ".", flags | O_CLOEXEC));
    if (!opened.Valid()) {
        error = errno;
    }
    return opened;
}

}  // namespace korax::platform
