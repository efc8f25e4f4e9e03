/*
 * Plays the remote caller of an end-to-end test. ReadOnce takes the door's bytes off the line,
 * keeps them raw in received_, and hands them, through libtelnet on a telnet line, to Show, which
 * feeds the libvterm screen. Typed keys and the emulator's own replies both leave through
 * WriteLine. Nothing reads in the background, so the screen changes only while a waiting method
 * runs ReadOnce. Running a command rests on this: mark a place, type the line, wait for the next
 * prompt, cut the output from the transcript. CallerSession writes the node's files, starts the
 * door, then attaches the line.
 */
#include "support/caller_session.h"

#include <libtelnet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vterm.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/console/cp437.h"

namespace korax::e2e {

namespace {

constexpr int Rows = 25;
constexpr int Columns = 80;
// ANSI colour number to PC colour number.
constexpr int PcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Each entry gives an option, what this side answers for itself, and what it asks of the door. The
// caller refuses to echo but lets the door do so; the other two options are accepted in both
// directions. The entry with -1 ends the table for libtelnet.
constexpr telnet_telopt_t CallerOptionsTable[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// Gives the two connected ends of a local stream, both owned by whoever calls. They are
// close-on-exec, so a started program gets an end only through a descriptor duplicated for it.
std::pair<int, int> MakeLine() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        throw std::runtime_error("socketpair failed");
    }
    return {ends[0], ends[1]};
}

// Turns a libvterm colour into a PC colour number from 0 to 15, or -1 for an RGB colour, which has
// no such number. The defaults are tested first because a default colour can also carry an RGB or
// indexed value.
int Colour(const VTermColor& colour, bool foreground) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) && foreground) {
        return 7;
    }
    if (VTERM_COLOR_IS_DEFAULT_BG(&colour) && !foreground) {
        return 0;
    }
    if (!VTERM_COLOR_IS_INDEXED(&colour)) {
        return -1;
    }
    // The low three bits pick the hue and bit 3 is brightness, which both numberings share. Index
    // 9, bright red, gives PcColour[1] + 8 = 4 + 8 = 12.
    return PcColour[colour.indexed.idx & 7] + (colour.indexed.idx & 8);
}

