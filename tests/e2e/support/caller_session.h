// The caller's side of an end-to-end test: a terminal emulator (libvterm,
// 80 x 25, code page bytes taken as they are, or decoding UTF-8) on the caller's end of the
// line, optionally speaking telnet. It types keys, answers the door's
// cursor question as a real terminal does, and renders what the caller sees.
//
// CallerSession also starts the door as a board would: DOOR.SYS in a node
// directory naming COM1, the board's files beside it, and KORAX_COM1=fd:3 on
// one end of a socket pair.
// A scenario is a few lines:
//
//   TempDir node;
//   CallerSession caller(node);
//   caller.Type("DIR\r");
//   ASSERT_TRUE(caller.WaitForText("bytes free"));
//   EXPECT_EQ(caller.Row(3), "...");
//
// or, with the command's whole output as lines, however far it scrolled:
//
//   EXPECT_EQ(caller.Run("VOL"), (std::vector<std::string>{"", "Volume in ..."}));
//
// Rows and columns are 1-based; colours are the door's PC colour numbers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/korax_process.h"
#include "support/reserved_port.h"

struct VTerm;
struct telnet_t;
union telnet_event_t;

namespace korax::e2e {

using namespace std::chrono_literals;

class CallerTerminal {
  public:
    enum class Protocol { Raw, Telnet };

    // Takes over a connected socket.
    CallerTerminal(int socket, Protocol protocol);
    virtual ~CallerTerminal();
    CallerTerminal(const CallerTerminal&) = delete;
    CallerTerminal& operator=(const CallerTerminal&) = delete;

    // Keys as the caller's terminal sends them (through telnet on a telnet line).
    void Type(std::string_view keys);
    // Bytes exactly as given, past telnet (to send what a client would not).
    void SendRaw(std::string_view bytes);
    // Waits until the door shows its prompt and waits for a line (for an ANSI
    // caller: it has asked the cursor question; keys typed before the answer
    // are kept). The prompt's row, or 0 when it did not come.
    int WaitForPrompt(std::chrono::milliseconds limit = 10s);
    // Reads the line until the text shows on the caller's screen.
    bool WaitForText(std::string_view text, std::chrono::milliseconds limit = 10s);
    // Reads the line until the text has come `count` times in what the door
    // sent (a page question asked for the second time, for instance).
    bool WaitForTimes(std::string_view text, int count, std::chrono::milliseconds limit = 10s);
    bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s);
    // Reads whatever arrives for a while.
    void Pump(std::chrono::milliseconds duration);

    std::string Row(int row) const;          // the row's text, trailing blanks removed
    std::string ScreenText() const;          // all rows, one per line
    int RowOf(std::string_view text) const;  // the last row showing the text, 0 for none
    int Foreground(int column, int row) const;
    int Background(int column, int row) const;
    int CursorColumn() const;
    int CursorRow() const;
    // Every line the caller has seen scroll off the top, then the rows of
    // the screen down to the cursor's, trailing blanks removed. A cleared
    // screen's rows are gone, as on a real terminal.
    std::vector<std::string> Transcript() const;

    // The bytes as they came off the line (before telnet decoding).
    const std::string& Received() const { return received_; }
    // Telnet negotiation the door sent: "WILL 1", "DO 3", ...
    const std::vector<std::string>& Negotiation() const { return negotiation_; }
    // True once the door has closed the line.
    bool LineClosed() const { return closed_; }
    // The caller's terminal decodes UTF-8 (rather than taking each byte as
    // a character of its own, as a CP437 terminal does).
    void DecodeUtf8();
    // The caller's terminal stops answering the cursor question.
    void StopAnsweringCursorQuestions() { answerQuestions_ = false; }
    // The caller hangs up.
    void HangUp();

    // What a terminal with ZMODEM auto-download does: reads the line until a
    // ZMODEM sender announces itself (rz, CR, **, CAN, B00; none of it is
    // shown), then runs a real `rz` in `directory` and passes the transfer
    // between the line and rz, through telnet on a telnet line, until rz
    // ends, or the line closes. With `interruptAfter`, once that many bytes
    // of the transfer have come, `interrupt` runs (by default the caller
    // hangs up and rz is killed). rz's exit code (128 + the signal when one
    // ended it), or -1 when no sender came within `limit`.
    int ReceiveWithRz(const std::string& directory,
                      std::size_t interruptAfter = static_cast<std::size_t>(-1),
                      const std::function<void()>& interrupt = {},
                      std::chrono::milliseconds limit = 60s);
    // What rz wrote on its standard error in the last download.
    const std::string& RzErrors() const { return rzErrors_; }

