// Test stand-ins for what a test cannot have for real: a clock that tests
// move forward, a keyboard that types a script, a waiter that lets time pass
// instead of sleeping, and a FOSSIL driver that records every call and
// answers from a scripted line.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/services.h"

namespace korax::testing {

class FakeClock final : public platform::Clock {
public:
    platform::ClockReading Now() override;
    std::int64_t MonotonicMilliseconds() override { return milliseconds_; }
    void Set(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour,
             std::uint16_t minute, std::uint16_t second);
    void Advance(std::int64_t milliseconds) { milliseconds_ += milliseconds; }
    // Setting moves the fake's reading, only while a test allows it.
    bool SetDate(std::uint16_t year, std::uint16_t month, std::uint16_t day) override;
    bool SetTime(std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                 std::uint16_t hundredths) override;
    bool SettingAllowed = false;

private:
    std::int64_t epochSeconds_ = 0;  // seconds of the reading at milliseconds_ == 0
    std::int64_t milliseconds_ = 0;
};

// Types its script in the BIOS convention: an extended key is Key(0, scan).
class ScriptedKeyboard final : public platform::LocalKeyboard {
public:
    void Type(std::string_view text) { keys_.insert(keys_.end(), text.begin(), text.end()); }
    void Extended(std::uint8_t scanCode) {
        keys_.push_back('\0');
        keys_.push_back(static_cast<char>(scanCode));
    }
    bool KeyWaiting() override { return !keys_.empty(); }
    std::uint8_t TakeKey() override;
    std::string PeekKey() override;
    bool Empty() const { return keys_.empty(); }

private:
    std::deque<char> keys_;
};

// Lets the waited time pass on the fake clock; a test whose door waits for
// input that never comes runs into the idle limit and fails.
class FakeWaiter final : public platform::InputWait {
public:
    explicit FakeWaiter(FakeClock& clock) : clock_(clock) {}
    void WaitForInput(std::int64_t timeoutMilliseconds) override;
    int Waits() const { return waits_; }
    int IdleLimit = 100000;

private:
    FakeClock& clock_;
    int waits_ = 0;
};

// Keeps the session log's lines, each stamped with the same moment.
class RecordingLog final : public platform::LogFile {
public:
    void Append(std::string_view line) override { Lines.emplace_back(line); }
    std::string Timestamp() override { return "2026-12-22T10:00:00+01:00"; }
    std::vector<std::string> Lines;
};

// Child programs that do not run: every request is recorded, During (when
// set) stands for what the child does while it runs (moving the fake clock,
// writing a file, looking at the screen), and Result is the answer.
class FakeChildPrograms final : public platform::ChildPrograms {
public:
    platform::ChildResult Run(const platform::ChildRequest& request) override {
        Requests.push_back(request);
        if (During) {
            During(request);
        }
        return Result;
    }
    std::vector<platform::ChildRequest> Requests;
    std::function<void(const platform::ChildRequest&)> During;
    platform::ChildResult Result;
};

// Installs a fresh set of platform services for one test: a cell screen, no
// view, a scripted keyboard, the real DOS services, the fake clock and
// waiter, no FOSSIL driver, child programs that only record what was asked,
// and no Windows. Restores nothing: every test installs its own.
class TestPlatform {
public:
    TestPlatform();
    ~TestPlatform();
    platform::CellScreen Screen;
    platform::NoScreenView View;
    ScriptedKeyboard Keyboard;
    std::unique_ptr<platform::DosServices> Dos;
    FakeClock Clock;
    FakeWaiter Waiter{Clock};
    platform::AbsentFossilDriver NoFossil;
    platform::HostMultiplex Multiplex;
    FakeChildPrograms Children;
};

}  // namespace korax::testing