// The text of a row of cells, as vterm_screen_get_text gives it (UTF-8),
// trailing blanks removed.
std::string CellsText(const VTermScreenCell* cells, int count) {
    std::string text;
    for (int column = 0; column < count; ++column) {
        const VTermScreenCell& cell = cells[column];
        // A cell never written to holds no character; a space in its place keeps the later columns
        // where they were.
        if (cell.chars[0] == 0) {
            text.push_back(' ');
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
            platform::AppendUtf8(text, static_cast<char32_t>(cell.chars[i]));
        }
    }
    // For a row of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace

// Nested in CallerTerminal so that the callback may reach scrolledOff_. libvterm calls PushLine
// with a row as it leaves the top of the screen, the last moment its text can be had; returning 1
// says that the row was taken.
struct CallerTerminal::ScreenEvents {
    static int PushLine(int columns, const VTermScreenCell* cells, void* self) {
        static_cast<CallerTerminal*>(self)->scrolledOff_.push_back(CellsText(cells, columns));
        return 1;
    }
    // libvterm keeps the pointer to this table rather than a copy, so the table has to be static.
    static constexpr VTermScreenCallbacks Callbacks = {.sb_pushline = &PushLine};
};

// A socket of -1 is allowed: the terminal then exists without a line until Attach gives it one.
// The terminal itself must be complete here, since bytes may be shown as soon as a line is
// attached.
CallerTerminal::CallerTerminal(int socket, Protocol protocol)
    : socket_(socket), terminal_(vterm_new(Rows, Columns)) {
    vterm_set_utf8(terminal_, 0);
    vterm_output_set_callback(terminal_, &CallerTerminal::TerminalOutput, this);
    VTermState* state = vterm_obtain_state(terminal_);
    // Bold text in one of the eight basic colours is then reported as its bright colour, so
    // Foreground gives 12 and not 4 for bold red.
    vterm_state_set_bold_highbright(state, 1);
    VTermScreen* screen = vterm_obtain_screen(terminal_);
    vterm_screen_set_callbacks(screen, &ScreenEvents::Callbacks, this);
    vterm_screen_reset(screen, 1);
    // On a raw line telnet_ stays null, and the other methods test that pointer to tell the two
    // protocols apart.
    if (protocol == Protocol::Telnet) {
        telnet_ = telnet_init(CallerOptionsTable, &CallerTerminal::TelnetEvent, 0, this);
    }
}

CallerTerminal::~CallerTerminal() {
    if (telnet_ != nullptr) {
        telnet_free(telnet_);
    }
    vterm_free(terminal_);
    if (socket_ >= 0) {
        close(socket_);
    }
}

// send may take only part of the bytes, so the loop goes on with the rest. When the line is gone
// the remainder is dropped without an error, and MSG_NOSIGNAL keeps SIGPIPE from ending the test
// process.
void CallerTerminal::WriteLine(const char* bytes, std::size_t length) {
    while (length > 0 && socket_ >= 0) {
        const ssize_t written = send(socket_, bytes, length, MSG_NOSIGNAL);
        if (written <= 0) {
            return;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
}

// libvterm calls this from inside vterm_input_write, for example with the cursor position after
// ESC [6n. The reply therefore goes out while Show is still handling the door's bytes. With
// answerQuestions_ off, every reply of the emulator is dropped, not just that one.
void CallerTerminal::TerminalOutput(const char* bytes, std::size_t length, void* self) {
    CallerTerminal& caller = *static_cast<CallerTerminal*>(self);
    if (!caller.answerQuestions_) {
        return;
    }
    if (caller.telnet_ != nullptr) {
        // telnet_send doubles any byte 255, which telnet would otherwise read as the start of a
        // command.
        telnet_send(caller.telnet_, bytes, length);
    } else {
        caller.WriteLine(bytes, length);
    }
}

void CallerTerminal::TelnetEvent(telnet_t*, telnet_event_t* event, void* self) {
    CallerTerminal& caller = *static_cast<CallerTerminal*>(self);
    switch (event->type) {
        // Bytes with the telnet commands already taken out. While a receiver is open they belong
        // to the transfer and must not reach the screen.
        case TELNET_EV_DATA:
            if (caller.receiver_ >= 0) {
                caller.PassToReceiver(event->data.buffer, event->data.size);
            } else {
                caller.Show(event->data.buffer, event->data.size);
            }
            break;
        // libtelnet does no input or output of its own: its negotiation answers and the encoded
        // form of what telnet_send was given both come here to be written.
        case TELNET_EV_SEND:
            caller.WriteLine(event->data.buffer, event->data.size);
            break;
        case TELNET_EV_WILL:
            caller.negotiation_.push_back("WILL " + std::to_string(event->neg.telopt));
            break;
        case TELNET_EV_WONT:
            caller.negotiation_.push_back("WONT " + std::to_string(event->neg.telopt));
            break;
        case TELNET_EV_DO:
            caller.negotiation_.push_back("DO " + std::to_string(event->neg.telopt));
            break;
        case TELNET_EV_DONT:
            caller.negotiation_.push_back("DONT " + std::to_string(event->neg.telopt));
            break;
        default:
            break;
    }
}

// ANSI-BBS terminals take CSI s and CSI u as save and restore cursor, as
// ANSI.SYS did; libvterm reads CSI s as setting the left and right margins.
// The caller's terminal here is an ANSI-BBS one, so it gives libvterm the
// save and restore it knows (ESC 7, ESC 8) in their place.
void CallerTerminal::Show(const char* bytes, std::size_t length) {
    // What the last read left unfinished goes in front of the new bytes. If one read ends in ESC [
    // and the next begins with s, the two are joined here and translated as one sequence.
    std::string text = pendingEscape_ + std::string(bytes, length);
    pendingEscape_.clear();
    if (watchingForSender_) {
        // The sender's "rz\r" and its first header are not for the screen.
        const std::size_t header = text.find(
            "**\x18"
            "B00");
        if (header != std::string::npos) {
            // The header and all that follows are kept for the receiver. From "ab\rrz\r**..." the
            // header is at 6, the three bytes before it are the announcement, and only "ab\r" goes
            // on to the screen.
            toReceiver_ = text.substr(header);
            const bool announced = header >= 3 && text.compare(header - 3, 3, "rz\r") == 0;
            text.erase(announced ? header - 3 : header);
            senderSeen_ = true;
            watchingForSender_ = false;
        }
    }
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the bare three-byte forms are replaced. A sequence with parameters, such as ESC
        // [1;5s, has a digit in the third place and passes through unchanged.
        if (text[i] == '\x1b' && i + 2 < text.size() && text[i + 1] == '[' &&
            (text[i + 2] == 's' || text[i + 2] == 'u')) {
            shown += text[i + 2] == 's' ? "\x1b"
                                          "7"
                                        : "\x1b"
                                          "8";
            i += 2;
        } else if (std::string_view("\x1b[").starts_with(std::string_view(text).substr(i))) {
            pendingEscape_ = text.substr(i);  // ESC or ESC [ at the very end
            break;
        } else {
            shown.push_back(text[i]);
        }
    }
    vterm_input_write(terminal_, shown.data(), shown.size());
}

int CallerTerminal::RowOf(std::string_view text) const {
    for (int row = Rows; row >= 1; --row) {
        if (Row(row).find(text) != std::string::npos) {
            return row;
        }
    }
    return 0;
}

void CallerTerminal::Type(std::string_view keys) {
    if (telnet_ != nullptr) {
        telnet_send(telnet_, keys.data(), keys.size());
    } else {
        WriteLine(keys.data(), keys.size());
    }
}

void CallerTerminal::SendRaw(std::string_view bytes) {
    WriteLine(bytes.data(), bytes.size());
}

// One step of reading, on which all the waits are built. True means that bytes came and were fully
// handled, replies included; false covers a timeout, an error and the end of the line.
bool CallerTerminal::ReadOnce(int timeoutMilliseconds) {
    if (socket_ < 0 || closed_) {
        // Without a line there is nothing to poll, so the time is slept away; otherwise the loops
        // that wait with a deadline would spin.
        if (timeoutMilliseconds > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMilliseconds));
        }
        return false;
    }
    pollfd watched{socket_, POLLIN, 0};
    if (poll(&watched, 1, timeoutMilliseconds) <= 0) {
        return false;
    }
    char buffer[8192];
    const ssize_t count = recv(socket_, buffer, sizeof buffer, 0);
    if (count <= 0) {
        closed_ = true;
        return false;
    }
    // Recorded before decoding, so received_ holds the raw bytes, telnet commands and escape
    // sequences included. Byte positions in a Mark count these and not the characters shown.
    received_.append(buffer, static_cast<std::size_t>(count));
    if (telnet_ != nullptr) {
        telnet_recv(telnet_, buffer, static_cast<std::size_t>(count));
    } else {
        Show(buffer, static_cast<std::size_t>(count));
    }
    return true;
}

