// korax-watch: the sysop's window onto a headless KORAX node. It draws the
// node's local screen, live, from the door's watch socket (KORAX_WATCH) with
// the door's own terminal view, and with --keys sends the sysop's keys to
// the door as local keyboard keys.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/cp437.h"
#include "platform/console/terminal_console.h"
#include "platform/system/end_signals.h"
#include "platform/watch/watch_client.h"

namespace {

using namespace korax::platform;

constexpr std::string_view Help = R"(NAME
    korax-watch - watch a KORAX node's local screen, and type into it

SYNOPSIS
    korax-watch [--keys] SOCKET
    korax-watch --list DIRECTORY
    korax-watch --help

DESCRIPTION
    A KORAX door started with KORAX_WATCH=SOCKET publishes its local
    80 x 25 screen (the caller's session and the status line with the
    caller's name, the minutes left and the node) on that Unix domain
    socket. korax-watch draws that screen on the terminal it runs on, as
    it changes, in code page 437 glyphs and the 16 PC colours, the same
    way the door draws it on a sysop terminal of its own.

    Only the door's own user and root may watch; the socket is made for
    the door's user alone (mode 0600). korax-watch in turn talks only to
    a server running as its own user or as root (as the kernel reports
    the server's credentials), and says why it refuses any other: a
    socket anyone else made could pass the sysop's keys to them. Keep
    the sockets in a directory only the doors' user can write. Up to eight sysops may watch one
    node at once. A watcher that cannot keep up never slows the door: it
    misses the changes in between and is given the whole screen again.

    korax-watch ends when the door ends, with a message and exit status 0.

OPTIONS
    --keys
        Also send the keys typed here to the door, where they arrive as
        keys of the node's local keyboard, read before the caller's: typed
        text reaches the prompt, Alt-X ends the session, F-keys and cursor
        keys work as on the local keyboard. Without --keys the screen is
        only watched and the keys typed here are ignored.

    --list DIRECTORY
        List the watch sockets in DIRECTORY, one line each with the node,
        the minutes left and the caller; a socket left by a door that has
        ended, or served by another user, is shown as such. Control
        characters in the names are shown as \xHH.

    --help
        Show this text.

KEYS
    Ctrl-]  Quit korax-watch. This key is never sent to the door, with or
            without --keys; the door goes on.

    With --keys every other key goes to the door.

EXIT STATUS
    0 when the door ended or Ctrl-] was typed (and after --list or
    --help), 1 when the socket cannot be watched (nobody answers, the
    door refused this user, the server runs as another user, standard
    input and output are not a terminal), 2 when the command line is wrong.

EXAMPLES
    korax-watch /run/korax/node1.sock
    korax-watch --keys /run/korax/node1.sock
    korax-watch --list /run/korax

SEE ALSO
    korax(1); the README's "Watching a node" section.
)";

// Shown on standard error with exit status 2 when the arguments match none of these forms.
constexpr std::string_view Synopsis =
    "usage: korax-watch [--keys] SOCKET\n"
    "       korax-watch --list DIRECTORY\n"
    "       korax-watch --help\n";

// Ctrl-]: ends korax-watch and never reaches the door.
constexpr std::uint8_t QuitKey = 0x1D;

// Code page 437 text as the sysop's terminal shows it.
std::string Readable(std::string_view text) {
    // Control bytes and 0x7F become a question mark, so text from the door cannot move the cursor
    // or start an escape sequence on the sysop's terminal: the byte 0x1B is shown as "?".
    std::string shown;
    for (const char character : text) {
        // A plain char may be signed. Without the cast a byte such as 0xE1 could count as -31,
        // pass for a control character and be lost.
        const auto byte = static_cast<std::uint8_t>(character);
        shown += byte < 0x20 || byte == 0x7F ? std::string("?") : Cp437ToUtf8(byte);
    }
    return shown;
}

// What the door has shown so far.
struct Watched {
    // Zeroed at the start, because Rows messages replace only the rows they name and leave the
    // rest of the image as it is.
    ScreenImage Image{};
    WatchCursor Cursor;
    // Filled from the Hello and renewed by each Session message; the farewell takes the node
    // number from it.
    SessionFacts Session;
    // False until the first Draw, which keeps bells rung before this watcher came from ringing
    // here.
    bool Drawn = false;
    // The door's bell count at the last Draw. It is compared only for being different, so the step
    // from 255 back to 0 still counts as a new bell.
    std::uint8_t BellsHeard = 0;
    bool Ended = false;
    // Empty as long as the door has not refused this watcher.
    std::string Refusal;
};

