// The DoorLink: the one object through which the door talks to its caller.
// It extends the FOSSIL port with what the door knows about the call, reads
// DOOR.SYS, and carries out output to both screens, input from both
// keyboards, time accounting, the output-stall watch, screen save and
// restore, and leaving.
//
// Output goes to the remote line (in UTF-8 for a caller whose terminal
// decodes it) and is drawn on the local screen by the door's own ANSI
// emulation; the local main window is rows 1 to 24,
// row 25 is the status line.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/local_console.h"
#include "serial/fossil_port.h"
#include "util/calendar.h"

namespace korax::door {

// The character set the caller's terminal decodes: code page 437, as
// terminals made for boards do, or UTF-8, as today's terminals do.
enum class Charset { Cp437, Utf8 };
// What the sysop asked for (KORAX_CHARSET): the door finds out for itself
// (Auto), or one of the two.
enum class CharsetSetting { Auto, Cp437, Utf8 };
// What the caller's DEL (127) is (KORAX_DEL_KEY): Backspace for a UTF-8
// caller and Delete for a CP437 one (ByCharset), or the one the sysop chose.
enum class DelKeySetting { ByCharset, Backspace, Delete };

struct CursorPosition {
    std::uint8_t Column = 1;
    std::uint8_t Row = 1;
};

// What KORAX takes from a DOOR32.SYS, the drop file of the boards that run
// native doors: line 1 the comm type, 2 the inherited handle, 3 the speed,
// 6 the real name, 7 the handle (alias), 9 the minutes left, 10 the
// emulation, 11 the node.
struct Door32Sys {
    enum class Comm { Local = 0, Serial = 1, Telnet = 2 };
    Comm CommType = Comm::Local;
    int Handle = -1;
    std::int32_t Speed = 0;
    std::string CallerName;
    std::uint16_t MinutesLeft = 0;
    bool Ansi = false;
    std::uint8_t Node = 0;
};

// Reads the lines of a DOOR32.SYS. Numbers are read as DOOR.SYS reads
// them, except the comm type and the handle, which name the caller's line
// and are never guessed: a file of fewer than 11 lines, a comm type other
// than 0, 1 or 2, a handle that is no descriptor the door was started with
// (or, for telnet, not a socket) give nullopt, with the line number and the
// reason ("handle 5 is not an open descriptor").
std::optional<Door32Sys> ReadDoor32Sys(const std::vector<std::string>& lines, int& badLine,
                                       std::string& reason);

// The line a DOOR32.SYS names for COM1: "telnet-fd:N", "fd:N"; empty for
// local mode.
std::string Door32Line(const Door32Sys& file);

class DoorLink : public serial::FossilPort {
  public:
    // Reads DOOR.SYS under exactly the given name and opens the port.
    bool Init(const std::string& doorSysPath);
    // The same from a DOOR32.SYS already read: its line is COM1, or none.
    bool Init(const Door32Sys& file);
    // False when the last Init failed at its drop file (missing or
    // unreadable), true when it failed at the port.
    bool DropFileRead() const { return dropFileRead_; }
    // The COM port the drop file named (0: none), whether or not it opened.
    std::uint8_t RequestedPort() const { return requestedPort_; }
    // The host directory DOOR.SYS was looked for in, for the sysop's log
    // when it is not there.
    std::string LookedIn;

    // Output (both sides).
    void Write(std::string_view text);
    void WriteLine(std::string_view text);
    // Lines each ended by LineEnd, as WriteLine sends them, written in one:
    // one handing to the line and one drawing for the lot.
    void WriteLines(std::string_view lines);
    // What WriteLine sends to the remote after a line.
    static constexpr std::string_view LineEnd = "\n\r";
    // The same for the lines of a text (a file, an archiver's output): for a
    // UTF-8 caller a line that is UTF-8 already goes out as it stands.
    void WriteTextLine(std::string_view line);
    void WriteTextLines(std::string_view lines);
    void SetColour(std::uint8_t foreground, std::uint8_t background);
    void SetForeground(std::uint8_t foreground);
    void SetBackground(std::uint8_t background);

    // Input (both keyboards).
    std::uint8_t ReadKey();
    std::uint8_t PeekKey();
    // Keys that came from the remote line before the editor was ready for
    // them (while it waited for the answer to its cursor question): ReadKey
    // and PeekKey take them, in order, before the line's next character.
    void KeepTypedAhead(std::string_view keys);

