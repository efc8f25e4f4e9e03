// Any byte string through the local ANSI emulation: it must never crash or
// read outside the screen, and the cursor must stay inside the window. The
// first four bytes choose the window (the status line's one-row window and
// other narrow ones included); the rest is cut into several texts at each
// 0x1A, as separate writes, so that a sequence may be split across them.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "door/door_link.h"
#include "platform/console/local_console.h"

using namespace korax;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::CellScreen screen;
    screen.SetWindow(1, 1, platform::ScreenColumns, platform::ScreenRows - 1);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.size() >= 4) {
        screen.SetWindow(data[0] % 82, data[1] % 27, data[2] % 82, data[3] % 27);
        input.remove_prefix(4);
    }
    door::CursorPosition saved;
    while (!input.empty()) {
        const std::size_t cut = input.find('\x1a');
        door::EmulateAnsi(screen, saved, input.substr(0, cut));
        input.remove_prefix(cut == std::string_view::npos ? input.size() : cut + 1);
        if (screen.CursorColumn() < 1 || screen.CursorColumn() > screen.WindowWidth() ||
            screen.CursorRow() < 1 || screen.CursorRow() > screen.WindowHeight()) {
            std::abort();
        }
    }
    return 0;
}
