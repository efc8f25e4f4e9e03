// DIR against ls -l on the same directories, side by side in one run.
//
// DIR runs as the door runs it: the real DOS services (drive C the host
// root), the DoorLink in local mode with ANSI colours, every line drawn on
// the 80x25 cell screen. ls -l runs through a pipe whose output is read to
// the end. Each time is the median of several runs, in milliseconds.
//
// Each directory is measured in a process of its own, so that its peak
// resident memory (the high-water mark the kernel keeps, in MiB) is that of
// a door that has listed only that directory.
//
// Usage: dir_bench_driver RUNS DIRECTORY...
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/files/dir_command.h"
#include "commands/files/paths.h"
#include "door/door_link.h"
#include "platform/console/local_console.h"
#include "platform/dos/posix_dos.h"
#include "platform/line/fossil_driver.h"
#include "platform/system/clock.h"
#include "platform/system/multiplex.h"
#include "platform/system/poll_input_wait.h"
#include "platform/system/services.h"
#include "util/calendar.h"

using namespace korax;

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Milliseconds(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double TimeDir(const std::string& directory) {
    platform::DosSettings settings;
    settings.WorkingDirectory = directory;
    const std::unique_ptr<platform::DosServices> dos = platform::MakePosixDos(settings);
    platform::Installed().Dos = dos.get();
    files::RefreshCurrentDirectory();
    door::DoorLink& link = door::Link();
    link.MinutesLeft = 60;
    link.ReferenceTime = util::CurrentDateTime();
    const Clock::time_point start = Clock::now();
    files::DirCommand("", 63);
    return Milliseconds(start);
}

double TimeLs(const std::string& directory) {
    const std::string command = "ls -l '" + directory + "'";
    const Clock::time_point start = Clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    char buffer[65536];
    while (fread(buffer, 1, sizeof buffer, pipe) > 0) {
    }
    pclose(pipe);
    return Milliseconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s RUNS DIRECTORY...\n", argv[0]);
        return 2;
    }
    const int runs = std::max(1, atoi(argv[1]));
    platform::CellScreen screen;
    screen.SetWindow(1, 1, platform::ScreenColumns, platform::ScreenRows - 1);
    platform::NoScreenView view;
    platform::NoKeyboard keyboard;
    platform::SystemClock clock;
    platform::AbsentFossilDriver fossil;
    platform::HostMultiplex multiplex;
    platform::PollInputWait waiter;
    platform::Services& services = platform::Installed();
    services.Screen = &screen;
    services.View = &view;
    services.Keyboard = &keyboard;
    services.SystemClock = &clock;
    services.Fossil = &fossil;
    services.MultiplexInterrupt = &multiplex;
    services.Waiter = &waiter;
    door::Link().AnsiEnabled = true;

    printf("%-40s %12s %12s %8s %14s\n", "directory", "DIR ms", "ls -l ms", "DIR/ls",
           "DIR peak MiB");
    fflush(stdout);
    for (int i = 2; i < argc; ++i) {
        const std::string directory = argv[i];
        const pid_t child = fork();
        if (child == 0) {
            std::vector<double> dir;
            std::vector<double> ls;
            TimeDir(directory);  // warm the caches for both
            TimeLs(directory);
            for (int run = 0; run < runs; ++run) {
                dir.push_back(TimeDir(directory));
                ls.push_back(TimeLs(directory));
            }
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);  // ls runs in children of its own: not counted
            const double d = Median(dir);
            const double l = Median(ls);
            printf("%-40s %12.1f %12.1f %8.2f %14.1f\n", directory.c_str(), d, l, d / l,
                   static_cast<double>(usage.ru_maxrss) / 1024.0);
            fflush(stdout);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
    return 0;
}
