// Starts the built programs as a board would: in a working directory, with
// arguments, environment settings and inherited descriptors, and collects
// the exit code and the local screen dump.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_tree.h"

namespace korax::e2e {

// A node or work directory: a test tree (tests/support/temp_tree.h) named
// by its root.
class TempDir : public testing::TempTree {
  public:
    const std::string& Path() const { return Root(); }
    using TempTree::Path;  // Path(relative)
    // Writes a file below the directory (creating parent directories).
    void Write(const std::string& relative, const std::string& content) const {
        File(relative, content);
    }
};

// A DOOR.SYS as a board writes it; the fields KORAX reads are arguments.
std::string DoorSys(const std::string& port, const std::string& caller, int minutesLeft, bool ansi,
                    int node = 1, int speed = 38400);

struct Launch {
    std::string Program;                 // defaults to the built korax
    std::vector<std::string> Arguments;  // after the program name
    std::string WorkingDirectory;
    // Added to a clean environment, replacing its defaults of the same name.
    std::vector<std::pair<std::string, std::string>> Environment;
    // Descriptors the child inherits: child number <- parent descriptor.
    std::vector<std::pair<int, int>> Descriptors;
    // When set, the child's standard input, output and error are this
    // descriptor (a pseudo-terminal's slave side, for instance).
    int Terminal = -1;
    // Signals the child is started with ignored, as a board's script that
    // starts it in the background leaves SIGINT and SIGQUIT.
    std::vector<int> IgnoredSignals;
    // When not -1 (and the tests run as root), the child runs as this user
    // and the group of the same number, without supplementary groups.
    int User = -1;
};

// The warning a door started as root writes first on standard error; empty
// when the tests do not run as root.
std::string RootWarningHere();
// The line a door on a remote line writes at start when drive C is the
// host's root (no drive mapped).
extern const std::string HostRootWarning;

class KoraxProcess {
  public:
    explicit KoraxProcess(Launch launch);
    ~KoraxProcess();  // kills the child if it is still running
    KoraxProcess(const KoraxProcess&) = delete;
    KoraxProcess& operator=(const KoraxProcess&) = delete;

    // Waits for the end; false when it did not end in time.
    bool WaitForExit(std::chrono::milliseconds limit = std::chrono::seconds(10));
    bool Running();
    int ExitCode() const { return exitCode_; }
    int Pid() const { return pid_; }
    // Waits until the door sits blocked, waiting for input, using no CPU
    // (a door idle at its prompt); false when it ended or did not settle.
    bool WaitUntilIdle(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Ends the door as a board or the system would, with SIGTERM, and waits.
    bool Terminate(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // True when the door was ended by a signal's default action rather
    // than by ending itself.
    bool KilledBySignal() const { return exitCode_ > 128; }
    // What the child wrote on standard error (when no terminal was given).
    std::string StandardError() const;
    void Signal(int signal) const;
    // Asks the running door for its local screen (SIGUSR1) and waits for the
    // dump; false when none came in time. ScreenRow then reads it.
    bool RequestScreenDump(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // The local screen as the door left it (or as RequestScreenDump got it):
    // 25 text rows, then 25 rows of attributes in hex. Empty before either.
    std::string ScreenDump() const;
    std::string ScreenRow(int row) const;     // 1-based, 80 characters (UTF-8)
    std::string AttributeRow(int row) const;  // 160 hex digits

  private:
    int pid_ = -1;
    int exitCode_ = -1;
    testing::TempTree files_;  // the screen dump and standard error
    std::string dumpPath_;
    std::string errorPath_;
};

// The DOS form of a host path with no drives mapped: drive C is the root.
std::string DosPath(const std::string& hostPath);

// Runs korax-boardfiles write on a description; the tool's exit code, with
// what it wrote on standard error appended to `errors` when given.
int WriteBoardFiles(const TempDir& dir, const std::string& description, const std::string& outDir,
                    std::string* errors = nullptr);
// The board's files in a node that is its own data directory, as most
// tests want them; korax-boardfiles' exit code, as WriteBoardFiles.
int WriteNodeBoardFiles(const TempDir& node, std::string* errors = nullptr);

}  // namespace korax::e2e