// The condition is tested before the deadline, so one that already holds succeeds even with a
// limit of zero. Reading in steps of at most 20 ms lets a condition that depends on something
// other than the line be noticed too.
bool CallerTerminal::WaitUntil(const std::function<bool()>& condition,
                               std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        ReadOnce(20);
    }
    return true;
}

bool CallerTerminal::WaitForText(std::string_view text, std::chrono::milliseconds limit) {
    // The rows are joined by line feeds, so text that wraps from one row to the next is not found.
    return WaitUntil([&] { return ScreenText().find(text) != std::string::npos; }, limit);
}

bool CallerTerminal::WaitForTimes(std::string_view text, int count,
                                  std::chrono::milliseconds limit) {
    return WaitUntil(
        [&] {
            int seen = 0;
            // Counts over everything received since the session began, not since the call. The
            // search moves on by one byte, so overlapping matches count: "aa" comes twice in
            // "aaa".
            for (std::size_t at = received_.find(text); at != std::string::npos;
                 at = received_.find(text, at + 1)) {
                ++seen;
            }
            return seen >= count;
        },
        limit);
}

int CallerTerminal::WaitForPrompt(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const std::string row = Row(CursorRow());
        const bool prompt = !row.empty() && row.back() == '>';
        // The row and the raw bytes must agree: the screen shows a line ending in '>', and the
        // last thing received is that '>' with the cursor question right after it.
        if (prompt && received_.ends_with(">\x1b[6n")) {
            return CursorRow();
        }
        // Without ANSI no question follows; the line falls quiet instead.
        if (prompt && received_.ends_with(">") && !ReadOnce(200) && received_.ends_with(">")) {
            return CursorRow();
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return 0;
        }
        ReadOnce(20);
    }
}

void CallerTerminal::Pump(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) {
        ReadOnce(10);
    }
}

