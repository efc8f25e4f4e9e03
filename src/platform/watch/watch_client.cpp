/*
 * Connects to a node's watch socket, checks which user serves it, and then exchanges messages
 * without blocking. Connect comes first and leaves the socket non-blocking. After it, Receive
 * gathers bytes in input_ and cuts whole messages off the front, while SendKeys queues encoded
 * keys in output_ for Flush to write. WaitForWatch is the sleep between these steps and asks for
 * room to write just while output_ holds something. ShownPath and WatchSocketsIn need no
 * connection: one escapes names for the terminal, the other lists a directory's sockets.
 */
#include "platform/watch/watch_client.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/system/end_signals.h"
#include "platform/watch/socket_address.h"

namespace korax::platform {

namespace {

// Keys the door has not taken yet; a sysop never types this far ahead.
constexpr std::size_t MostKeysWaiting = 4096;

// A user as a refusal names it: "bbs (uid 1001)", or the number alone.
std::string UserNamed(uid_t user) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    std::string named;
    // A zero return with a null `found` means there is no such user. That, a failure, or an entry
    // too large for the buffer leaves the number alone. The name points into `buffer`, so it is
    // copied here.
    if (getpwuid_r(user, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        named = ShownPath(found->pw_name) + " ";
    }
    return named + "(uid " + std::to_string(user) + ")";
}

}  // namespace

bool WatchConnection::Connect(const std::string& path, std::string& error) {
    sockaddr_un address{};
    if (!WatchSocketAddress(path, address)) {
        error = "the path is empty or too long for a socket";
        return false;
    }
    socket_.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket_.Valid()) {
        error = strerror(errno);
        return false;
    }
    // A door too busy to take the connection is not waited for long.
    timeval patience{5, 0};
    setsockopt(socket_.Get(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    if (connect(socket_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // With a full backlog, connect waits until the send timeout set above and then fails with
        // EAGAIN. errno is read before the Reset, since closing a descriptor may change it.
        error = errno == ECONNREFUSED ? "no door answers there (it has ended)"
                : errno == EAGAIN     ? "the door is too busy to answer"
                                      : strerror(errno);
        socket_.Reset();
        return false;
    }
    // Before anything is sent or read: is it a door of this user's at all?
    ucred server{};
    socklen_t size = sizeof server;
    if (getsockopt(socket_.Get(), SOL_SOCKET, SO_PEERCRED, &server, &size) != 0) {
        error = std::string("the server's user cannot be learned: ") + strerror(errno);
        socket_.Reset();
        return false;
    }
    // The kernel reports the user the server had when it began to listen. An empty answer means
    // the server is accepted.
    error = ServerRefusal(server.uid, geteuid());
    if (!error.empty()) {
        socket_.Reset();
        return false;
    }
    // Connected while blocking, so that a door whose backlog is full is
    // waited for a while; from now on nothing waits but the poll.
    timeval forever{0, 0};
    // A timeout of zero means no timeout to the kernel, not an immediate one.
    setsockopt(socket_.Get(), SOL_SOCKET, SO_SNDTIMEO, &forever, sizeof forever);
    const int flags = fcntl(socket_.Get(), F_GETFL);
    fcntl(socket_.Get(), F_SETFL, flags | O_NONBLOCK);
    return true;
}

// Drains the socket into input_ until it would block, the one case that returns true. End of
// stream and other errors return false, but bytes read before them stay in input_ for Receive.
bool WatchConnection::Fill() {
    char bytes[8192];
    for (;;) {
        const ssize_t count = recv(socket_.Get(), bytes, sizeof bytes, 0);
        if (count > 0) {
            input_.append(bytes, static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

WatchConnection::Next WatchConnection::Receive(WatchMessage& message) {
    std::size_t used = 0;
    const auto decode = [&] {
        return DecodeFromDoor({reinterpret_cast<const std::uint8_t*>(input_.data()), input_.size()},
                              message, used);
    };
    // Buffered bytes are tried before the socket is read. Fill may bring in several messages at
    // once, and the poll does not wake for those already in input_, so call Receive again until it
    // returns something other than Message.
    WatchDecode result = decode();
    if (result == WatchDecode::Incomplete && !closed_) {
        closed_ = !Fill();
        result = decode();
    }
    switch (result) {
        case WatchDecode::Complete:
            input_.erase(0, used);
            return Next::Message;
        case WatchDecode::Refused:
            // The refused bytes stay in input_, so further calls give Garbage again.
            return Next::Garbage;
        case WatchDecode::Incomplete:
            break;
    }
    // Closed is reported after the last whole message has been handed out; half a message left at
    // the end is not delivered.
    return closed_ ? Next::Closed : Next::Nothing;
}

WatchConnection::Next WatchConnection::ReceiveWithin(WatchMessage& message,
                                                     int timeoutMilliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        const Next next = Receive(message);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Receive runs before the clock is looked at, so even a timeout of 0 gets one read. The
        // deadline is fixed at the start, so partial messages and interrupted polls do not
        // lengthen the wait.
        if (next != Next::Nothing || left.count() <= 0 || EndSignalled()) {
            return next;
        }
        pollfd door{socket_.Get(), POLLIN, 0};
        poll(&door, 1, static_cast<int>(left.count()));
    }
}

void WatchConnection::SendKeys(std::string_view keys) {
    // 100 plain characters become messages of 64 and 36 keys, 67 + 39 = 106 bytes with their
    // headers. The limit is tested before a message is added, so output_ may pass it by less than
    // one message.
    while (!keys.empty() && output_.size() < MostKeysWaiting) {
        const std::string message = EncodeKeys(keys);
        const std::size_t taken = message.size() - WatchHeaderBytes;
        // Nothing is taken when the keys left are a single 0 without its scan code. Without this
        // break the loop would not end.
        if (taken == 0) {
            break;
        }
        output_ += message;
        keys.remove_prefix(taken);
    }
    Flush();
}

void WatchConnection::Flush() {
    while (!output_.empty()) {
        // MSG_NOSIGNAL turns a write to a closed socket into an error instead of a SIGPIPE that
        // would end the process.
        const ssize_t sent = send(socket_.Get(), output_.data(), output_.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            output_.erase(0, static_cast<std::size_t>(sent));
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else {
            // Full (the door reads keys as it takes them), or gone, which
            // the next read shows.
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                // Keys for a lost door are thrown away, so OutputWaiting turns false and
                // WaitForWatch stops asking for room to write.
                output_.clear();
            }
            return;
        }
    }
}

WatchWake WaitForWatch(const WatchConnection& connection, int terminal) {
    pollfd polled[3] = {
        {connection.Descriptor(),
         static_cast<short>(POLLIN | (connection.OutputWaiting() ? POLLOUT : 0)), 0},
        {terminal, POLLIN, 0},
        {SignalWakeDescriptor(), POLLIN, 0},
    };
    WatchWake wake;
    // The poll below has no timeout, so an end already signalled is looked for first; an earlier
    // call may have drained its wake.
    if (EndSignalled()) {
        wake.Ended = true;
        return wake;
    }
    if (poll(polled, 3, -1) > 0) {
        // This is also set on POLLOUT, when there is room for waiting keys, so a wake from the
        // door calls for Flush as well as Receive.
        wake.Door = polled[0].revents != 0;
        wake.Terminal = polled[1].revents != 0;
        if (polled[2].revents & POLLIN) {
            DrainSignalWake();
        }
    }
    wake.Ended = EndSignalled();
    return wake;
}

std::string ServerRefusal(uid_t server, uid_t watcher) {
    if (server == watcher || server == 0) {
        return "";
    }
    const std::string runs =
        "not watched: the server on this socket runs as user " + UserNamed(server);
    // For a watcher running as root, its own user and root are the same, so one is named.
    if (watcher == 0) {
        return runs + ", not as root";
    }
    return runs + ", neither as you, " + UserNamed(watcher) + ", nor as root";
}

std::string ShownPath(std::string_view path) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string shown;
    const auto escape = [&](unsigned char byte) {
        shown += "\\x";
        // High half first: ESC, 0x1B, becomes \x1b.
        shown += Hex[byte >> 4];
        shown += Hex[byte & 0x0F];
    };
    for (std::size_t at = 0; at < path.size();) {
        const auto lead = static_cast<unsigned char>(path[at]);
        if (lead < 0x80) {
            // The backslash is escaped too, so that a name containing the text \x1b shows as
            // \x5cx1b and is not mistaken for an escaped ESC.
            if (lead < 0x20 || lead == 0x7F || lead == '\\') {
                escape(lead);
            } else {
                shown += static_cast<char>(lead);
            }
            ++at;
            continue;
        }
        // The length of a well-formed UTF-8 sequence (no overlong forms,
        // no surrogates, nothing above U+10FFFF), or 0.
        const auto continuation = [&](std::size_t offset, unsigned char low = 0x80,
                                      unsigned char high = 0xBF) {
            if (at + offset >= path.size()) {
                return false;
            }
            const auto byte = static_cast<unsigned char>(path[at + offset]);
            return byte >= low && byte <= high;
        };
        // Four leads narrow the range of the second byte. From 0xA0 after 0xE0 and from 0x90 after
        // 0xF0 keeps out overlong forms, up to 0x9F after 0xED keeps out surrogates, and up to
        // 0x8F after 0xF4 keeps out what lies above U+10FFFF.
        std::size_t length = 0;
        if (lead >= 0xC2 && lead <= 0xDF && continuation(1)) {
            // U+0080 to U+009F are the C1 controls (0xC2 0x9B is CSI).
            length = lead == 0xC2 && static_cast<unsigned char>(path[at + 1]) < 0xA0 ? 0 : 2;
        } else if (lead >= 0xE0 && lead <= 0xEF &&
                   continuation(1, lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF) &&
                   continuation(2)) {
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4 &&
                   continuation(1, lead == 0xF0 ? 0x90 : 0x80, lead == 0xF4 ? 0x8F : 0xBF) &&
                   continuation(2) && continuation(3)) {
            length = 4;
        }
        if (length == 0) {
            // One byte is escaped and the scan goes on at the next, so a bad lead does not swallow
            // what follows: 0xE2 before an A gives \xe2A, and 0xC2 0x9B gives \xc2\x9b.
            escape(lead);
            ++at;
            continue;
        }
        shown.append(path.substr(at, length));
        at += length;
    }
    return shown;
}

std::vector<std::string> WatchSocketsIn(const std::string& directory, std::string& error) {
    std::vector<std::string> sockets;
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) {
        error = strerror(errno);
        // An empty list alone does not mean failure: `error` is written here and nowhere else, so
        // clear it before the call to tell the two apart.
        return sockets;
    }
    const std::string prefix = directory.ends_with('/') ? directory : directory + "/";
    while (const dirent* entry = readdir(listing)) {
        const std::string path = prefix + entry->d_name;
        struct stat status {};
        // lstat does not follow links, so a symbolic link to a socket is not listed. An entry
        // removed since it was read is skipped.
        if (lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
            sockets.push_back(path);
        }
    }
    closedir(listing);
    std::sort(sockets.begin(), sockets.end());
    return sockets;
}

}  // namespace korax::platform
