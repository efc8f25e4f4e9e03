// The kernel sandbox's cost at a child's start: EXT of a program that does
// nothing (/bin/true) through the door's child service, confined (the
// ruleset made from the rules opened at start, the child's own temporary
// directory made and removed, no_new_privs and the restriction in the
// child) against unconfined: the median of 50 starts each (target: under
// 1 ms more confined).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/process/posix_child_programs.h"
#include "platform/process/sandbox.h"

using namespace korax;

namespace {

// A node of two drives and a temporary directory under /tmp, for the run.
struct Node {
    Node() {
        char pattern[] = "/tmp/korax-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("mkdtemp");
        }
        root = pattern;
        for (const char* name : {"files", "node", "temp"}) {
            std::filesystem::create_directory(root + "/" + name);
        }
        platform::DosSettings dos;
        dos.DriveRoots[2] = root + "/files";
        dos.DriveRoots[13] = root + "/node";
        dos.Access[13] = platform::DriveAccess::None;
        platform::NodeFiles files;
        files.DoorFiles = {root + "/node/DOOR.SYS"};
        description = platform::DescribeNode(dos, files, false);
        description.DoorTemporary = root + "/temp";
    }
    ~Node() { std::filesystem::remove_all(root); }

    std::string root;
    platform::SandboxDescription description;
};

// One start of /bin/true through the child service; its wall time in
// microseconds.
double StartTrue(platform::PosixChildPrograms& children, const platform::ChildRequest& request) {
    const auto start = std::chrono::steady_clock::now();
    const platform::ChildResult result = children.Run(request);
    const auto end = std::chrono::steady_clock::now();
    if (result.StartError != 0 || result.ExitStatus != 0) {
        throw std::runtime_error("/bin/true did not run");
    }
    return std::chrono::duration<double, std::micro>(end - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// 50 starts each way, taken in turns so that a busy machine weighs on both
// alike; the medians and their difference are the counters.
void ExtOfTrueConfinedAgainstUnconfined(benchmark::State& state) {
    constexpr int Starts = 50;
    const Node node;
    std::vector<std::string> report;
    const std::unique_ptr<platform::ChildSandbox> sandbox = platform::ChildSandbox::Prepare(
        node.description, platform::ConfineSetting::Available, platform::LandlockAbi(), report);
    platform::PosixChildPrograms confined(platform::ChildConsole{}, nullptr);
    confined.Confine(sandbox.get());
    platform::PosixChildPrograms unconfined(platform::ChildConsole{}, nullptr);
    platform::ChildRequest request;
    request.Program = "/bin/true";
    request.WorkingDirectory = node.root + "/files";
    request.CallersProgram = true;  // EXT
    std::vector<double> withSandbox;
    std::vector<double> without;
    for (auto _ : state) {
        for (int i = 0; i < Starts; ++i) {
            without.push_back(StartTrue(unconfined, request));
            withSandbox.push_back(StartTrue(confined, request));
        }
    }
    state.counters["unconfined_median_us"] = Median(without);
    state.counters["confined_median_us"] = Median(withSandbox);
    state.counters["added_us"] = Median(withSandbox) - Median(without);
    state.SetLabel("Landlock ABI " + std::to_string(platform::LandlockAbi()));
}
BENCHMARK(ExtOfTrueConfinedAgainstUnconfined)->Unit(benchmark::kMillisecond)->Iterations(1);

// The door's side of a confined start alone: the child's ruleset made from
// the rules opened at start, its temporary directory made, its environment
// copied, and all of it gone again.
void SandboxedStartPreparedAndRemoved(benchmark::State& state) {
    const Node node;
    std::vector<std::string> report;
    const std::unique_ptr<platform::ChildSandbox> sandbox = platform::ChildSandbox::Prepare(
        node.description, platform::ConfineSetting::Available, platform::LandlockAbi(), report);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sandbox->Begin(true));
    }
}
BENCHMARK(SandboxedStartPreparedAndRemoved)->Unit(benchmark::kMicrosecond);

}  // namespace
