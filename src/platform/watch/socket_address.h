// The Unix domain socket address of a watch socket's path, as both its ends,
// the door and korax-watch, need it.
#pragma once

#include <sys/un.h>

#include <algorithm>
#include <string>

namespace korax::platform {

// False when the path is empty or too long for a socket address.
inline bool WatchSocketAddress(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::copy(path.begin(), path.end(), address.sun_path);
    return true;
}

}  // namespace korax::platform
