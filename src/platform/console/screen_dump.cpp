#include "platform/console/screen_dump.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/console/cp437.h"
#include "platform/system/standard_error.h"
#include "platform/system/unique_fd.h"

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
    // for the dump while the door runs) never sees half a screen. The
    // partial file is made afresh, never opened through whatever is at its
    // name: a link put there by another user would have the dump written
    // over the file it points to. What a door killed outright left there is
    // removed first (a link itself, not what it points to).
    const std::string partial = std::string(path) + ".partial";
    unlink(partial.c_str());
    const UniqueFd file(
        open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0640));
    if (!file.Valid()) {
        WriteStandardError("korax: KORAX_SCREEN_DUMP: cannot write " + partial + ": " +
                           strerror(errno));
        return;
    }
    const std::string dump = FormatScreenDump(screen);
    int error = 0;
    std::size_t done = 0;
    while (done < dump.size() && error == 0) {
        const ssize_t written = write(file.Get(), dump.data() + done, dump.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
        } else if (written == 0 || errno != EINTR) {
            error = written == 0 ? ENOSPC : errno;
        }
    }
    if (error == 0 && rename(partial.c_str(), path) != 0) {
        error = errno;
    }
    if (error != 0) {
        WriteStandardError(std::string("korax: KORAX_SCREEN_DUMP: cannot write ") + path + ": " +
                           strerror(error));
        unlink(partial.c_str());
    }
}

}  // namespace korax::platform
