/*
 * Writes the screen as text to the file named by KORAX_SCREEN_DUMP, and does nothing when that is
 * unset or empty. The characters of all rows come first, in UTF-8, followed by as many lines of
 * attributes.
 */
#include "platform/screen_dump.h"

#include <stdio.h>
#include <stdlib.h>

#include "platform/cp437.h"

namespace korax::platform {

std::string FormatScreenDump(const CellScreen& screen) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string dump;
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            dump += Cp437ToUtf8(screen.At(column, row).Character);
        }
        dump += '\n';
    }
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            const std::uint8_t attribute = screen.At(column, row).Attribute;
            // High half first, always two digits: 0x07 becomes 07, so the attribute of column 3
            // starts at offset 4 of its line.
            dump += Hex[attribute >> 4];
            dump += Hex[attribute & 0x0F];
        }
        dump += '\n';
    }
    return dump;
}

void WriteScreenDumpIfAsked(const CellScreen& screen) {
    const char* path = getenv("KORAX_SCREEN_DUMP");
    if (path == nullptr || *path == '\0') {
        return;
    }
    FILE* file = fopen(path, "w");
    if (file == nullptr) {
        perror(path);
        return;
    }
    const std::string dump = FormatScreenDump(screen);
    fwrite(dump.data(), 1, dump.size(), file);
    fclose(file);
}

}  // namespace korax::platform
