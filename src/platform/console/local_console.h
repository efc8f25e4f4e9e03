// The local (sysop) console: the 80 x 25 cell screen of the PC text mode and
// the view that mirrors it on the sysop's terminal.
//
// Conventions: columns and rows are 1-based. Window coordinates are absolute
// screen positions; the cursor is kept relative to the current window, as the
// PC text-mode routines keep it. An attribute byte holds the foreground in
// bits 0-3, the background in bits 4-6 and blink in bit 7.
//
// CellScreen is the one writer of the screen: the ANSI emulation and the
// status line call it, the terminal view only reads it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace korax::platform {

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr std::size_t ScreenBytes = ScreenColumns * ScreenRows * 2;  // 4000

using ScreenImage = std::array<std::uint8_t, ScreenBytes>;

struct Cell {
    std::uint8_t Character = ' ';
    std::uint8_t Attribute = 0x07;
    bool operator==(const Cell&) const = default;
};

struct Window {
    int Left = 1;
    int Top = 1;
    int Right = ScreenColumns;
    int Bottom = ScreenRows;
    bool operator==(const Window&) const = default;
};

class CellScreen {
  public:
    CellScreen();

    // Window and cursor.
    void SetWindow(int left, int top, int right, int bottom);
    const Window& CurrentWindow() const { return window_; }
    int WindowWidth() const { return window_.Right - window_.Left + 1; }
    int WindowHeight() const { return window_.Bottom - window_.Top + 1; }
    int CursorColumn() const { return column_; }  // inside the window
    int CursorRow() const { return row_; }        // inside the window
    // Places the cursor inside the window; a position outside it is ignored.
    void GotoXY(int column, int row);

    std::uint8_t TextAttribute() const { return attribute_; }
    void SetTextAttribute(std::uint8_t attribute) { attribute_ = attribute; }

    // Teletype output at the cursor with the current attribute: 13 to column
    // 1, 10 one row down, 8 one column left, 7 the bell; everything else is a
    // glyph. Wraps at the window's right edge, scrolls at its last row.
    void WriteChar(std::uint8_t character);
    void WriteText(std::string_view text);

    void ClearWindow();       // current attribute, cursor to (1, 1)
    void ClearToEndOfLine();  // from the cursor to the window's right edge

    // Direct access to the whole screen, as the 4000 bytes of video memory.
    void ReadScreen(ScreenImage& image) const;
    void WriteScreen(const ScreenImage& image);
    // The video BIOS's "write character and attribute at the cursor" on an
    // absolute cell; the window and the cursor are not changed.
    void BiosWriteCell(int column, int row, std::uint8_t character, std::uint8_t attribute);

    const Cell& At(int column, int row) const;  // absolute position
    std::string RowText(int row) const;         // the 80 characters of a row, CP437 bytes

    // Bells sounded so far (the view rings them on the sysop's terminal).
    unsigned BellCount() const { return bells_; }

    // Rows changed since the view last looked; the view clears the marks.
    bool RowChanged(int row) const { return (changed_ >> (row - 1) & 1) != 0; }
    void ClearChangeMarks() { changed_ = 0; }

    // Tests compare screens by what is visible: the cells and the cursor.
    bool operator==(const CellScreen& other) const;
    // A printable dump: 25 rows of text between bars, then the cursor.
    std::string Dump() const;

  private:
    Cell* RowCells(int row) { return &cells_[rowSlot_[row - 1] * ScreenColumns]; }
    const Cell* RowCells(int row) const { return &cells_[rowSlot_[row - 1] * ScreenColumns]; }
    Cell& CellAt(int column, int row) { return RowCells(row)[column - 1]; }
    void LineFeed();
    void MarkRow(int row) { changed_ |= 1u << (row - 1); }
    void MarkRows(int top, int bottom) {
        changed_ |= ((1u << (bottom - top + 1)) - 1) << (top - 1);
    }

    // The rows are kept in slots, and rowSlot_ says which slot holds each
    // screen row: a window as wide as the screen scrolls by turning its
    // rows' slots round, not by moving every cell up a row.
    std::array<Cell, ScreenColumns * ScreenRows> cells_{};
    std::array<std::uint8_t, ScreenRows> rowSlot_{};
    std::uint32_t changed_ = (1u << ScreenRows) - 1;  // bit (row - 1)
    Window window_{};
    int column_ = 1;
    int row_ = 1;
    std::uint8_t attribute_ = 0x07;
    unsigned bells_ = 0;
};

// The screen's two output settings from the board's configuration: direct
// video (on: the screen is put back from the saved image in one piece) and
// snow checking (kept for the board's sake; a modern terminal has no snow).
struct VideoSettings {
    bool DirectVideo = true;
    bool SnowCheck = false;
};

// The while of PresentIfDue below: during bulk output a view presents at
// most this often, the sysop terminal and the watchers alike.
constexpr auto PresentInterval = std::chrono::milliseconds(30);

// Mirrors the cell screen on the sysop's terminal. Present() brings the
// terminal up to date with the rows changed since the last call; the door
// calls it before it waits for keys and at the end. PresentIfDue() is the
// cheap call made after every output: it presents only when the terminal
// has not been brought up to date for a while, so bulk output stays fast.
class ScreenView {
  public:
    virtual ~ScreenView() = default;
    virtual void Present(CellScreen& screen) = 0;
    virtual void PresentIfDue(CellScreen&) {}
    // A child program gets the sysop's terminal: the view lets go of it
    // (the terminal's own modes back) until ComeBack, after which the next
    // Present draws every row anew, whatever the child left on the terminal.
    virtual void StepAside() {}
    virtual void ComeBack() {}
};

// A view that shows nothing (headless consoles and tests).
class NoScreenView final : public ScreenView {
  public:
    void Present(CellScreen& screen) override { screen.ClearChangeMarks(); }
};

// The local keyboard in the PC BIOS convention: an ordinary key is one
// character; an extended key is the character 0 followed by its scan code
// (F1 59, Up 72, Alt-X 45, ...), delivered by two TakeKey calls.
class LocalKeyboard {
  public:
    virtual ~LocalKeyboard() = default;
    virtual bool KeyWaiting() = 0;
    virtual std::uint8_t TakeKey() = 0;  // waits when nothing is waiting
    // The next key without taking it: empty, one character, or 0 and the scan code.
    virtual std::string PeekKey() = 0;
    // A descriptor the door may wait on for keys, or -1 when there is none.
    virtual int WaitHandle() const { return -1; }
    // False for a keyboard no one can type on.
    virtual bool Attended() const { return true; }
};

// A keyboard nobody types on (headless consoles).
class NoKeyboard final : public LocalKeyboard {
  public:
    bool Attended() const override { return false; }
    bool KeyWaiting() override { return false; }
    std::uint8_t TakeKey() override { return 0; }
    std::string PeekKey() override { return {}; }
};

}  // namespace korax::platform
