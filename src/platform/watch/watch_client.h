// korax-watch's side of a node's watch socket: the connection to the door,
// the wait on it and the sysop's terminal, and the sockets of a directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/system/unique_fd.h"
#include "platform/watch/watch_messages.h"

namespace korax::platform {

class WatchConnection {
  public:
    // False with the reason in `error` when nobody answers at the path.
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

// The sockets in a directory, by name; the reason in `error` when it cannot be read.
std::vector<std::string> WatchSocketsIn(const std::string& directory, std::string& error);

}  // namespace korax::platform
