/*
 * Fills, trims and prints whole screens for comparisons; columns and rows count from 1, and the
 * last row is the status row outside the main window.
 */
#include "support/screens.h"

#include "platform/console/screen_dump.h"

namespace korax::platform {

void PrintTo(const CellScreen& screen, std::ostream* out) {
    // The dump's attribute half follows its 25 text lines.
    const std::string dump = FormatScreenDump(screen);
    // Each pass steps just past the next newline, so after ScreenRows passes the offset stands at
    // the attribute half.
    std::size_t attributes = 0;
    for (int line = 0; line < ScreenRows; ++line) {
        attributes = dump.find('\n', attributes) + 1;
    }
    *out << "\n" << screen.Dump() << dump.substr(attributes);
}

}  // namespace korax::platform

namespace korax::testing {

void Put(platform::CellScreen& screen, int column, int row, std::string_view text,
         std::uint8_t attribute) {
    for (const char character : text) {
        // Nothing here wraps at the right edge, so the text must fit.
        screen.BiosWriteCell(column++, row, static_cast<std::uint8_t>(character), attribute);
    }
}

platform::CellScreen MainWindowScreen() {
    platform::CellScreen screen;
    screen.SetWindow(1, 1, platform::ScreenColumns, platform::ScreenRows - 1);
    return screen;
}

std::string RowText(const platform::CellScreen& screen, int row) {
    std::string text = screen.RowText(row);
    // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
    // is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace korax::testing

namespace korax::testing {

platform::CellScreen ScreenWithStatusRowOf(const platform::CellScreen& screen) {
    platform::CellScreen result = MainWindowScreen();
    for (int column = 1; column <= platform::ScreenColumns; ++column) {
        const platform::Cell& cell = screen.At(column, platform::ScreenRows);
        result.BiosWriteCell(column, platform::ScreenRows, cell.Character, cell.Attribute);
    }
    return result;
}

}  // namespace korax::testing
