// Starting a child: what the door's child service costs for a program that
// does nothing (/bin/true), through the reaper that ends whatever a program
// leaves behind (a second fork, the walk of its tree in /proc), side by
// side with a plain posix_spawn and waitpid of the same program.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>

#include "platform/process/posix_child_programs.h"

extern char** environ;

using namespace korax;

namespace {

void ChildStartThroughTheReaper(benchmark::State& state) {
    platform::PosixChildPrograms children(platform::ChildConsole{}, nullptr);
    platform::ChildRequest request;
    request.Program = "/bin/true";
    for (auto _ : state) {
        const platform::ChildResult result = children.Run(request);
        if (result.StartError != 0 || result.ExitStatus != 0) {
            throw std::runtime_error("/bin/true did not run");
        }
    }
}
BENCHMARK(ChildStartThroughTheReaper)->Unit(benchmark::kMicrosecond)->UseRealTime();

void ChildStartPlainSpawn(benchmark::State& state) {
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    for (auto _ : state) {
        pid_t pid = -1;
        int status = 0;
        if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0 ||
            waitpid(pid, &status, 0) != pid || status != 0) {
            throw std::runtime_error("/bin/true did not run");
        }
    }
}
BENCHMARK(ChildStartPlainSpawn)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