    // The caller's character set: the one asked for, or for Auto the one
    // the terminal of an ANSI caller on a remote line shows it decodes
    // (CP437 for every other caller). Before the first screen is drawn.
    void ChooseCharset();
    // Whether the caller's DEL (127) is Backspace rather than Delete.
    bool DelIsBackspace() const;

    // Housekeeping.
    bool CheckTime();
    // How long until CheckTime finds the caller's time up, by the clock now.
    std::chrono::milliseconds TimeLeft();
    [[noreturn]] void Leave();
    void DrawStatusLine();
    // Row 25 blank again, as before the door drew it.
    void ClearStatusLine();
    void SaveScreen();
    void RestoreScreen();

    void OutputStalled() override;
    void OutputStillStalled() override;
    void OutputResumed() override;

    // True when the call is gone: the line shows no carrier where it showed
    // one (the caller hung up, the connection was reset or closed), or a
    // signal asked the door to end. Looks at Status as last refreshed.
    bool CallLost();

    // The carrier-detect bit of the driver's status word.
    static constexpr std::uint16_t CarrierDetect = 0x0080;

    std::string CallerName;  // at most 40 characters
    std::uint16_t StallStartMinutes = 0;
    std::uint16_t MinutesLeft = 0;
    util::DateTime ReferenceTime;
    bool AnsiEnabled = false;
    std::uint8_t PendingScanCode = 0;
    std::uint8_t StallForeground = 7;
    std::uint8_t StallBackground = 0;
    CursorPosition StallCursor;
    CursorPosition SavedCursor;
    std::uint8_t NodeNumber = 0;
    std::int32_t ConnectSpeed = 0;
    platform::ScreenImage ScreenBuffer{};
    CharsetSetting CharsetChoice = CharsetSetting::Auto;
    DelKeySetting DelKeyChoice = DelKeySetting::ByCharset;
    Charset CallerCharset = Charset::Cp437;

  private:
    // The state a call starts with, before its drop file is read.
    void Reset();
    // Opens the port with the drop file's values; the status line meanwhile.
    bool OpenPort(std::uint8_t portNo, std::uint8_t parity, std::uint8_t dataBits,
                  std::int32_t baud);
    // Draws text on the local screen through the ANSI emulation.
    void ShowLocally(std::string_view text);
    // The same for lines each ended by LineEnd, then the time check.
    void ShowLines(std::string_view lines);
    // The text as the caller's terminal reads it (for a UTF-8 caller, in
    // remoteText_).
    std::string_view ForRemote(std::string_view text);
    // Leaves when the caller's time is up or the door was told to end.
    void EndIfTimeOrToldTo();
    // After an ESC from the remote: whether another character arrives
    // within a short, fixed wait.
    bool RemoteCharSoon();
    // Sleeps until a key may have come or the next minute is to be charged.
    void WaitForKeyOrMinute();
    // The remote side as ReadKey sees it: the kept keys, then the line.
    bool RemoteCharWaiting();
    std::uint8_t TakeRemoteChar();
    // Remote characters taken that turned out to be keys of their own: the
    // next ones ReadKey takes.
    void PutBack(std::string_view keys);

    bool carrierSeen_ = false;
    bool dropFileRead_ = false;
    std::uint8_t requestedPort_ = 0;
    // The last reckoning of CheckTime: the clock's reading and the reference
    // time it was made for, the reading packed, and the seconds between them.
    util::DateTime checkedTime_;
    util::DateTime checkedReference_;
    util::PackedDateTime checkedNow_ = util::PackDateTime(util::DateTime{});
    std::int32_t checkedElapsed_ = 0;
    std::string remoteText_;
    std::string typedAhead_;
    std::size_t typedAheadTaken_ = 0;
};

// The caller's default transfer-protocol letter from DOOR.SYS; NUL for none.
extern char DefaultProtocol;

// The one link of this run, created by start-up and never destroyed.
DoorLink& Link();

// The local cursor position of the current window.
CursorPosition LocalCursor();

// Carries out one text on the cell screen as the local ANSI emulation does;
// SavedCursor is the pair the save and restore sequences use.
void EmulateAnsi(platform::CellScreen& screen, CursorPosition& savedCursor, std::string_view text);

}  // namespace korax::door
