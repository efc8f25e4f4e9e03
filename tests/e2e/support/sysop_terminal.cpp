/*
 * Opens a pseudo-terminal and feeds what a program writes there to a terminal emulator, so that a
 * test can ask what the screen shows. Keys go in through the master side, and the output comes
 * back on it. Only Drain passes that output to the emulator, and WaitFor calls it between checks.
 * The row, colour and cursor queries read the emulator alone, so they show the screen as of the
 * last Drain.
 */
#include "support/sysop_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>
#include <vterm.h>

#include <stdexcept>

#include "platform/console/cp437.h"

namespace korax::e2e {

namespace {

constexpr int Rows = 25;
constexpr int Columns = 80;

// libvterm counts from 0: column 1, row 25 is its position {24, 0}.
VTermScreenCell CellAt(VTermScreen* screen, int column, int row) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
    return cell;
}

}  // namespace

SysopTerminal::SysopTerminal() {
    winsize size{};
    size.ws_row = Rows;
    size.ws_col = Columns;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        throw std::runtime_error("openpty failed");
    }
    // The program gets the terminal only through copies made for it; a master leaking into it
    // would keep the terminal from hanging up.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    emulator_ = vterm_new(Rows, Columns);
    vterm_set_utf8(emulator_, 1);
    screen_ = vterm_obtain_screen(emulator_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

SysopTerminal::~SysopTerminal() {
    vterm_free(emulator_);
    close(master_);
    close(slave_);
}

void SysopTerminal::Type(const std::string& keys) const {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

bool SysopTerminal::WaitFor(const std::function<bool()>& condition,
                            std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // The condition is checked before the clock, so it is tried at least once, and again after the
    // last Drain.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        Drain(50);
    }
    return true;
}

void SysopTerminal::Drain(int milliseconds) {
    pollfd output{master_, POLLIN, 0};
    // One read for each call, at most 4096 bytes, as soon as output arrives; longer output takes
    // several calls.
    if (poll(&output, 1, milliseconds) > 0 && (output.revents & POLLIN)) {
        char buffer[4096];
        const ssize_t count = read(master_, buffer, sizeof buffer);
        if (count > 0) {
            vterm_input_write(emulator_, buffer, static_cast<std::size_t>(count));
        }
    }
}

std::string SysopTerminal::Row(int row) const {
    std::string text;
    for (int column = 1; column <= Columns; ++column) {
        const VTermScreenCell cell = CellAt(screen_, column, row);
        // A cell nothing was written to holds 0; a blank in its place keeps later columns aligned.
        platform::AppendUtf8(text,
                             cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]));
    }
    // On a blank row the search gives npos, and npos + 1 is 0, so the whole text goes.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

int SysopTerminal::RowBeginningWith(const std::string& text) const {
    for (int row = 1; row <= Rows; ++row) {
        if (Row(row).starts_with(text)) {
            return row;
        }
    }
    return 0;
}

int SysopTerminal::RowHolding(const std::string& text) const {
    for (int row = 1; row <= Rows; ++row) {
        if (Row(row) == text) {
            return row;
        }
    }
    return 0;
}

std::string SysopTerminal::Dump() const {
    std::string dump;
    for (int row = 1; row <= Rows; ++row) {
        dump += Row(row) + "\n";
    }
    return dump;
}

int SysopTerminal::ForegroundAt(int column, int row) const {
    VTermScreenCell cell = CellAt(screen_, column, row);
    // An RGB colour gives -1 too.
    return VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -1;
}

int SysopTerminal::CursorRow() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(emulator_), &position);
    return position.row + 1;
}

int SysopTerminal::CursorColumn() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(emulator_), &position);
    return position.col + 1;
}

termios SysopTerminal::Modes() const {
    termios modes{};
    // The slave stays open here, so the modes can be read even after the program ended.
    tcgetattr(slave_, &modes);
    return modes;
}

}  // namespace korax::e2e
