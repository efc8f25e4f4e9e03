// The sysop's terminal through ncursesw: the cell screen drawn row by row
// as it changes (ncurses sends only the cells that differ), and the keys
// read without waiting into a small queue in the BIOS convention.
//
// Colours: PC colour numbers map to the terminal's eight or sixteen colours;
// a bright foreground on an eight-colour terminal is drawn bold, blink is
// the terminal's blink. Colour pair 0 is light grey on black, the PC screen's
// usual colours, so that eight-colour terminals with 64 pairs have a pair
// for every combination.
#define NCURSES_NOMACROS
#include "platform/console/terminal_console.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <exception>
#include <string_view>
#include <utility>

#include "platform/console/cp437.h"
#include "platform/console/terminal_keys.h"
#include "platform/system/standard_error.h"
#include "platform/system/unique_fd.h"

namespace korax::platform {

namespace {

constexpr int InputDescriptor = STDIN_FILENO;
constexpr int EscapeDelayMilliseconds = 25;

// PC colour 0..7 (black, blue, green, cyan, red, magenta, brown, light grey)
// as the terminal's colour number.
constexpr std::array<short, 8> TerminalColour = {
    COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE,
};

enum class ColourMode { Sixteen, Eight, None };

struct KeySequence {
    const char* Sent;
    int Code;
};

// Cursor keys as terminals send them outside the keypad mode that the
// terminal description names; some terminals never switch.
constexpr std::array<KeySequence, 10> NormalModeKeys = {{
    {"\x1b[A", KEY_UP},
    {"\x1b[B", KEY_DOWN},
    {"\x1b[C", KEY_RIGHT},
    {"\x1b[D", KEY_LEFT},
    {"\x1b[H", KEY_HOME},
    {"\x1b[F", KEY_END},
    {"\x1b[1~", KEY_HOME},
    {"\x1b[4~", KEY_END},
    {"\x1bOH", KEY_HOME},
    {"\x1bOF", KEY_END},
}};

// The ncurses screen of this run. The view and the keyboard share it; the
// last one to go puts the terminal back. A program ending by exit() or by
// an uncaught exception puts it back too.
class TerminalSession {
public:
    // Null when the terminal cannot be set up (an unknown TERM, say).
    static std::shared_ptr<TerminalSession> Open();
    TerminalSession(SCREEN* terminal, ColourMode colours, bool unicode)
        : terminal_(terminal), colours_(colours), unicode_(unicode) {}
    ~TerminalSession() { Close(); }
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    ColourMode Colours() const { return colours_; }
    bool Unicode() const { return unicode_; }
    // After a resize the whole screen is drawn again.
    void RequestRepaint() { repaint_ = true; }
    bool TakeRepaintRequest() {
        const bool repaint = repaint_;
        repaint_ = false;
        return repaint;
    }

private:
    void Close();
    static void RestoreAtExit();
    static void RestoreOnTerminate();

    SCREEN* terminal_;
    ColourMode colours_;
    bool unicode_;
    bool repaint_ = true;