// True when the message was one korax-watch expects.
bool Apply(const WatchMessage& message, Watched& watched) {
    // Works only on the Watched state and draws nothing, so that several messages can be taken in
    // before one Draw.
    switch (message.Type) {
        case WatchType::Hello:
        case WatchType::Session:
            watched.Session = message.Session;
            return true;
        case WatchType::Screen:
            watched.Image = message.Image;
            watched.Cursor = message.Cursor;
            return true;
        case WatchType::Rows:
            // Row numbers start at 1 while the image starts at offset 0: row 1 is copied to offset
            // 0, row 25 to 24 * WatchRowBytes. Rows not in the message keep their cells.
            for (const WatchRow& row : message.Rows) {
                std::copy(row.Cells.begin(), row.Cells.end(),
                          watched.Image.begin() + (row.Number - 1) * WatchRowBytes);
            }
            watched.Cursor = message.Cursor;
            return true;
        case WatchType::Bye:
            watched.Ended = true;
            return true;
        case WatchType::Refused:
            watched.Refusal = message.Text;
            return true;
        // Keys go from the watcher to the door. Coming from the door they are unexpected, and the
        // false below makes Watch give up the connection.
        case WatchType::Keys:
            break;
    }
    return false;
}

// Repaints from the whole image, whichever rows changed, and then presents the result once. It
// also notes the bell count, which is why watched is not const.
void Draw(Watched& watched, CellScreen& screen, ScreenView& view) {
    screen.WriteScreen(watched.Image);
    screen.SetWindow(1, 1, ScreenColumns, ScreenRows);
    // A bell the door rang since the last look rings here too.
    if (watched.Drawn && watched.Cursor.Bells != watched.BellsHeard) {
        // One bell sounds however many were rung in between: a count that went from 4 to 7 writes
        // a single character 7.
        screen.WriteChar(7);
    }
    watched.Drawn = true;
    watched.BellsHeard = watched.Cursor.Bells;
    // Placed after all writing, so the cursor ends up where the door has it.
    screen.GotoXY(watched.Cursor.Column, watched.Cursor.Row);
    view.Present(screen);
}

// Connects and takes the door's Hello; false after saying why not.
bool Begin(const std::string& socketPath, WatchConnection& connection, Watched& watched) {
    // The escaped form is for messages only; Connect needs the path exactly as given.
    const std::string path = ShownPath(socketPath);
    std::string error;
    if (!connection.Connect(socketPath, error)) {
        std::cerr << "korax-watch: " << path << ": " << error << "\n";
        return false;
    }
    WatchMessage message;
    // The first message decides everything here: a door answers with Hello or Refused, and
    // silence, a closed connection or unreadable bytes each get their own text below.
    const WatchConnection::Next next = connection.ReceiveWithin(message, 10000);
    if (next != WatchConnection::Next::Message) {
        std::cerr << "korax-watch: " << path << ": "
                  << (next == WatchConnection::Next::Nothing  ? "the door did not answer"
                      : next == WatchConnection::Next::Closed ? "the door closed the connection"
                                                              : "this is not a KORAX door's socket")
                  << "\n";
        return false;
    }
    // Tested before Hello, because a refusal is a proper first answer and carries the door's
    // reason, which would otherwise be lost in the general message.
    if (message.Type == WatchType::Refused) {
        std::cerr << "korax-watch: " << path << ": refused: " << Readable(message.Text) << "\n";
        return false;
    }
    if (message.Type != WatchType::Hello) {
        std::cerr << "korax-watch: " << path << ": the door did not answer as a KORAX door\n";
        return false;
    }
    // Only an equal version is accepted, neither an older nor a newer one, and the test comes
    // before any of the Hello's contents is kept.
    if (message.Version != WatchVersion) {
        std::cerr << "korax-watch: " << path << ": the door speaks watch version "
                  << int(message.Version) << ", this korax-watch version " << int(WatchVersion)
                  << "\n";
        return false;
    }
    // The result can be ignored, as the type is known to be Hello, which Apply accepts. This gives
    // the farewell its node number even if the door ends at once.
    Apply(message, watched);
    return true;
}

