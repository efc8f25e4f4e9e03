#include "platform/watch/watch_server.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/system/standard_error.h"
#include "platform/watch/socket_address.h"

namespace korax::platform {

namespace {

// More watchers than a sysop has terminals are refused.
constexpr std::size_t MostWatchers = 8;
// New connections taken per look, so a flood of them cannot hold the door.
constexpr int AcceptsPerLook = 16;
// Keys kept for the door; beyond them the watchers' keys wait in the kernel.
constexpr std::size_t KeyRoom = 64;
// The kernel's buffer for each watcher (doubled by the kernel): room for a
// good many screens, no more, so that a watcher that stops reading is
// found behind soon and costs little.
constexpr int WatcherBufferBytes = 32 * 1024;
// Between waits, the sockets are looked at no more often than this when the
// door asks for keys (a listing asks after every line): a watcher's key is
// still seen at once, and the listing does not pay for system calls.
constexpr auto LookInterval = std::chrono::milliseconds(30);
// A watcher that takes nothing for this long is dropped.
constexpr auto Patience = std::chrono::minutes(1);

std::chrono::steady_clock::time_point Now() {
    return std::chrono::steady_clock::now();
}

void Report(const std::string& text) {
    WriteStandardError("korax: KORAX_WATCH: " + text + "; the node cannot be watched");
}

// Binds with the file made for the owner alone from its first moment.
int BindPrivately(int socket, const sockaddr_un& address) {
    const mode_t previous = umask(0177);
    const int result = bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = errno;
    umask(previous);
    errno = error;
    return result;
}

// What answers at a socket file that is there already.
enum class Occupant { Nobody, RunningDoor, Unknown };

Occupant Probe(const sockaddr_un& address) {
    UniqueFd probe(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!probe.Valid()) {
        return Occupant::Unknown;
    }
    if (connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        errno == EAGAIN || errno == EINPROGRESS) {
        return Occupant::RunningDoor;
    }
    return errno == ECONNREFUSED ? Occupant::Nobody : Occupant::Unknown;
}

bool PeerMayWatch(int socket) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        return false;
    }
    return peer.uid == geteuid() || peer.uid == 0;
}

