// Fuzzes the configuration file and the command line of start-up: any
// bytes as the @ file (and, after a NUL, as further arguments) give a
// message or settings within their ranges, and never crash or hang.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_platform.h"
#include "platform/dos/posix_dos.h"
#include "platform/system/end_of_run.h"
#include "platform/system/services.h"
#include "startup/settings.h"
#include "startup/startup.h"

using namespace korax;

namespace {

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::FuzzPlatform harness("config-fuzz");
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string file = harness.Directory + "FUZZ.CFG";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << input.substr(0, nul);

    std::vector<std::string> arguments = {"@" + file};
    if (nul != std::string::npos) {
        std::string rest = input.substr(nul + 1);
        for (std::size_t next; (next = rest.find('\0')) != std::string::npos;
             rest.erase(0, next + 1)) {
            arguments.push_back(rest.substr(0, next));
        }
        arguments.push_back(rest);
    }
    startup::Settings = startup::ShellSettingsRecord{};
    try {
        startup::ReadSettings(arguments);
        if (startup::Settings.OverflowWait == 0) {
            std::abort();
        }
    } catch (const platform::ProgramEnded&) {
    }
    return 0;
}
