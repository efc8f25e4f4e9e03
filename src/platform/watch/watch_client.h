// korax-watch's side of a node's watch socket: the connection to the door,
// the wait on it and the sysop's terminal, and the sockets of a directory.
//
// Whatever answers at a socket's path is not taken for a door on its word:
// any local user who can write in the sockets' directory can put a server
// there, and the sysop's keys (a password typed at the node's prompt) would
// go to it. korax-watch talks only to a server running as its own user or
// as root, as the kernel reports the server's credentials (SO_PEERCRED).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/system/unique_fd.h"
#include "platform/watch/watch_messages.h"

namespace korax::platform {

class WatchConnection {
  public:
    // False with the reason in `error` when nobody answers at the path, or
    // the server that answers runs as another user (nothing is sent to it).
    bool Connect(const std::string& path, std::string& error);

    enum class Next {
        Message,  // a message was taken
        Nothing,  // none is whole yet
        Closed,   // the door closed the socket
        Garbage,  // what came is no message
    };
    // Reads what the door sent, as far as that goes without waiting, and
    // takes the next whole message.
    Next Receive(WatchMessage& message);
    // Waits up to the timeout for the door's first message.
    Next ReceiveWithin(WatchMessage& message, int timeoutMilliseconds);

    // Keys for the door; beyond a few kilobytes waiting, more are dropped.
    void SendKeys(std::string_view keys);
    // Writes what waits, as far as that goes without waiting.
    void Flush();
    bool OutputWaiting() const { return !output_.empty(); }
    int Descriptor() const { return socket_.Get(); }

  private:
    bool Fill();  // false when the door closed the socket

    UniqueFd socket_;
    std::string input_;
    std::string output_;
    bool closed_ = false;
};

struct WatchWake {
    bool Door = false;      // the door sent something or closed
    bool Terminal = false;  // the sysop typed
    bool Ended = false;     // a signal asked korax-watch to end
};

// Sleeps until the door or the sysop's terminal has something, the
// connection can take waiting keys, or a signal came.
WatchWake WaitForWatch(const WatchConnection& connection, int terminal);

// Why a watcher running as `watcher` does not talk to a server running as
// `server`: empty when the server is the watcher's own user or root.
std::string ServerRefusal(uid_t server, uid_t watcher);

// A host path as the sysop's terminal may be shown it: control characters
// (C0, DEL, and C1 as UTF-8 writes them), bytes that are no UTF-8 and the
// backslash as \xHH, so that a name cannot move the cursor or change the
// terminal's state. Other UTF-8 text stays as it is.
std::string ShownPath(std::string_view path);

// The sockets in a directory, by name; the reason in `error` when it cannot be read.
std::vector<std::string> WatchSocketsIn(const std::string& directory, std::string& error);

}  // namespace korax::platform
