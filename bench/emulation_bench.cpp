// Throughput of the local ANSI emulation on a large generated stream of what
// a door sends (text, long wrapping lines, colour changes, cursor moves,
// clears, line ends that scroll), side by side with libvterm drawing the
// same stream on its own 80 x 24 screen. Both take the stream one line per
// call, as the door writes it. Then the cell screen alone on large blocks.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/ansi_sequences.h"
#include "door/door_link.h"
#include "platform/console/local_console.h"
#include "platform/system/poll_input_wait.h"
#include "platform/system/services.h"

using namespace korax;

namespace {

constexpr std::size_t StreamBytes = 4 << 20;

// A fixed pseudo-random generator, so every run measures the same stream.
class Lcg {
  public:
    std::uint32_t Next(std::uint32_t bound) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state_ >> 33) % bound;
    }

  private:
    std::uint64_t state_ = 0x4B4F524158ULL;
};

const std::string& Stream() {
    static const std::string stream = [] {
        static constexpr const char* Words[] = {
            "KORAX", "directory", "of",  "C:\\FILES", "README.TXT", "12,345",  "bytes", "free",
            "the",   "caller",    "DIR", "01-02-26",  "<DIR>",      "archive", "a",     "listing",
        };
        Lcg random;
        std::string text;
        while (text.size() < StreamBytes) {
            switch (random.Next(16)) {
                case 0:
                case 1:
                    text += door::ColourSequence(static_cast<std::uint8_t>(random.Next(32)),
                                                 static_cast<std::uint8_t>(random.Next(8)));
                    break;
                case 2:
                    text += door::CursorPositionSequence(
                        static_cast<std::uint8_t>(1 + random.Next(24)),
                        static_cast<std::uint8_t>(1 + random.Next(80)));
                    break;
                case 3:
                    text += "\x1b[" + std::to_string(1 + random.Next(9)) + "CABDC"[random.Next(4)];
                    break;
                case 4:
                    text += "\x1b[K";
                    break;
                case 5:
                    // A long line that wraps over several rows.
                    for (int i = 0, n = 20 + random.Next(40); i < n; ++i) {
                        text += Words[random.Next(16)];
                        text += ' ';
                    }
                    text += "\r\n";
                    break;
                case 6:
                    text += random.Next(64) == 0 ? "\x1b[2J" : "\x1b[s\x1b[u";
                    break;
                default:
                    // A listing line, then a line end that scrolls at the bottom.
                    for (int i = 0, n = 3 + random.Next(8); i < n; ++i) {
                        text += Words[random.Next(16)];
                        text += ' ';
                    }
                    text += "\r\n";
                    break;
            }
        }
        return text;
    }();
    return stream;
}

// The stream cut after each line feed.
const std::vector<std::string_view>& Lines() {
    static const std::vector<std::string_view> lines = [] {
        std::vector<std::string_view> result;
        std::string_view rest = Stream();
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find('\n'), rest.size() - 1) + 1;
            result.push_back(rest.substr(0, end));
            rest.remove_prefix(end);
        }
        return result;
    }();
    return lines;
}

void LocalEmulation(benchmark::State& state) {
    const std::string& stream = Stream();
    platform::CellScreen screen;
    screen.SetWindow(1, 1, platform::ScreenColumns, platform::ScreenRows - 1);
    door::CursorPosition saved;
    for (auto _ : state) {
        for (const std::string_view line : Lines()) {
            door::EmulateAnsi(screen, saved, line);
        }
        benchmark::DoNotOptimize(screen.At(1, 1));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(LocalEmulation)->Unit(benchmark::kMillisecond);

// The door's own path: one Write per line as the commands do it, with the
// time check after each (local mode: nothing is sent).
void DoorLinkWrite(benchmark::State& state) {
    const std::string& stream = Stream();
    platform::CellScreen screen;
    platform::NoScreenView view;
    platform::NoKeyboard keyboard;
    platform::SystemClock clock;
    platform::AbsentFossilDriver fossil;
    // Write asks the waiter whether the door is to end (a signal) before
    // it draws anything.
    platform::PollInputWait waiter;
    platform::Services& services = platform::Installed();
    services.Screen = &screen;
    services.View = &view;
    services.Keyboard = &keyboard;
    services.SystemClock = &clock;
    services.Fossil = &fossil;
    services.Waiter = &waiter;
    door::DoorLink& link = door::Link();
    link.serial::FossilPort::Init(0, 0, 0, 3, 19200);
    link.MinutesLeft = 60;
    link.ReferenceTime = util::CurrentDateTime();
    screen.SetWindow(1, 1, platform::ScreenColumns, platform::ScreenRows - 1);
    for (auto _ : state) {
        for (const std::string_view line : Lines()) {
            link.Write(line);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    services = platform::Services{};
}
BENCHMARK(DoorLinkWrite)->Unit(benchmark::kMillisecond);

// The cell screen alone on a 16 KiB block of 76-character CR LF lines, each
// written in one call from the window's last row, as TYPE hands a large file
// to the screen: most of each block scrolls away before anyone could see it.
void LocalScreenBlock(benchmark::State& state) {
    std::string block;
    while (block.size() + 78 <= 16384) {
        block += std::string(76, static_cast<char>('a' + block.size() / 78 % 26)) + "\r\n";
    }
    platform::CellScreen screen;
    screen.SetWindow(1, 1, platform::ScreenColumns, platform::ScreenRows - 1);
    screen.GotoXY(1, platform::ScreenRows - 1);
    for (auto _ : state) {
        screen.WriteText(block);
        benchmark::DoNotOptimize(screen.At(1, 1));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}
BENCHMARK(LocalScreenBlock);

int CountDamage(VTermRect, void* user) {
    ++*static_cast<long*>(user);
    return 1;
}

// libvterm's screen layer on the same stream, with a damage callback as a
// terminal that draws it would set. Merge: 0 reports every changed cell
// (libvterm's default), 1 merges damage up to each scroll.
void Libvterm(benchmark::State& state) {
    const std::string& stream = Stream();
    VTerm* terminal = vterm_new(platform::ScreenRows - 1, platform::ScreenColumns);
    vterm_set_utf8(terminal, 0);
    VTermScreen* screen = vterm_obtain_screen(terminal);
    long damage = 0;
    VTermScreenCallbacks callbacks{};
    callbacks.damage = CountDamage;
    vterm_screen_set_callbacks(screen, &callbacks, &damage);
    vterm_screen_set_damage_merge(screen, state.range(0) ? VTERM_DAMAGE_SCROLL : VTERM_DAMAGE_CELL);
    vterm_screen_reset(screen, 1);
    for (auto _ : state) {
        for (const std::string_view line : Lines()) {
            vterm_input_write(terminal, line.data(), line.size());
        }
        vterm_screen_flush_damage(screen);
    }
    benchmark::DoNotOptimize(damage);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    vterm_free(terminal);
}
BENCHMARK(Libvterm)->Arg(0)->Arg(1)->ArgName("merged")->Unit(benchmark::kMillisecond);

}  // namespace
