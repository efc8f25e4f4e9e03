/*
 * Wraps a console's view and keyboard around one WatchServer, which both hold by reference and
 * which must outlive them. Screens go to the server before the inner view; keys come from the
 * terminal first.
 */
#include "platform/watch/watched_console.h"

namespace korax::platform {

void PublishingView::Present(CellScreen& screen) {
    server_.Publish(screen);
    lastPublished_ = std::chrono::steady_clock::now();
    inner_->Present(screen);
}

void PublishingView::PresentIfDue(CellScreen& screen) {
    const auto now = std::chrono::steady_clock::now();
    // Present sets lastPublished_ too, so a full present also puts off the next publish here. The
    // inner view is called either way.
    if (now - lastPublished_ >= PresentInterval) {
        server_.Publish(screen);
        lastPublished_ = now;
    }
    inner_->PresentIfDue(screen);
}

bool WatchedKeyboard::KeyWaiting() {
    return inner_->KeyWaiting() || server_.KeyWaiting();
}

std::uint8_t WatchedKeyboard::TakeKey() {
    // A 0 byte begins an extended key, so its source is kept for one more call. Without that, a
    // terminal key arriving between a watcher's 0 and its scan code would be taken as the scan
    // code.
    Source source = secondHalf_;
    secondHalf_ = Source::None;
    if (source == Source::None) {
        source = inner_->KeyWaiting()   ? Source::Terminal
                 : server_.KeyWaiting() ? Source::Watchers
                                        : Source::Terminal;
        const std::uint8_t key = source == Source::Watchers ? server_.TakeKey() : inner_->TakeKey();
        if (key == 0) {
            secondHalf_ = source;
        }
        return key;
    }
    return source == Source::Watchers ? server_.TakeKey() : inner_->TakeKey();
}

std::string WatchedKeyboard::PeekKey() {
    std::string key = inner_->PeekKey();
    return key.empty() ? server_.PeekKey() : key;
}

LocalConsoleParts WatchedConsole(LocalConsoleParts console, WatchServer& server) {
    return LocalConsoleParts{std::make_unique<PublishingView>(std::move(console.View), server),
                             std::make_unique<WatchedKeyboard>(std::move(console.Keyboard), server),
                             console.SysopTerminal};
}

}  // namespace korax::platform