    static TerminalSession* live_;
    static std::terminate_handler previousTerminate_;
};

TerminalSession* TerminalSession::live_ = nullptr;
std::terminate_handler TerminalSession::previousTerminate_ = nullptr;

ColourMode SetUpColours() {
    if (!has_colors() || start_color() == ERR) {
        return ColourMode::None;
    }
    const ColourMode mode = COLORS >= 16 && COLOR_PAIRS >= 128 ? ColourMode::Sixteen
                            : COLOR_PAIRS >= 64                ? ColourMode::Eight
                                                               : ColourMode::None;
    if (mode == ColourMode::None) {
        return mode;
    }
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    const int foregrounds = mode == ColourMode::Sixteen ? 16 : 8;
    for (int foreground = 0; foreground < foregrounds; ++foreground) {
        for (int background = 0; background < 8; ++background) {
            const int pair = (foreground ^ 7) * 8 + background;
            if (pair != 0) {
                const int colour = TerminalColour[foreground & 7] + (foreground & 8);
                init_pair(static_cast<short>(pair), static_cast<short>(colour),
                          TerminalColour[background]);
            }
        }
    }
    return mode;
}

std::shared_ptr<TerminalSession> TerminalSession::Open() {
    if (live_ != nullptr) {
        return nullptr;
    }
    setlocale(LC_ALL, "");
    SCREEN* terminal = newterm(nullptr, stdout, stdin);
    if (terminal == nullptr) {
        const char* type = getenv("TERM");
        WriteStandardError(std::string("korax: cannot use the terminal (TERM=") +
                           (type != nullptr ? type : "") + "); the local console is headless\n");
        return nullptr;
    }
    // Raw: every key the sysop presses is a key for the door, as on the PC
    // keyboard (Ctrl-C is character 3, not a signal).
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(EscapeDelayMilliseconds);
    for (const KeySequence& key : NormalModeKeys) {
        if (key_defined(key.Sent) == 0) {
            define_key(key.Sent, key.Code);
        }
    }
    scrollok(stdscr, FALSE);
    curs_set(1);
    const ColourMode colours = SetUpColours();
    const bool unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    auto session = std::make_shared<TerminalSession>(terminal, colours, unicode);
    static bool handlersInstalled = false;
    if (!handlersInstalled) {
        handlersInstalled = true;
        atexit(RestoreAtExit);
        previousTerminate_ = std::set_terminate(RestoreOnTerminate);
    }
    live_ = session.get();
    // Lines for standard error written now would land on the screen the
    // view draws, and leave with it.
    HoldStandardError();
    return session;
}

void TerminalSession::Close() {
    if (terminal_ == nullptr) {
        return;
    }
    if (!isendwin()) {
        endwin();
    }
    delscreen(terminal_);
    terminal_ = nullptr;
    if (live_ == this) {
        live_ = nullptr;
    }
    ReleaseStandardError();
}

void TerminalSession::RestoreAtExit() {
    if (live_ != nullptr) {
        live_->Close();
    }
}

void TerminalSession::RestoreOnTerminate() {
    if (live_ != nullptr && !isendwin()) {
        endwin();
    }
    if (previousTerminate_ != nullptr) {
        previousTerminate_();
    }
    abort();
}

class TerminalScreenView final : public ScreenView {
public:
    explicit TerminalScreenView(std::shared_ptr<TerminalSession> session)
        : session_(std::move(session)) {}

    void Present(CellScreen& screen) override {
        const bool everything = session_->TakeRepaintRequest();
        if (everything) {
            clearok(curscr, TRUE);
        }
        for (int row = 1; row <= ScreenRows; ++row) {
            if (everything || screen.RowChanged(row)) {
                DrawRow(screen, row);
            }
        }
        screen.ClearChangeMarks();
        if (screen.BellCount() != bells_) {
            bells_ = screen.BellCount();
            beep();
        }
        const Window& window = screen.CurrentWindow();
        wmove(stdscr, window.Top + screen.CursorRow() - 2, window.Left + screen.CursorColumn() - 2);
        wrefresh(stdscr);
        lastPresent_ = std::chrono::steady_clock::now();
    }

    void StepAside() override {
        if (!isendwin()) {
            endwin();
        }
    }

    // The next refresh puts the door's terminal modes back, whatever modes
    // the child set.
    void ComeBack() override { session_->RequestRepaint(); }

    void PresentIfDue(CellScreen& screen) override {
        if (std::chrono::steady_clock::now() - lastPresent_ >= PresentInterval) {
            Present(screen);
        }
    }

private:
    void DrawRow(const CellScreen& screen, int row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            const Cell& cell = screen.At(column, row);
            attr_t attributes = A_NORMAL;
            short pair = 0;
            ColoursOf(cell.Attribute, attributes, pair);
            wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.Character)), L'\0'};
            if (!session_->Unicode() && glyph[0] > 0x7E) {
                glyph[0] = L'?';
            }
            cchar_t drawn;
            setcchar(&drawn, glyph, attributes, pair, nullptr);
            // Cells beyond a terminal smaller than 80 x 25 are left out.
            mvwadd_wch(stdscr, row - 1, column - 1, &drawn);
        }
    }

    void ColoursOf(std::uint8_t attribute, attr_t& attributes, short& pair) const {
        const int foreground = attribute & 0x0F;
        const int background = (attribute >> 4) & 0x07;
        if (attribute & 0x80) {
            attributes |= A_BLINK;
        }
        switch (session_->Colours()) {
            case ColourMode::Sixteen:
                pair = static_cast<short>((foreground ^ 7) * 8 + background);
                break;
            case ColourMode::Eight:
                pair = static_cast<short>(((foreground & 7) ^ 7) * 8 + background);
                if (foreground & 8) {
                    attributes |= A_BOLD;
                }
                break;
            case ColourMode::None:
                if (foreground & 8) {
                    attributes |= A_BOLD;
                }
                if (background != 0) {
                    attributes |= A_REVERSE;
                }
                break;
        }
    }

    std::shared_ptr<TerminalSession> session_;
    unsigned bells_ = 0;
    std::chrono::steady_clock::time_point lastPresent_{};
};

bool HungUp(int descriptor) {
    pollfd input{descriptor, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL));
}

