// The sysop's log files: the session log (KORAX_LOG), lines appended whole,
// each in one write(2) on a descriptor opened with O_APPEND, so that the
// doors of several nodes can share one file without their lines
// interleaving; and the children's log (KORAX_CHILD_LOG), where the
// programs a headless node starts write their messages.
//
// Both are opened the same careful way: never through a symbolic link
// (another local user could point one at a file of the door's user), never
// waiting in the open (a FIFO with no reader), and only a regular file is
// taken. A log that cannot be opened or written is said once on standard
// error and the door goes on without it.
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

// Opens a log for appending (created 0640 when missing): invalid when it
// cannot be opened or is no regular file, after one line on standard error
// naming the setting, the path and why, and what goes without it (`without`,
// for instance "the session is not logged").
UniqueFd OpenLogForAppending(std::string_view setting, const std::string& path,
                             std::string_view without);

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
    // The last write ended inside a line (a full disk cut it short): the
    // next line begins with a line feed, so that it does not run on from
    // the cut one.
    bool lineCut_ = false;
};

// The file KORAX_LOG names, or null when it is unset or cannot be opened.
std::unique_ptr<LogFile> OpenSessionLogFile();

// The file KORAX_CHILD_LOG names, opened as the session log is; invalid when
// it is unset or cannot be opened.
UniqueFd OpenChildLogFile();

}  // namespace korax::platform
