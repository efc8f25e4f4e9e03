#include "platform/log/log_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "platform/system/standard_error.h"

namespace korax::platform {

std::unique_ptr<AppendLogFile> AppendLogFile::Open(const std::string& path) {
    UniqueFd descriptor(
        open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0640));
    if (!descriptor.Valid()) {
        WriteStandardError("korax: KORAX_LOG: cannot open " + path + ": " + strerror(errno) +
                           "; the session is not logged");
        return nullptr;
    }
    return std::unique_ptr<AppendLogFile>(new AppendLogFile(path, std::move(descriptor)));
}

void AppendLogFile::Append(std::string_view line) {
    ssize_t written = 0;
    do {
        written = write(descriptor_.Get(), line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    // A short write is not finished with a second one: another node's line
    // could come between the two parts.
    if (written == static_cast<ssize_t>(line.size()) || failureReported_) {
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

}  // namespace korax::platform
