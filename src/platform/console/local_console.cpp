// The cell screen: the PC text screen's window, cursor, attribute and
// teletype rules, kept in memory.
#include "platform/console/local_console.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <type_traits>

namespace korax::platform {

namespace {

// The teletype's four control characters (13, 10, 8, 7); every other byte is a glyph.
constexpr std::uint32_t ControlCharacters = 1u << 13 | 1u << 10 | 1u << 8 | 1u << 7;

bool IsControl(std::uint8_t character) {
    return character < 14 && (ControlCharacters >> character & 1) != 0;
}

// How many glyphs the bytes start with, at most count. Eight bytes are
// looked at in one step while none of them is below 14, as every control is.
std::size_t GlyphRun(const std::uint8_t* bytes, std::size_t count) {
    constexpr std::uint64_t Ones = 0x0101010101010101;
    constexpr std::uint64_t Highs = 0x8080808080808080;
    std::size_t run = 0;
    for (; run + 8 <= count; run += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + run, sizeof word);
        if (((word - Ones * 14) & ~word & Highs) != 0) {
            break;  // a byte below 14 among them
        }
    }
    while (run < count && !IsControl(bytes[run])) {
        ++run;
    }
    return run;
}

static_assert(sizeof(Cell) == 2, "a cell is a character byte, then its attribute byte");
// Its bytes may be written as a word's: its default values make it no
// trivial class, but copying it is a copy of its two bytes.
static_assert(std::is_trivially_copyable_v<Cell>);
// The words below hold a cell's character in the low byte of its 16 bits.
static_assert(std::endian::native == std::endian::little);

// Cells four at a time as one 64-bit word: a listing blanks a row and fills
// one with a line's glyphs at every line, and one cell at a time is slow.
void FillCells(Cell* cells, std::size_t count, Cell cell) {
    const std::uint64_t four =
        (cell.Character | std::uint64_t{cell.Attribute} << 8) * 0x0001000100010001;
    std::size_t at = 0;
    for (; at + 4 <= count; at += 4) {
        std::memcpy(static_cast<void*>(cells + at), &four, sizeof four);
    }
    for (; at < count; ++at) {
        cells[at] = cell;
    }
}

void CopyGlyphs(Cell* cells, const std::uint8_t* glyphs, std::size_t count,
                std::uint8_t attribute) {
    const std::uint64_t attributes = std::uint64_t{attribute} * 0x0100010001000100;
    std::size_t at = 0;
    for (; at + 4 <= count; at += 4) {
        std::uint32_t characters = 0;
        std::memcpy(&characters, glyphs + at, sizeof characters);
        // Each character byte to the low byte of its own 16-bit cell.
        std::uint64_t word = characters;
        word = (word | word << 16) & 0x0000FFFF0000FFFF;
        word = (word | word << 8) & 0x00FF00FF00FF00FF;
        word |= attributes;
        std::memcpy(static_cast<void*>(cells + at), &word, sizeof word);
    }
    for (; at < count; ++at) {
        cells[at] = Cell{glyphs[at], attribute};
    }
}

// Where the part of the text starts that can still be seen when it is
// written from the last row of a window of the given height: just after the
// last CR before the height-th line feed from the end, or 0 when the text
// has no such CR.
std::size_t VisibleStart(std::string_view text, int height) {
    if (text.size() <= static_cast<std::size_t>(height)) {
        return 0;  // too short to hold a CR and height line feeds (or empty, maybe null)
    }
    std::size_t end = text.size();
    for (int feeds = 0; feeds < height; ++feeds) {
        const auto* feed = static_cast<const char*>(memrchr(text.data(), '\n', end));
        if (feed == nullptr) {
            return 0;
        }
        end = static_cast<std::size_t>(feed - text.data());
    }
    const auto* carriageReturn = static_cast<const char*>(memrchr(text.data(), '\r', end));
    return carriageReturn == nullptr ? 0
                                     : static_cast<std::size_t>(carriageReturn - text.data()) + 1;
}

// The bells (7) among the bytes. memchr skips the bell-free stretches many
// bytes at a time, where a plain count looks at each byte on its own.
unsigned CountBells(std::string_view text) {
    unsigned bells = 0;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (const void* bell = std::memchr(at, '\a', static_cast<std::size_t>(end - at))) {
        ++bells;
        at = static_cast<const char*>(bell) + 1;
    }
    return bells;
}

}  // namespace

CellScreen::CellScreen() {
    std::iota(rowSlot_.begin(), rowSlot_.end(), 0);
}

void CellScreen::SetWindow(int left, int top, int right, int bottom) {
    left = std::clamp(left, 1, ScreenColumns);
    right = std::clamp(right, left, ScreenColumns);
    top = std::clamp(top, 1, ScreenRows);
    bottom = std::clamp(bottom, top, ScreenRows);
    window_ = Window{left, top, right, bottom};
    column_ = 1;
    row_ = 1;
}

void CellScreen::GotoXY(int column, int row) {
    if (column < 1 || row < 1 || column > WindowWidth() || row > WindowHeight()) {
        return;
    }
    column_ = column;
    row_ = row;
}

void CellScreen::LineFeed() {
    if (row_ < WindowHeight()) {
        ++row_;
        return;
    }
    // Scroll the window up by one row and blank its last row. A window as
    // wide as the screen hands its top row's slot to the bottom row.
    const int width = WindowWidth();
    if (width == ScreenColumns) {
        std::rotate(rowSlot_.begin() + (window_.Top - 1), rowSlot_.begin() + window_.Top,
                    rowSlot_.begin() + window_.Bottom);
    } else {
        for (int row = window_.Top; row < window_.Bottom; ++row) {
            std::copy_n(&CellAt(window_.Left, row + 1), width, &CellAt(window_.Left, row));
        }
    }
    FillCells(&CellAt(window_.Left, window_.Bottom), static_cast<std::size_t>(width),
              Cell{' ', attribute_});
    MarkRows(window_.Top, window_.Bottom);
}

