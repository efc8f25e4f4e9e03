// Reading an opened directory's names to its end.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string_view>

namespace korax::platform {

// Hands every name of the directory open as `directoryFd` to `take`, "."
// and ".." left out, from its first entry whatever was read of it before;
// false when the directory could not be read to its end. A failed read must
// not pass for the end of the directory: a directory read halfway would show
// (and find) only some of its names.
template <typename Take>
bool ForEachName(int directoryFd, Take take) {
    const int copy = fcntl(directoryFd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return false;
    }
    DIR* stream = fdopendir(copy);
    if (stream == nullptr) {
        close(copy);
        return false;
    }
    rewinddir(stream);
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(stream);
        if (entry == nullptr) {
            break;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            take(name);
        }
    }
    const bool complete = errno == 0;
    closedir(stream);
    return complete;
}

}  // namespace korax::platform