// Gives the exit status. Each pass of the loop takes in all waiting messages, draws once, looks
// for an end, passes on the keys and then waits for either side.
int Watch(const std::string& path, bool sendKeys) {
    InstallSignalHandlers();
    WatchConnection connection;
    Watched watched;
    // Done before the terminal is opened, so its error messages appear on an ordinary screen.
    if (!Begin(path, connection, watched)) {
        return 1;
    }
    std::string farewell;
    bool failed = false;
    {
        // The block limits the life of the terminal parts: they are gone before the farewell is
        // printed, which is why farewell and failed are declared outside it.
        LocalConsoleParts terminal = OpenSysopTerminal();
        if (terminal.View == nullptr) {
            std::cerr << "korax-watch: standard input and output must be a terminal\n";
            return 1;
        }
        CellScreen screen;
        for (bool quit = false; !quit;) {
            WatchMessage message;
            WatchConnection::Next next;
            bool changed = false;
            // Takes everything that has arrived, so a burst of messages costs one Draw. The value
            // that ends the loop stays in next and is examined further down.
            while ((next = connection.Receive(message)) == WatchConnection::Next::Message) {
                if (!Apply(message, watched)) {
                    // An unexpected message type is handled like unreadable bytes, so both end in
                    // the same test below.
                    next = WatchConnection::Next::Garbage;
                    break;
                }
                changed = true;
            }
            // Drawn before the tests for an end, so the door's last screen is still shown when its
            // Bye came in the same batch.
            if (changed) {
                Draw(watched, screen, *terminal.View);
            }
            // Comes before the test for a closed connection: if both arrive in one pass, the
            // refusal must win, or it would be reported as a normal end with status 0.
            if (!watched.Refusal.empty()) {
                farewell = "refused: " + Readable(watched.Refusal);
                failed = true;
                break;
            }
            // A connection closed without a Bye counts as the end of the session too, not as a
            // failure.
            if (watched.Ended || next == WatchConnection::Next::Closed) {
                farewell =
                    "node " + std::to_string(watched.Session.Node) + ": the session has ended.";
                break;
            }
            if (next == WatchConnection::Next::Garbage) {
                farewell = "the door sent what korax-watch cannot read";
                failed = true;
                break;
            }
            std::string keys;
            LocalKeyboard& keyboard = *terminal.Keyboard;
            // Keys are read even without --keys: otherwise Ctrl-] would go unnoticed. Reading
            // stops at Ctrl-], and what was typed before it is still sent: "ab" and Ctrl-] sends
            // "ab".
            while (!quit && keyboard.KeyWaiting()) {
                const std::uint8_t key = keyboard.TakeKey();
                if (key == QuitKey) {
                    // A zero byte announces a special key whose code is the next byte. Both are
                    // taken together, so the pair is not split between two sends and the second
                    // byte is never mistaken for Ctrl-].
                    quit = true;
                } else if (key == 0) {
                    keys += '\0';
                    keys += static_cast<char>(keyboard.TakeKey());
                } else {
                    keys += static_cast<char>(key);
                }
            }
            if (sendKeys && !keys.empty()) {
                connection.SendKeys(keys);
            }
            connection.Flush();
            // No waiting once Ctrl-] was typed. When the wait itself reports an end, the loop is
            // left with no farewell and status 0.
            if (!quit && WaitForWatch(connection, terminal.Keyboard->WaitHandle()).Ended) {
                break;
            }
        }
    }
    // Empty after Ctrl-], so quitting prints nothing. Failures go to standard error, the normal
    // end of a session to standard output.
    if (!farewell.empty()) {
        (failed ? std::cerr : std::cout) << "korax-watch: " << farewell << "\n";
    }
    return failed ? 1 : 0;
}

// A socket that cannot be used becomes a line in the list, not a failure: the status is 1 only
// when the directory itself gives an error.
int List(const std::string& listed) {
    // The names are anyone's who can write in the directory: shown escaped.
    const std::string directory = ShownPath(listed);
    std::string error;
    const std::vector<std::string> sockets = WatchSocketsIn(listed, error);
    if (!error.empty()) {
        std::cerr << "korax-watch: " << directory << ": " << error << "\n";
        return 1;
    }
    // A directory without sockets is a valid answer, hence standard output and status 0.
    if (sockets.empty()) {
        std::cout << "No watch sockets in " << directory << ".\n";
        return 0;
    }
    for (const std::string& path : sockets) {
        // Connection and message are new for each socket, so nothing from one door can show up in
        // the next line.
        WatchConnection connection;
        std::string line = ShownPath(path) + "  ";
        WatchMessage message;
        // The order matters: message is filled only after a successful receive, and the session
        // facts are used only from a Hello of the right version. Sockets are asked one after
        // another with a shorter limit than in Begin, since each silent one holds up the whole
        // list.
        if (!connection.Connect(path, error)) {
            line += error;
        } else if (connection.ReceiveWithin(message, 2000) != WatchConnection::Next::Message) {
            line += "no answer";
        } else if (message.Type == WatchType::Refused) {
            line += "refused: " + Readable(message.Text);
        } else if (message.Type != WatchType::Hello || message.Version != WatchVersion) {
            line += "not a KORAX door of this version";
        } else {
            // The caller's name is text from the door, so it passes through Readable like a
            // refusal.
            line += "node " + std::to_string(message.Session.Node) + "  " +
                    std::to_string(message.Session.Minutes) + " minutes left  " +
                    Readable(message.Session.Caller);
        }
        std::cout << line << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // With argc 0 the range must start at argv itself, or its start would lie behind its end.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << Help;
        return 0;
    }
    if (arguments.size() == 2 && arguments[0] == "--list") {
        return List(arguments[1]);
    }
    // The option is recognised only in front of the socket; after it, the arguments match no form
    // and the usage text appears.
    if (arguments.size() == 2 && arguments[0] == "--keys") {
        return Watch(arguments[1], true);
    }
    // Refusing names that begin with two dashes sends a lone --keys, a lone --list or a mistyped
    // option to the usage text instead of trying it as a socket.
    if (arguments.size() == 1 && !arguments[0].starts_with("--")) {
        return Watch(arguments[0], false);
    }
    std::cerr << Synopsis;
    return 2;
}
