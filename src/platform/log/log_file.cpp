#include "platform/log/log_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/system/standard_error.h"

namespace korax::platform {

namespace {

// What is at a path that is not a regular file, as the refusal names it;
// empty for a regular file or nothing at all.
std::string NotARegularFile(const struct stat& status) {
    switch (status.st_mode & S_IFMT) {
        case S_IFREG:
            return "";
        case S_IFLNK:
            return "a symbolic link";
        case S_IFIFO:
            return "a FIFO";
        case S_IFSOCK:
            return "a socket";
        case S_IFCHR:
            return "a character device";
        case S_IFBLK:
            return "a block device";
        case S_IFDIR:
            return "a directory";
        default:
            return "not a file";
    }
}

}  // namespace

UniqueFd OpenLogForAppending(std::string_view setting, const std::string& path,
                             std::string_view without) {
    const auto refuse = [&](const std::string& why) {
        WriteStandardError("korax: " + std::string(setting) + ": " + why + "; " +
                           std::string(without));
        return UniqueFd();
    };
    // O_NONBLOCK: a FIFO with nobody reading it must not hold the door in
    // its open (it fails at once with ENXIO, or opens and is refused below).
    UniqueFd descriptor(open(path.c_str(),
                             O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC |
                                 O_NOCTTY,
                             0640));
    struct stat status {};
    if (!descriptor.Valid()) {
        const int error = errno;
        // The link or the FIFO itself is what a sysop needs to hear of,
        // not ELOOP or ENXIO.
        if (lstat(path.c_str(), &status) == 0 && !NotARegularFile(status).empty()) {
            return refuse(path + " is " + NotARegularFile(status) + ", not a regular file");
        }
        return refuse("cannot open " + path + ": " + strerror(error));
    }
    if (fstat(descriptor.Get(), &status) != 0) {
        return refuse("cannot open " + path + ": " + strerror(errno));
    }
    if (!NotARegularFile(status).empty()) {
        return refuse(path + " is " + NotARegularFile(status) + ", not a regular file");
    }
    return descriptor;
}

std::unique_ptr<AppendLogFile> AppendLogFile::Open(const std::string& path) {
    UniqueFd descriptor = OpenLogForAppending("KORAX_LOG", path, "the session is not logged");
    if (!descriptor.Valid()) {
        return nullptr;
    }
    return std::unique_ptr<AppendLogFile>(new AppendLogFile(path, std::move(descriptor)));
}

void AppendLogFile::Append(std::string_view line) {
    // The line feed that ends a cut line travels with the next line, in its
    // one write.
    std::string text;
    if (lineCut_) {
        text = "\n";
    }
    text += line;
    ssize_t written = 0;
    do {
        written = write(descriptor_.Get(), text.data(), text.size());
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(text.size())) {
        lineCut_ = false;
        return;
    }
    // A short write is not finished with a second one: another node's line
    // could come between the two parts.
    if (written > 0) {
        lineCut_ = text[static_cast<std::size_t>(written) - 1] != '\n';
    }
    if (failureReported_) {
        return;
    }
    failureReported_ = true;
    const char* reason = written < 0 ? strerror(errno) : "the line was cut short";
    WriteStandardError("korax: KORAX_LOG: cannot write " + path_ + ": " + reason);
}

std::string AppendLogFile::Timestamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    const long offset = local.tm_gmtoff / 60;
    const long hours = (offset < 0 ? -offset : offset) / 60;
    const long minutes = (offset < 0 ? -offset : offset) % 60;
    char text[64];
    snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900,
             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
             offset < 0 ? '-' : '+', hours, minutes);
    return text;
}

std::unique_ptr<LogFile> OpenSessionLogFile() {
    const char* path = getenv("KORAX_LOG");
    if (path == nullptr || *path == '\0') {
        return nullptr;
    }
    return AppendLogFile::Open(path);
}

UniqueFd OpenChildLogFile() {
    const char* path = getenv("KORAX_CHILD_LOG");
    if (path == nullptr || *path == '\0') {
        return UniqueFd();
    }
    return OpenLogForAppending("KORAX_CHILD_LOG", path,
                               "the programs' messages go to /dev/null");
}

}  // namespace korax::platform