std::string CallerTerminal::Row(int row) const {
    char text[Columns * 4 + 1];
    // libvterm counts rows from 0 and leaves the end row out, so row 1 becomes the range 0 to 1.
    const VTermRect rect{row - 1, row, 0, Columns};
    const std::size_t length =
        vterm_screen_get_text(vterm_obtain_screen(terminal_), text, sizeof text - 1, rect);
    std::string result(text, length);
    while (!result.empty() && result.back() == ' ') {
        result.pop_back();
    }
    return result;
}

std::string CallerTerminal::ScreenText() const {
    std::string text;
    for (int row = 1; row <= Rows; ++row) {
        text += Row(row) + "\n";
    }
    return text;
}

// The last line is always the cursor's row, even when it is empty; OutputSince relies on that to
// find the prompt.
std::vector<std::string> CallerTerminal::Transcript() const {
    std::vector<std::string> lines = scrolledOff_;
    for (int row = 1; row <= CursorRow(); ++row) {
        lines.push_back(Row(row));
    }
    return lines;
}

CallerTerminal::Mark CallerTerminal::Here() const {
    // The index of the cursor's line in Transcript: with 10 lines scrolled off and the cursor on
    // row 25 it is 10 + 25 - 1 = 34. Scrolling does not disturb it, since a row that leaves the
    // screen keeps its place in the transcript.
    return Mark{scrolledOff_.size() + static_cast<std::size_t>(CursorRow()) - 1, received_.size()};
}

std::vector<std::string> CallerTerminal::OutputSince(Mark mark, std::chrono::milliseconds limit) {
    // The old prompt is still on the screen just after the command is typed, and WaitForPrompt
    // would accept it. A line feed after the mark shows that the door has moved on. Each of the
    // two waits has the full limit.
    const auto lineEntered = [&] { return received_.find('\n', mark.Byte) != std::string::npos; };
    if (!WaitUntil(lineEntered, limit) || WaitForPrompt(limit) == 0) {
        return {"(no prompt came)", ScreenText()};
    }
    const std::vector<std::string> lines = Transcript();
    const std::size_t prompt = lines.size() - 1;
    std::vector<std::string> output;
    for (std::size_t line = mark.Line + 1; line < prompt; ++line) {
        output.push_back(lines[line]);
    }
    if (!output.empty() && output.back().empty()) {
        output.pop_back();
    }
    return output;
}

std::vector<std::string> CallerTerminal::Run(std::string_view commandLine) {
    // The mark has to be taken before typing, while the cursor is still on the prompt; otherwise
    // the echo could already have moved it.
    const Mark mark = Here();
    Type(std::string(commandLine) + "\r");
    return OutputSince(mark);
}

std::vector<std::string> CallerTerminal::RunAnswering(std::string_view commandLine,
                                                      const std::vector<std::string>& answers) {
    const Mark mark = Here();
    Type(std::string(commandLine) + "\r");
    std::size_t from = mark.Byte;
    for (const std::string& answer : answers) {
        // New bytes are required as well as the ending, or the question just answered would be
        // taken for the next one. Answers are typed as given, so one that needs Enter must contain
        // "\r".
        const auto asked = [&] { return received_.size() > from && received_.ends_with("] "); };
        if (!WaitUntil(asked)) {
            return {"(no question came for " + answer + ")", ScreenText()};
        }
        from = received_.size();
        Type(answer);
    }
    return OutputSince(mark);
}

int CallerTerminal::Foreground(int column, int row) const {
    VTermScreenCell cell{};
    // VTermPos takes the row first, the reverse of this method's arguments, and both count from 0.
    vterm_screen_get_cell(vterm_obtain_screen(terminal_), VTermPos{row - 1, column - 1}, &cell);
    return Colour(cell.fg, true);
}

int CallerTerminal::Background(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vterm_obtain_screen(terminal_), VTermPos{row - 1, column - 1}, &cell);
    return Colour(cell.bg, false);
}

int CallerTerminal::CursorColumn() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(terminal_), &position);
    return position.col + 1;
}

int CallerTerminal::CursorRow() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(terminal_), &position);
    return position.row + 1;
}

void CallerTerminal::DecodeUtf8() {
    vterm_set_utf8(terminal_, 1);
}

void CallerTerminal::HangUp() {
    if (socket_ >= 0) {
        close(socket_);
        // With -1 here writes are dropped, reads only sleep, and the destructor does not close the
        // descriptor again. closed_ stays as it was, because it records the door's closing of the
        // line.
        socket_ = -1;
    }
}