class TerminalKeyboard final : public LocalKeyboard {
public:
    explicit TerminalKeyboard(std::shared_ptr<TerminalSession> session)
        : session_(std::move(session)) {}

    bool KeyWaiting() override { return Fill(); }

    std::uint8_t TakeKey() override {
        while (!Fill()) {
            if (closed_) {
                return 0;
            }
            pollfd input{InputDescriptor, POLLIN, 0};
            poll(&input, 1, -1);
        }
        const std::uint8_t key = keys_.front();
        keys_.pop_front();
        return key;
    }

    std::string PeekKey() override {
        if (!Fill()) {
            return {};
        }
        if (keys_.front() == 0 && keys_.size() > 1) {
            return std::string{'\0', static_cast<char>(keys_[1])};
        }
        return std::string(1, static_cast<char>(keys_.front()));
    }

    int WaitHandle() const override { return InputDescriptor; }

private:
    // Reads the terminal's keys until one gives BIOS bytes; true when a key
    // is queued. Reading only while the queue is empty keeps the rest in the
    // terminal, where the door's wait sees it.
    bool Fill() {
        if (!keys_.empty()) {
            return true;
        }
        while (!closed_) {
            wint_t code = 0;
            const int kind = wget_wch(stdscr, &code);
            if (kind == ERR) {
                if (HungUp(InputDescriptor)) {
                    Detach();
                }
                return false;
            }
            std::string bios;
            if (kind == KEY_CODE_YES) {
                bios = KeypadKey(static_cast<int>(code));
            } else if (code == 27) {
                bios = AfterEscape();
            } else {
                bios = BiosKeyForCharacter(static_cast<char32_t>(code));
            }
            if (!bios.empty()) {
                keys_.insert(keys_.end(), bios.begin(), bios.end());
                return true;
            }
        }
        return false;
    }

    std::string KeypadKey(int code) {
        if (code == KEY_RESIZE) {
            session_->RequestRepaint();
            return {};
        }
        return BiosKeyForKeypadCode(code);
    }

    // Esc with a letter right behind it is how terminals send Alt and the
    // letter; anything else after it is a key of its own.
    std::string AfterEscape() {
        std::string keys = "\x1b";
        wint_t next = 0;
        const int kind = wget_wch(stdscr, &next);
        if (kind == KEY_CODE_YES) {
            keys += KeypadKey(static_cast<int>(next));
        } else if (kind != ERR) {
            const std::string alt = BiosAltKey(static_cast<char32_t>(next));
            if (!alt.empty()) {
                return alt;
            }
            keys += BiosKeyForCharacter(static_cast<char32_t>(next));
        }
        return keys;
    }

    // The terminal hung up: nobody types here any more. Its descriptor,
    // which the door waits on, would report the hang-up at once on every
    // wait; the read end of a pipe nobody writes to takes its place, so the
    // waits sleep again.
    void Detach() {
        closed_ = true;
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            dup2(ends[0], InputDescriptor);
            close(ends[0]);
            silentWriter_.Reset(ends[1]);
        }
    }

    std::shared_ptr<TerminalSession> session_;
    std::deque<std::uint8_t> keys_;
    bool closed_ = false;
    UniqueFd silentWriter_;
};

LocalConsoleParts Headless() {
    return LocalConsoleParts{std::make_unique<NoScreenView>(), std::make_unique<NoKeyboard>()};
}

}  // namespace

ConsoleSetting ConsoleSettingFromEnvironment(SettingRefusals& refusals) {
    const std::optional<std::string> value = SettingValue("KORAX_CONSOLE");
    if (!value) {
        return ConsoleSetting::Automatic;
    }
    if (*value == "terminal") {
        return ConsoleSetting::Terminal;
    }
    if (*value == "none") {
        return ConsoleSetting::None;
    }
    refusals.Refuse("KORAX_CONSOLE", *value, "terminal or none");
    return ConsoleSetting::None;
}

LocalConsoleParts MakeLocalConsole(ConsoleSetting setting, bool standardIoIsTheLine) {
    if (setting == ConsoleSetting::None || standardIoIsTheLine) {
        return Headless();
    }
    LocalConsoleParts terminal = OpenSysopTerminal();
    return terminal.View != nullptr ? std::move(terminal) : Headless();
}

LocalConsoleParts OpenSysopTerminal() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        return {};
    }
    std::shared_ptr<TerminalSession> session = TerminalSession::Open();
    if (session == nullptr) {
        return {};
    }
    return LocalConsoleParts{std::make_unique<TerminalScreenView>(session),
                             std::make_unique<TerminalKeyboard>(session), true};
}

}  // namespace korax::platform