// One attempt; the count sent, 0 when the socket is full, -1 when it is gone.
ssize_t SendSome(int socket, std::string_view bytes) {
    for (;;) {
        const ssize_t sent = send(socket, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) {
            return sent;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

}  // namespace

std::unique_ptr<WatchServer> WatchServer::Open(const std::string& path) {
    sockaddr_un address{};
    if (!WatchSocketAddress(path, address)) {
        Report("the path " + path + " is empty or too long for a socket");
        return nullptr;
    }
    // Doors given the same path take it one at a time, and a running door
    // keeps it: the lock on PATH.lock is held while the server lives, so no
    // door can find a live socket stale between the look and the unlink.
    const std::string lockPath = path + ".lock";
    UniqueFd lock(
        open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
    if (!lock.Valid()) {
        Report("cannot make " + lockPath + ": " + strerror(errno));
        return nullptr;
    }
    if (flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
        Report("a running door watches on " + path);
        return nullptr;
    }
    UniqueFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listener.Valid()) {
        Report(std::string("no socket: ") + strerror(errno));
        return nullptr;
    }
    if (BindPrivately(listener.Get(), address) != 0) {
        if (errno != EADDRINUSE) {
            Report("cannot make " + path + ": " + strerror(errno));
            return nullptr;
        }
        struct stat there {};
        if (lstat(path.c_str(), &there) != 0 || !S_ISSOCK(there.st_mode)) {
            Report(path + " is there and is not a socket");
            return nullptr;
        }
        switch (Probe(address)) {
            case Occupant::RunningDoor:
                Report("a running door watches on " + path);
                return nullptr;
            case Occupant::Unknown:
                Report("cannot tell whether a door watches on " + path + ": " + strerror(errno));
                return nullptr;
            case Occupant::Nobody:
                // Left by a door that is gone.
                if (unlink(path.c_str()) != 0 && errno != ENOENT) {
                    Report("cannot replace " + path + ": " + strerror(errno));
                    return nullptr;
                }
                if (BindPrivately(listener.Get(), address) != 0) {
                    Report("cannot make " + path + ": " + strerror(errno));
                    return nullptr;
                }
                break;
        }
    }
    struct stat made {};
    if (chmod(path.c_str(), 0600) != 0 || listen(listener.Get(), 16) != 0 ||
        lstat(path.c_str(), &made) != 0) {
        Report("cannot listen on " + path + ": " + strerror(errno));
        unlink(path.c_str());
        return nullptr;
    }
    return std::unique_ptr<WatchServer>(new WatchServer(path, std::move(lock), std::move(listener),
                                                        made.st_dev, made.st_ino));
}

WatchServer::WatchServer(std::string path, UniqueFd lock, UniqueFd listener, std::uint64_t device,
                         std::uint64_t inode)
    : path_(std::move(path)),
      lock_(std::move(lock)),
      listener_(std::move(listener)),
      device_(device),
      inode_(inode) {}

WatchServer::~WatchServer() {
    const std::string bye = EncodeBye("The session has ended.");
    for (const auto& watcher : watchers_) {
        if (!watcher->Gone && watcher->Output.empty()) {
            SendSome(watcher->Socket.Get(), bye);
        }
    }
    watchers_.clear();
    listener_.Reset();
    // Only the file this server made: another door may have taken the path
    // since (after someone removed ours).
    struct stat there {};
    if (lstat(path_.c_str(), &there) == 0 && there.st_dev == device_ && there.st_ino == inode_) {
        unlink(path_.c_str());
    }
}

void WatchServer::SetSession(const SessionFacts& session) {
    if (session != session_) {
        session_ = session;
        sessionChanged_ = true;
    }
}

void WatchServer::Publish(const CellScreen& screen) {
    ScreenImage image{};
    screen.ReadScreen(image);
    const Window& window = screen.CurrentWindow();
    const WatchCursor cursor{
        static_cast<std::uint8_t>(
            std::clamp(window.Left + screen.CursorColumn() - 1, 1, ScreenColumns)),
        static_cast<std::uint8_t>(std::clamp(window.Top + screen.CursorRow() - 1, 1, ScreenRows)),
        static_cast<std::uint8_t>(screen.BellCount() & 0xFF)};
    std::vector<std::uint8_t> changed;
    for (int row = 1; row <= ScreenRows; ++row) {
        const auto start = static_cast<std::ptrdiff_t>((row - 1) * WatchRowBytes);
        if (!everPublished_ ||
            !std::equal(image.begin() + start, image.begin() + start + WatchRowBytes,
                        published_.begin() + start)) {
            changed.push_back(static_cast<std::uint8_t>(row));
        }
    }
    const bool moved = cursor != cursor_;
    published_ = image;
    cursor_ = cursor;
    everPublished_ = true;
    const std::string rows =
        changed.empty() && !moved ? std::string() : EncodeRows(cursor, image, changed);
    const std::string session = sessionChanged_ ? EncodeSession(session_) : std::string();
    sessionChanged_ = false;
    for (const auto& watcher : watchers_) {
        if (watcher->Gone || watcher->NeedsEverything) {
            continue;
        }
        if (!session.empty()) {
            Send(*watcher, session);
        }
        if (!rows.empty()) {
            Send(*watcher, rows);
        }
    }
    // Watchers that have drained, and new ones, get the screen just taken.
    Service();
}

void WatchServer::Service() {
    const auto now = Now();
    lastLook_ = now;
    waitedSinceLook_ = false;
    Accept();
    for (const auto& watcher : watchers_) {
        if (!watcher->Output.empty()) {
            Flush(*watcher);
        }
        if (watcher->Output.empty() && watcher->NeedsEverything && everPublished_ &&
            !watcher->Gone) {
            SendEverything(*watcher, !watcher->HelloSent);
        }
        if (keys_.size() < KeyRoom && !watcher->Gone) {
            Read(*watcher);
        }
        if (!watcher->Output.empty() && now - watcher->LastProgress > Patience) {
            watcher->Gone = true;
        }
    }
    DropGone();
}

bool WatchServer::KeyWaiting() {
    if (keys_.empty() &&
        (waitedSinceLook_ || Now() - lastLook_ >= LookInterval)) {
        Service();
    }
    return !keys_.empty();
}

std::uint8_t WatchServer::TakeKey() {
    if (!KeyWaiting()) {
        return 0;
    }
    const std::uint8_t key = keys_.front();
    keys_.pop_front();
    return key;
}

std::string WatchServer::PeekKey() {
    if (!KeyWaiting()) {
        return {};
    }
    if (keys_.front() == 0 && keys_.size() > 1) {
        return std::string{'\0', static_cast<char>(keys_[1])};
    }
    return std::string(1, static_cast<char>(keys_.front()));
}

void WatchServer::AddWaitDescriptors(std::vector<WaitDescriptor>& descriptors) {
    // The wait that follows may be woken by these sockets: the next look
    // for keys looks at them.
    waitedSinceLook_ = true;
    descriptors.push_back(WaitDescriptor{listener_.Get(), true, false});
    for (const auto& watcher : watchers_) {
        descriptors.push_back(WaitDescriptor{watcher->Socket.Get(), keys_.size() < KeyRoom,
                                             !watcher->Output.empty()});
    }
}

void WatchServer::Accept() {
    for (int taken = 0; taken < AcceptsPerLook; ++taken) {
        UniqueFd socket(accept4(listener_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!socket.Valid()) {
            return;
        }
        if (!PeerMayWatch(socket.Get())) {
            SendSome(socket.Get(), EncodeRefused("Only the door's own user and root may watch."));
            continue;
        }
        if (watchers_.size() >= MostWatchers) {
            // Watchers that have gone since they were last read make room.
            for (const auto& watcher : watchers_) {
                Read(*watcher);
            }
            DropGone();
        }
        if (watchers_.size() >= MostWatchers) {
            SendSome(socket.Get(), EncodeRefused("Too many watchers on this node."));
            continue;
        }
        setsockopt(socket.Get(), SOL_SOCKET, SO_SNDBUF, &WatcherBufferBytes,
                   sizeof WatcherBufferBytes);
        auto watcher = std::make_unique<Watcher>();
        watcher->Socket = std::move(socket);
        watcher->LastProgress = Now();
        // Its Hello and the whole screen follow in Service, as for every
        // watcher that needs everything.
        watchers_.push_back(std::move(watcher));
    }
}

void WatchServer::Read(Watcher& watcher) {
    char bytes[128];
    const ssize_t count = recv(watcher.Socket.Get(), bytes, sizeof bytes, MSG_DONTWAIT);
    if (count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        watcher.Gone = true;
        return;
    }
    if (count < 0) {
        return;
    }
    watcher.Input.append(bytes, static_cast<std::size_t>(count));
    for (;;) {
        WatchMessage message;
        std::size_t used = 0;
        const auto* start = reinterpret_cast<const std::uint8_t*>(watcher.Input.data());
        switch (DecodeFromWatcher({start, watcher.Input.size()}, message, used)) {
            case WatchDecode::Complete:
                keys_.insert(keys_.end(), message.Text.begin(), message.Text.end());
                watcher.Input.erase(0, used);
                break;
            case WatchDecode::Incomplete:
                return;
            case WatchDecode::Refused:
                watcher.Gone = true;
                return;
        }
    }
}

void WatchServer::Flush(Watcher& watcher) {
    const ssize_t sent = SendSome(watcher.Socket.Get(), watcher.Output);
    if (sent < 0) {
        watcher.Gone = true;
        return;
    }
    if (sent > 0) {
        watcher.Output.erase(0, static_cast<std::size_t>(sent));
        watcher.LastProgress = Now();
    }
}

void WatchServer::Send(Watcher& watcher, const std::string& message) {
    if (!watcher.Output.empty()) {
        // Still busy with an earlier message: this one is skipped, and the
        // whole screen follows once the socket has drained.
        watcher.NeedsEverything = true;
        return;
    }
    const ssize_t sent = SendSome(watcher.Socket.Get(), message);
    if (sent < 0) {
        watcher.Gone = true;
        return;
    }
    if (static_cast<std::size_t>(sent) < message.size()) {
        watcher.Output = message.substr(static_cast<std::size_t>(sent));
        watcher.LastProgress = Now();
    }
}

void WatchServer::SendEverything(Watcher& watcher, bool hello) {
    watcher.NeedsEverything = false;
    watcher.HelloSent = true;
    Send(watcher, (hello ? EncodeHello(session_) : EncodeSession(session_)) +
                      EncodeScreen(cursor_, published_));
}

void WatchServer::DropGone() {
    std::erase_if(watchers_, [](const std::unique_ptr<Watcher>& watcher) { return watcher->Gone; });
}

std::unique_ptr<WatchServer> OpenWatchSocket() {
    const char* path = getenv("KORAX_WATCH");
    if (path == nullptr || *path == '\0') {
        return nullptr;
    }
    return WatchServer::Open(path);
}

}  // namespace korax::platform