CallerSession::CallerSession(TempDir& node, CallerOptions options)
    : CallerTerminal(-1, options.Telnet ? Protocol::Telnet : Protocol::Raw) {
    if (options.Utf8Terminal) {
        DecodeUtf8();
    }
    TempDir* files = &node;
    if (options.NodeFilesOnDriveN) {
        nodeFiles_ = std::make_unique<TempDir>();
        files = nodeFiles_.get();
        // Put in front, so the test's own arguments and settings come later; of two settings with
        // the same name, KoraxProcess keeps the later one.
        options.Arguments.insert(options.Arguments.begin(), {"/D:N:\\", "/T:N:\\"});
        options.Environment.insert(options.Environment.begin(),
                                   {{"KORAX_DRIVE_N", files->Path()}, {"KORAX_ACCESS_N", "none"}});
    }
    files->Write("DOOR.SYS", options.DoorSysText);
    for (const auto& [relative, script] : options.NodePrograms) {
        files->Write(relative, script);
        chmod(files->Path(relative).c_str(), 0755);
    }
    if (!options.BoardDescription.empty()) {
        std::string description = options.BoardDescription;
        for (std::size_t at = description.find("@NODE@"); at != std::string::npos;
             at = description.find("@NODE@")) {
            description.replace(at, 6, DosPath(node.Path()));
        }
        std::string errors;
        if (WriteBoardFiles(*files, description, files->Path(), &errors) != 0) {
            throw std::runtime_error("korax-boardfiles failed: " + errors);
        }
    }
    Launch launch;
    launch.WorkingDirectory =
        options.WorkingDirectory.empty() ? node.Path() : options.WorkingDirectory;
    launch.Arguments = options.Arguments;
    // The wrapper becomes the program and the door an argument of it: {"/usr/bin/unshare", "-m"}
    // runs unshare with -m, the door's path and then the door's arguments.
    if (!options.Wrapper.empty()) {
        launch.Program = options.Wrapper.front();
        launch.Arguments = {options.Wrapper.begin() + 1, options.Wrapper.end()};
        launch.Arguments.push_back(KORAX_BINARY);
        launch.Arguments.insert(launch.Arguments.end(), options.Arguments.begin(),
                                options.Arguments.end());
    }
    std::pair<int, int> line{-1, -1};
    if (options.Telnet) {
        port_ = std::make_unique<testing::ReservedPort>();
        launch.Environment = {
            {"KORAX_COM1", "listen:127.0.0.1:" + std::to_string(port_->Number())}};
    } else {
        line = MakeLine();
        launch.Environment = {{"KORAX_COM1", "fd:3"}};
        launch.Descriptors = {{3, line.first}};
    }
    launch.Environment.insert(launch.Environment.end(), options.Environment.begin(),
                              options.Environment.end());
    launch.IgnoredSignals = options.IgnoredSignals;
    // All files must be in place by now, since the door may read them as soon as it starts.
    door_ = std::make_unique<KoraxProcess>(launch);
    if (options.Telnet) {
        Attach(ConnectTo(port_->Number()));
    } else {
        // The door has its own copy of this end. Were ours left open, the door's exit would not
        // end the stream and the caller would never see the line close.
        close(line.first);
        Attach(line.second);
    }
}

int ConnectTo(int port) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        // Each attempt uses a new socket, because the state of one whose connect failed is not
        // specified. The socket returned belongs to whoever calls.
        const int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            return caller;
        }
        close(caller);
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

// Asks for a new dump on each call. When none comes, the old file has already been removed and the
// row is empty.
std::string CallerSession::LocalRow(int row) {
    door_->RequestScreenDump();
    return door_->ScreenRow(row);
}

std::vector<std::string> SmallDriveWrapper(const std::string& mountPoint, const std::string& size) {
    const std::string mount = "mount -t tmpfs -o size=" + size + " korax-small \"$0\"";
    // Tries the same mount in a short-lived namespace of its own, which vanishes with the shell,
    // so nothing stays mounted. The mount point is passed as the shell's $0.
    const std::string probe = "/usr/bin/unshare -m --propagation private /bin/sh -c '" + mount +
                              "' '" + mountPoint + "' >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) {
        return {};
    }
    // The door's path and arguments are appended after the mount point and so become "$@". exec
    // replaces the shell, and unshare without a fork does the same, so the door keeps the process
    // id that KoraxProcess signals and waits for.
    return {"/usr/bin/unshare", "-m", "--propagation",           "private",
            "/bin/sh",          "-c", mount + " && exec \"$@\"", mountPoint};
}

}  // namespace korax::e2e
