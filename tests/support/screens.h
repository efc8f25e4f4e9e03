// Helpers for stating whole expected screens: text put straight into cells,
// and a printer that shows a screen (text, cursor and attributes) when a
// comparison fails.
#pragma once

#include <ostream>
#include <string_view>

#include "platform/console/local_console.h"

namespace korax::platform {

// GoogleTest prints a CellScreen that differs through this.
void PrintTo(const CellScreen& screen, std::ostream* out);

}  // namespace korax::platform

namespace korax::testing {

// Puts text into the cells from an absolute position on, without moving the
// cursor (the BIOS cell write).
void Put(platform::CellScreen& screen, int column, int row, std::string_view text,
         std::uint8_t attribute = 0x07);

// A fresh screen with the door's main window, rows 1 to 24.
platform::CellScreen MainWindowScreen();

// The text of a row without its trailing blanks.
std::string RowText(const platform::CellScreen& screen, int row);

}  // namespace korax::testing

namespace korax::testing {

// A fresh main-window screen carrying the status row of another screen, to
// state what a command leaves above it.
platform::CellScreen ScreenWithStatusRowOf(const platform::CellScreen& screen);

}  // namespace korax::testing
