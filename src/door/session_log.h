// The session log (KORAX_LOG): one line per event of the call, for the sysop
// of a node nobody watches. Each event kind has one call; every call does
// nothing when no log is kept.
//
// A line is the time, the node, the event and its fields (util/log_line.h):
//
//   2026-12-22T10:15:03+01:00 node=1 event=command line="DIR /W"
//
// Paths are the DOS paths the caller sees.
#pragma once

#include <cstdint>
#include <string_view>

namespace korax::door {

class DoorLink;

// How a file was changed.
enum class FileChange { Deleted, Copied, Moved, Renamed, Made, Removed };

// Why the session ended.
enum class EndReason { Exit, AltX, OutOfTime, OutputOverflow, LostCall, Signal, Failure };

class SessionLog {
  public:
    // The call has begun: node, caller, speed, minutes, the line's backend
    // and the caller's character set.
    void Start(const DoorLink& link);
    // A command line as the caller typed it.
    void CommandLine(std::string_view line);
    // An error or refusal shown to the caller.
    void ErrorShown(std::string_view message);
    // A file or directory changed; `to` is the new name or the copy (empty
    // for a change with one name).
    void FileChanged(FileChange change, std::string_view path, std::string_view to = {});
    // A file sent with a protocol (its letter), and the protocol program's
    // exit status.
    void FileSent(char protocol, std::string_view path, int exitStatus);
    // A child program run: its command line and exit status, or the DOS
    // code of why it could not be started.
    void ChildRun(std::string_view commandLine, int exitStatus, int startError = 0);

    // Remembers why the session is about to end; the first reason noted
    // stands. Without one, the end is the caller's EXIT.
    void NoteEndReason(EndReason reason);
    // The session ends, for the reason noted (once, and only after Start).
    void End(const DoorLink& link);

    // For tests: forgets the noted reason.
    void Reset() { *this = SessionLog(); }

  private:
    EndReason reason_ = EndReason::Exit;
    bool reasonNoted_ = false;
    bool started_ = false;
    bool ended_ = false;
};

// The one session log of this run.
SessionLog& Log();

}  // namespace korax::door