    // A place in the conversation: the transcript's line at the cursor (the
    // prompt, where a command will be typed) and the bytes received so far.
    struct Mark {
        std::size_t Line = 0;
        std::size_t Byte = 0;
    };
    Mark Here() const;
    // Waits for the next prompt after the line that began at the mark was
    // entered, and gives what was written between: the lines after that
    // line, without the empty line the prompt comes after. When no prompt
    // came, one line saying so, then the screen.
    std::vector<std::string> OutputSince(Mark mark, std::chrono::milliseconds limit = 10s);
    // Types a command line and Enter at the prompt, and gives its output.
    std::vector<std::string> Run(std::string_view commandLine);
    // The same for a command that asks questions: each answer is typed once
    // the next question waits (the line ends in "] ", as the door's answer
    // lists do). When a question does not come, one line saying so, then
    // the screen.
    std::vector<std::string> RunAnswering(std::string_view commandLine,
                                          const std::vector<std::string>& answers);

  private:
    static void TerminalOutput(const char* bytes, std::size_t length, void* self);
    static void TelnetEvent(telnet_t* telnet, telnet_event_t* event, void* self);
    struct ScreenEvents;  // libvterm's screen callbacks
    void Show(const char* bytes, std::size_t length);
    // The transfer's bytes from the line, to rz.
    void PassToReceiver(const char* bytes, std::size_t length);
    void WriteLine(const char* bytes, std::size_t length);
    bool ReadOnce(int timeoutMilliseconds);

    int socket_ = -1;
    VTerm* terminal_ = nullptr;
    telnet_t* telnet_ = nullptr;
    std::string received_;
    std::string pendingEscape_;  // the start of a sequence a read cut off
    std::vector<std::string> negotiation_;
    std::vector<std::string> scrolledOff_;
    bool closed_ = false;
    bool answerQuestions_ = true;
    // The download: watching for a sender, the sender seen, rz's end.
    bool watchingForSender_ = false;
    bool senderSeen_ = false;
    int receiver_ = -1;
    std::string toReceiver_;         // what came with the sender's announcement
    bool receiverFinished_ = false;  // rz sent ZFIN
    bool overAndOut_ = false;        // the sender's "OO" has passed
    std::string afterDownload_;      // for the screen once rz has ended
    std::string rzErrors_;

  protected:
    // For a session that connects only after the door is started.
    void Attach(int socket) { socket_ = socket; }
};

struct CallerOptions {
    std::string DoorSysText = e2e::DoorSys("COM1:", "Test Caller", 60, true);
    // The board's files (korax-boardfiles' description) written into the
    // node; @NODE@ stands for the node's DOS path. Empty: none are written.
    std::string BoardDescription = "[config]\nDataDir = @NODE@\\\n";
    std::vector<std::pair<std::string, std::string>> Environment;
    std::vector<std::string> Arguments;
    std::vector<int> IgnoredSignals;  // the door starts with these ignored
    std::string WorkingDirectory;     // the door's; empty: the node directory
    // The door waits on a listening address (listen:127.0.0.1:PORT) and
    // the caller connects and speaks telnet, instead of fd:3.
    bool Telnet = false;
    // The caller's terminal decodes UTF-8.
    bool Utf8Terminal = false;
    // A program that starts the door (its path, then its arguments; the
    // door and its arguments follow), such as unshare for a private mount.
    std::vector<std::string> Wrapper;
    // DOOR.SYS and the board's files in a directory of their own, drive N
    // with access none (/D:N:\ and /T:N:\), as a sysop who maps drives
    // keeps them: no program started for the caller reaches them. The
    // board description's DataDir is then N:\.
    bool NodeFilesOnDriveN = false;
    // Programs (a path relative to drive N's directory, a script) written
    // there, executable, before the door starts.
    std::vector<std::pair<std::string, std::string>> NodePrograms;
};

class CallerSession : public CallerTerminal {
  public:
    CallerSession(TempDir& node, CallerOptions options = {});

    KoraxProcess& Door() { return *door_; }
    // The host directory of drive N with NodeFilesOnDriveN, else empty.
    std::string NodeFilesDirectory() const { return nodeFiles_ ? nodeFiles_->Path() : ""; }
    // The door's local screen now (asked for while it runs), row by row.
    std::string LocalRow(int row);

  private:
    std::unique_ptr<testing::ReservedPort> port_;
    std::unique_ptr<TempDir> nodeFiles_;  // drive N, with NodeFilesOnDriveN
    std::unique_ptr<KoraxProcess> door_;
};

// CallerOptions::Wrapper for a door in a private mount namespace whose
// mountPoint is a small file system of its own (tmpfs of `size`, as mount
// takes it: "1m"); empty where that is not permitted here (unshare -m and
// mount need the right to mount). The door sees the small file system at
// mountPoint; the test at /proc/<door>/root/<mountPoint>.
std::vector<std::string> SmallDriveWrapper(const std::string& mountPoint, const std::string& size);

// Connects to a door's listening address on the loopback, retrying while
// the door has not bound it yet; the socket, or -1 after 10 s.
int ConnectTo(int port);

}  // namespace korax::e2e
