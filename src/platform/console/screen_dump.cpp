#include "platform/console/screen_dump.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/console/cp437.h"
#include "platform/system/standard_error.h"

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
    // Written beside and renamed into place, so that a reader (a test asking
    // for the dump while the door runs) never sees half a screen.
    const std::string partial = std::string(path) + ".partial";
    FILE* file = fopen(partial.c_str(), "w");
    if (file == nullptr) {
        WriteStandardError("korax: KORAX_SCREEN_DUMP: cannot write " + partial + ": " +
                           strerror(errno));
        return;
    }
    const std::string dump = FormatScreenDump(screen);
    const bool written = fwrite(dump.data(), 1, dump.size(), file) == dump.size();
    if (fclose(file) != 0 || !written || rename(partial.c_str(), path) != 0) {
        WriteStandardError(std::string("korax: KORAX_SCREEN_DUMP: cannot write ") + path + ": " +
                           strerror(errno));
        remove(partial.c_str());
    }
}

}  // namespace korax::platform
