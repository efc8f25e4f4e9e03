// Output throughput: bytes per second through the DoorLink's Write to a
// socket line (the host FOSSIL driver on an inherited descriptor, the local
// ANSI emulation drawing every byte, the time check after every write),
// side by side with plain write(2) of the same bytes to the same kind of
// socket. A reader thread drains the caller's end in both cases.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "door/door_link.h"
#include "platform/dos/posix_dos.h"
#include "platform/line/fossil_backends.h"
#include "platform/system/poll_input_wait.h"
#include "platform/system/services.h"

using namespace korax;

namespace {

// What a listing sends: lines of text with a line end, some with colour.
std::string Text(bool colour) {
    const std::string line =
        "README   TXT     12,345  12-22-26  10:00a  the file to read first ....\r\n";
    return colour ? "\x1b[1;36;40m" + line.substr(0, 40) + "\x1b[0;37;40m" + line.substr(40) : line;
}

// The caller's end of a socket pair, read as fast as it comes.
class DrainedLine {
public:
    DrainedLine() {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            throw std::runtime_error("socketpair");
        }
        door_ = ends[0];
        caller_ = ends[1];
        reader_ = std::thread([this] {
            char buffer[65536];
            while (read(caller_, buffer, sizeof buffer) > 0) {
            }
        });
    }
    ~DrainedLine() {
        shutdown(door_, SHUT_RDWR);
        reader_.join();
        close(door_);
        close(caller_);
    }
    int Door() const { return door_; }

private:
    int door_ = -1;
    int caller_ = -1;
    std::thread reader_;
};

void PlainWriteToSocket(benchmark::State& state) {
    const std::string text = Text(state.range(0) != 0);
    DrainedLine line;
    for (auto _ : state) {
        if (write(line.Door(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void DoorLinkWriteToSocket(benchmark::State& state) {
    const std::string text = Text(state.range(0) != 0);
    DrainedLine line;
    const std::filesystem::path node = std::filesystem::temp_directory_path() / "korax-bench-node";
    std::filesystem::create_directories(node);
    std::string doorSys = "COM1:\r\n38400\r\n8\r\n1\r\nN\r\n";
    for (int number = 6; number <= 27; ++number) {
        doorSys += number == 10 ? "Bench Caller" : number == 19 ? "600" : number == 20 ? "GR" : "";
        doorSys += "\r\n";
    }
    std::ofstream(node / "DOOR.SYS", std::ios::binary) << doorSys;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(node);

    platform::CellScreen screen;
    platform::NoScreenView view;
    platform::NoKeyboard keyboard;
    const std::unique_ptr<platform::DosServices> dos = platform::MakePosixDos();
    platform::SystemClock clock;
    platform::HostMultiplex multiplex;
    platform::HostFossilDriver driver({"fd:" + std::to_string(line.Door())});
    platform::PollInputWait waiter;
    waiter.WatchLines(driver);
    platform::Services& services = platform::Installed();
    services = platform::Services{&screen, &view,   &keyboard,  dos.get(),
                                  &clock,  &driver, &multiplex, &waiter};

    door::DoorLink link;
    if (!link.Init("DOOR.SYS")) {
        state.SkipWithError("the link did not open");
        return;
    }
    for (auto _ : state) {
        link.Write(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    link.Done(false, true);
    std::filesystem::current_path(previous);
    services = platform::Services{};
}

}  // namespace

BENCHMARK(PlainWriteToSocket)->Arg(0)->Arg(1)->ArgName("colour");
BENCHMARK(DoorLinkWriteToSocket)->Arg(0)->Arg(1)->ArgName("colour");
