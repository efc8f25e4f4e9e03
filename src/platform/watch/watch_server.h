// The door's side of the watch socket (KORAX_WATCH): a Unix domain socket on
// which the node publishes its local screen to any number of korax-watch
// programs, and from which a watcher's keys reach the door as local
// keyboard keys.
//
// The socket file is made fresh with mode 0600. A file left by a door that
// is gone (nobody answers on it) is replaced; one a running door answers on
// is never taken (a running door also holds a lock on PATH.lock, a file
// that stays beside the socket). Only the door's own user and root are let in (the peer's
// credentials, SO_PEERCRED). The file is removed when the server goes.
//
// Nothing here ever blocks the door: every socket is non-blocking, each
// watcher gets at most one message's worth of bytes kept for it, and a
// watcher whose socket is full is marked behind and skipped until it has
// drained; then it gets the whole screen. A watcher that sends what is no
// message, or stays behind for a minute, is dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/poll_input_wait.h"
#include "platform/system/unique_fd.h"
#include "platform/watch/session_publisher.h"
#include "platform/watch/watch_messages.h"

namespace korax::platform {

class WatchServer final : public WaitSource, public SessionPublisher {
  public:
    // Null when no socket can be had at the path; the reason is then on
    // standard error, once.
    static std::unique_ptr<WatchServer> Open(const std::string& path);
    // Says goodbye to the watchers and removes the socket file.
    ~WatchServer() override;
    WatchServer(const WatchServer&) = delete;
    WatchServer& operator=(const WatchServer&) = delete;

    // The call as the status line shows it; watchers hear of changes.
    void SetSession(const SessionFacts& session) override;
    // Sends every watcher what changed on the screen since the last call;
    // a watcher that is new or has drained gets the whole screen.
    void Publish(const CellScreen& screen);
    // Takes new watchers in, reads their keys and writes what waits for
    // them, as far as that goes without waiting.
    void Service();

    // The watchers' keys, in the BIOS convention, first come first served.
    bool KeyWaiting();
    std::uint8_t TakeKey();
    std::string PeekKey();

    // The listening socket, and each watcher: for keys while there is room
    // for them, for output while bytes wait.
    void AddWaitDescriptors(std::vector<WaitDescriptor>& descriptors) override;

    std::size_t WatcherCount() const { return watchers_.size(); }

  private:
    struct Watcher {
        UniqueFd Socket;
        std::string Output;           // the unsent rest of a message
        std::string Input;            // received bytes not yet a whole message
        bool NeedsEverything = true;  // Hello (or Session) and the whole screen
        bool HelloSent = false;
        std::chrono::steady_clock::time_point LastProgress{};  // when the socket last took bytes
        bool Gone = false;
    };

    WatchServer(std::string path, UniqueFd lock, UniqueFd listener, std::uint64_t device,
                std::uint64_t inode);
    void Accept();
    void Read(Watcher& watcher);
    void Flush(Watcher& watcher);
    // Sends a message, or what of it the socket takes; the rest waits and
    // the watcher is behind.
    void Send(Watcher& watcher, const std::string& message);
    void SendEverything(Watcher& watcher, bool hello);
    void DropGone();

    std::string path_;
    UniqueFd lock_;  // on PATH.lock, released last
    UniqueFd listener_;
    std::uint64_t device_;
    std::uint64_t inode_;
    std::vector<std::unique_ptr<Watcher>> watchers_;
    std::deque<std::uint8_t> keys_;
    SessionFacts session_;
    bool sessionChanged_ = false;
    ScreenImage published_{};
    WatchCursor cursor_;
    bool everPublished_ = false;
    std::chrono::steady_clock::time_point lastLook_{};
    bool waitedSinceLook_ = true;
};

// The server KORAX_WATCH asks for, or null when it is unset or cannot be had.
std::unique_ptr<WatchServer> OpenWatchSocket();

}  // namespace korax::platform
