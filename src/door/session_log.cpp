/*
 * Writes the session's events to the installed log file, one line per event. Each SessionLog
 * method builds an Event, which starts the line, gathers fields and appends the finished line when
 * it is destroyed. With no log file installed the same calls run and write nothing. Start must
 * come before End, and the first end reason noted is the one End reports.
 */
#include "door/session_log.h"

#include <array>
#include <optional>
#include <string>

#include "door/caller_terminal.h"
#include "door/door_link.h"
#include "platform/system/end_signals.h"
#include "platform/system/services.h"
#include "util/log_line.h"

namespace korax::door {

namespace {

constexpr std::array<std::string_view, 6> FileChangeWords = {
    "deleted", "copied", "moved", "renamed", "made", "removed",
};

// Indexed by the numeric value of EndReason, so the words must stay in the enumerators' order;
// FileChangeWords depends on FileChange in the same way.
constexpr std::array<std::string_view, 7> EndReasonWords = {
    "exit", "alt-x", "out-of-time", "output-overflow", "lost-call", "signal", "failure",
};

// A line begun with the time, the node and the event; null when no log is kept.
class Event {
  public:
    explicit Event(std::string_view name) : file_(platform::Installed().Log) {
        if (file_ != nullptr) {
            line_.emplace(file_->Timestamp());
            line_->Field("node", Link().NodeNumber).Field("event", name);
        }
    }
    // A chained temporary is written at its semicolon, a named Event when its function returns, so
    // fields added conditionally still land on the same line.
    ~Event() {
        if (file_ != nullptr) {
            file_->Append(line_->Text());
        }
    }
    // A copy would append the same line a second time from its own destructor.
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    Event& Field(std::string_view key, std::string_view value) {
        if (file_ != nullptr) {
            line_->Field(key, value);
        }
        return *this;
    }
    Event& Field(std::string_view key, std::int64_t value) {
        if (file_ != nullptr) {
            line_->Field(key, value);
        }
        return *this;
    }

  private:
    platform::LogFile* file_;
    std::optional<util::LogLine> line_;
};

// The backend part of the driver's identification ("...: fd:3"); "local"
// without a port.
std::string LineBackend(const DoorLink& link) {
    if (!link.IsRemote()) {
        return "local";
    }
    const std::string ident = link.DriverId();
    // Splits at the last colon followed by a space: "...: fd:3" gives "fd:3", whose own colon has
    // no space after it. Without such a separator the whole identification is used.
    const std::size_t colon = ident.rfind(": ");
    return colon == std::string::npos ? ident : ident.substr(colon + 2);
}

}  // namespace

SessionLog& Log() {
    static SessionLog log;
    return log;
}

void SessionLog::Start(const DoorLink& link) {
    started_ = true;
    Event("start")
        .Field("caller", link.CallerName)
        .Field("speed", link.ConnectSpeed)
        .Field("minutes", link.MinutesLeft)
        .Field("line", LineBackend(link))
        .Field("charset", CharsetWord(link.CallerCharset));
}

void SessionLog::CommandLine(std::string_view line) {
    Event("command").Field("line", line);
}

void SessionLog::ErrorShown(std::string_view message) {
    Event("error").Field("text", message);
}

void SessionLog::FileChanged(FileChange change, std::string_view path, std::string_view to) {
    Event event("file");
    event.Field("change", FileChangeWords[static_cast<std::size_t>(change)]).Field("path", path);
    if (!to.empty()) {
        event.Field("to", to);
    }
}

void SessionLog::FileSent(char protocol, std::string_view path, int exitStatus) {
    Event("send")
        .Field("protocol", std::string_view(&protocol, 1))
        .Field("path", path)
        .Field("status", exitStatus);
}

void SessionLog::ChildRun(std::string_view commandLine, int exitStatus, int startError) {
    Event event("child");
    event.Field("command", commandLine);
    // A nonzero startError takes the place of the exit status; the line never carries both.
    if (startError != 0) {
        event.Field("error", startError);
    } else {
        event.Field("status", exitStatus);
    }
}

void SessionLog::NoteEndReason(EndReason reason) {
    // Later reasons are ignored: a call lost after OutOfTime was noted still ends as
    // "out-of-time".
    if (!reasonNoted_) {
        reason_ = reason;
        reasonNoted_ = true;
    }
}

void SessionLog::End(const DoorLink& link) {
    // Without a start line there is no end line, and a repeated call adds no second one.
    if (!started_ || ended_) {
        return;
    }
    ended_ = true;
    Event event("end");
    event.Field("reason", EndReasonWords[static_cast<std::size_t>(reason_)]);
    if (reason_ == EndReason::Signal) {
        event.Field("signal", platform::EndSignalName());
    }
    event.Field("minutes", link.MinutesLeft);
}

}  // namespace korax::door
