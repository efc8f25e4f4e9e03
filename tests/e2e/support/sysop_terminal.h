// The sysop's terminal in an end-to-end test: a pseudo-terminal whose
// output an independent terminal emulator (libvterm, 80 x 25, UTF-8) draws,
// for a program (the door on its own terminal, korax-watch) started on its
// slave side. Rows and columns are 1-based.
#pragma once

#include <termios.h>

#include <chrono>
#include <functional>
#include <string>

struct VTerm;
struct VTermScreen;

namespace korax::e2e {

class SysopTerminal {
  public:
    SysopTerminal();
    ~SysopTerminal();
    SysopTerminal(const SysopTerminal&) = delete;
    SysopTerminal& operator=(const SysopTerminal&) = delete;

    int Slave() const { return slave_; }

    void Type(const std::string& keys) const;
    // Draws what the program sends until the condition holds; false when it
    // did not within the patience.
    bool WaitFor(const std::function<bool()>& condition,
                 std::chrono::milliseconds patience = std::chrono::seconds(10));
    // Reads whatever the program sent within the time given.
    void Drain(int milliseconds);

    // A row as text without trailing blanks (UTF-8).
    std::string Row(int row) const;
    // The row that begins with the text, 0 when none does.
    int RowBeginningWith(const std::string& text) const;
    // The row that holds exactly the text, 0 when none does.
    int RowHolding(const std::string& text) const;
    // Every row, for messages.
    std::string Dump() const;
    // The terminal's colour number of a cell's foreground; -1 for the default.
    int ForegroundAt(int column, int row) const;
    int CursorRow() const;
    int CursorColumn() const;
    termios Modes() const;

  private:
    int master_ = -1;
    int slave_ = -1;
    VTerm* emulator_ = nullptr;
    VTermScreen* screen_ = nullptr;
};

}  // namespace korax::e2e
