// The local console with the node's watchers added (KORAX_WATCH): the view
// publishes the screen to them whenever it presents it, at most every 30 ms
// during bulk output as the terminal view does, and the keyboard gives their
// keys after the sysop terminal's own, as more local keys.
#pragma once

#include <chrono>
#include <memory>

#include "platform/console/terminal_console.h"
#include "platform/watch/watch_server.h"

namespace korax::platform {

class PublishingView final : public ScreenView {
  public:
    PublishingView(std::unique_ptr<ScreenView> inner, WatchServer& server)
        : inner_(std::move(inner)), server_(server) {}
    void Present(CellScreen& screen) override;
    void PresentIfDue(CellScreen& screen) override;
    void StepAside() override { inner_->StepAside(); }
    void ComeBack() override { inner_->ComeBack(); }

  private:
    std::unique_ptr<ScreenView> inner_;
    WatchServer& server_;
    std::chrono::steady_clock::time_point lastPublished_{};
};

class WatchedKeyboard final : public LocalKeyboard {
  public:
    WatchedKeyboard(std::unique_ptr<LocalKeyboard> inner, WatchServer& server)
        : inner_(std::move(inner)), server_(server) {}
    bool KeyWaiting() override;
    std::uint8_t TakeKey() override;
    std::string PeekKey() override;
    int WaitHandle() const override { return inner_->WaitHandle(); }
    // A sysop can type through korax-watch --keys, even on a headless node.
    bool Attended() const override { return true; }

  private:
    enum class Source { None, Terminal, Watchers };
    std::unique_ptr<LocalKeyboard> inner_;
    WatchServer& server_;
    // Where the scan code of an extended key just begun comes from.
    Source secondHalf_ = Source::None;
};

// The console's parts with the watchers added.
LocalConsoleParts WatchedConsole(LocalConsoleParts console, WatchServer& server);

}  // namespace korax::platform