void CellScreen::WriteChar(std::uint8_t character) {
    switch (character) {
        case 13:
            column_ = 1;
            return;
        case 10:
            LineFeed();
            return;
        case 8:
            if (column_ > 1) {
                --column_;
            }
            return;
        case 7:
            ++bells_;
            return;
        default:
            break;
    }
    const int absoluteRow = window_.Top + row_ - 1;
    CellAt(window_.Left + column_ - 1, absoluteRow) = Cell{character, attribute_};
    MarkRow(absoluteRow);
    if (++column_ > WindowWidth()) {
        column_ = 1;
        LineFeed();
    }
}

void CellScreen::WriteText(std::string_view text) {
    // A large block (TYPE of a big file) would be drawn line by line only to
    // scroll out of sight at once. From the window's last row nothing takes
    // the cursor off that row: every line feed and every wrap scrolls. So the
    // text's last WindowHeight() line feeds scroll away every cell the window
    // holds before the first of them, and a CR ahead of that puts the cursor
    // in column 1 whatever came earlier: up to that CR only the bells are
    // left to count.
    // The scrolls still to come mark every window row changed.
    if (row_ == WindowHeight()) {
        const std::size_t start = VisibleStart(text, WindowHeight());
        if (start > 0) {
            bells_ += CountBells(text.substr(0, start));
            column_ = 1;
            text.remove_prefix(start);
        }
    }
    // A run of glyphs goes into its row in one step, as far as the row
    // reaches; the control characters go one at a time.
    const auto* const bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t at = 0;
    while (at < text.size()) {
        const int room = WindowWidth() - column_ + 1;
        if (IsControl(bytes[at]) || room <= 0) {
            WriteChar(bytes[at++]);
            continue;
        }
        const std::size_t limit = std::min(text.size() - at, static_cast<std::size_t>(room));
        const std::size_t run = GlyphRun(bytes + at, limit);
        const int absoluteRow = window_.Top + row_ - 1;
        Cell* const cells = &CellAt(window_.Left + column_ - 1, absoluteRow);
        CopyGlyphs(cells, bytes + at, run, attribute_);
        at += run;
        MarkRow(absoluteRow);
        column_ += static_cast<int>(run);
        if (column_ > WindowWidth()) {
            column_ = 1;
            LineFeed();
        }
    }
}

void CellScreen::ClearWindow() {
    for (int row = window_.Top; row <= window_.Bottom; ++row) {
        std::fill_n(&CellAt(window_.Left, row), WindowWidth(), Cell{' ', attribute_});
    }
    MarkRows(window_.Top, window_.Bottom);
    column_ = 1;
    row_ = 1;
}

void CellScreen::ClearToEndOfLine() {
    const int absoluteRow = window_.Top + row_ - 1;
    for (int column = window_.Left + column_ - 1; column <= window_.Right; ++column) {
        CellAt(column, absoluteRow) = Cell{' ', attribute_};
    }
    MarkRow(absoluteRow);
}

void CellScreen::ReadScreen(ScreenImage& image) const {
    std::size_t at = 0;
    for (int row = 1; row <= ScreenRows; ++row) {
        const Cell* const cells = RowCells(row);
        for (int column = 0; column < ScreenColumns; ++column) {
            image[at++] = cells[column].Character;
            image[at++] = cells[column].Attribute;
        }
    }
}

void CellScreen::WriteScreen(const ScreenImage& image) {
    std::iota(rowSlot_.begin(), rowSlot_.end(), 0);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        cells_[i] = Cell{image[2 * i], image[2 * i + 1]};
    }
    MarkRows(1, ScreenRows);
}

void CellScreen::BiosWriteCell(int column, int row, std::uint8_t character,
                               std::uint8_t attribute) {
    if (column < 1 || row < 1 || column > ScreenColumns || row > ScreenRows) {
        return;
    }
    CellAt(column, row) = Cell{character, attribute};
    MarkRow(row);
}

const Cell& CellScreen::At(int column, int row) const {
    return RowCells(row)[column - 1];
}

std::string CellScreen::RowText(int row) const {
    std::string text;
    text.reserve(ScreenColumns);
    for (int column = 1; column <= ScreenColumns; ++column) {
        text.push_back(static_cast<char>(At(column, row).Character));
    }
    return text;
}

bool CellScreen::operator==(const CellScreen& other) const {
    for (int row = 1; row <= ScreenRows; ++row) {
        if (!std::equal(RowCells(row), RowCells(row) + ScreenColumns, other.RowCells(row))) {
            return false;
        }
    }
    return window_.Left + column_ == other.window_.Left + other.column_ &&
           window_.Top + row_ == other.window_.Top + other.row_;
}

std::string CellScreen::Dump() const {
    std::string dump;
    for (int row = 1; row <= ScreenRows; ++row) {
        std::string text = RowText(row);
        for (char& character : text) {
            const auto byte = static_cast<unsigned char>(character);
            if (byte < 32 || byte > 126) {
                character = '.';
            }
        }
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "%2d|", row);
        dump += prefix + text + "|\n";
    }
    char cursor[64];
    std::snprintf(cursor, sizeof cursor, "cursor at column %d, row %d\n",
                  window_.Left + column_ - 1, window_.Top + row_ - 1);
    return dump + cursor;
}

}  // namespace korax::platform
