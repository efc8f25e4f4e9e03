// The session log's file (KORAX_LOG): lines appended whole, each in one
// write(2) on a descriptor opened with O_APPEND, so that the doors of
// several nodes can share one file without their lines interleaving.
//
// A log that cannot be opened or written is said once on standard error
// and the door goes on without it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/system/unique_fd.h"

namespace korax::platform {

class LogFile {
  public:
    virtual ~LogFile() = default;
    // One whole line, its line feed included.
    virtual void Append(std::string_view line) = 0;
    // The moment of the line: ISO 8601 local time with the offset from UTC,
    // for instance 2026-12-22T10:15:03+01:00.
    virtual std::string Timestamp() = 0;
};

class AppendLogFile final : public LogFile {
  public:
    // Null when the file cannot be opened; the reason is then on standard error.
    static std::unique_ptr<AppendLogFile> Open(const std::string& path);

    void Append(std::string_view line) override;
    std::string Timestamp() override;

  private:
    AppendLogFile(std::string path, UniqueFd descriptor)
        : path_(std::move(path)), descriptor_(std::move(descriptor)) {}

    std::string path_;
    UniqueFd descriptor_;
    bool failureReported_ = false;
};

// The file KORAX_LOG names, or null when it is unset or cannot be opened.
std::unique_ptr<LogFile> OpenSessionLogFile();

}  // namespace korax::platform
