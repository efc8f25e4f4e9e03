// What the fuzz targets that read files share: the platform services a
// start-up step needs (a cell screen, no view, the real DOS services, the
// system clock) and a scratch directory of their own, so the files they
// write never land in the fuzzer's working directory.
//
// The scratch directory goes when the target exits. A run that ends in a
// crash, a time-out or an interrupt leaves through _Exit, past every
// destructor; its directory carries the process id, and the next run of the
// same target removes the directories of processes that are gone.
#pragma once

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/dos/posix_dos.h"
#include "platform/system/services.h"

namespace korax::fuzzing {

struct FuzzPlatform {
    explicit FuzzPlatform(const char* name) {
        const std::filesystem::path temp = std::filesystem::temp_directory_path();
        const std::string prefix = std::string("korax-") + name + "-";
        RemoveLeftOvers(temp, prefix);
        std::string pattern = (temp / (prefix + std::to_string(getpid()) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        Directory = pattern + "/";
        Dos = platform::MakePosixDos();
        platform::Services& services = platform::Installed();
        services.Screen = &Screen;
        services.View = &View;
        services.Dos = Dos.get();
        services.SystemClock = &Clock;
    }
    ~FuzzPlatform() {
        std::error_code ignored;
        std::filesystem::remove_all(Directory, ignored);
    }
    FuzzPlatform(const FuzzPlatform&) = delete;
    FuzzPlatform& operator=(const FuzzPlatform&) = delete;

    platform::CellScreen Screen;
    platform::NoScreenView View;
    std::unique_ptr<platform::DosServices> Dos;
    platform::SystemClock Clock;
    std::string Directory;  // ends with '/'

  private:
    // The scratch directories "<prefix><pid>-XXXXXX" of earlier runs whose
    // process no longer exists.
    static void RemoveLeftOvers(const std::filesystem::path& temp, const std::string& prefix) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(temp, error)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(prefix)) {
                continue;
            }
            const std::string rest = name.substr(prefix.size());
            const std::size_t dash = rest.find('-');
            const std::string digits = rest.substr(0, dash);
            if (dash == std::string::npos || digits.empty() || digits.size() > 9 ||
                digits.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            const pid_t owner = static_cast<pid_t>(std::stol(digits));
            if (kill(owner, 0) != 0 && errno == ESRCH) {
                std::error_code ignored;
                std::filesystem::remove_all(entry.path(), ignored);
            }
        }
    }
};

}  // namespace korax::fuzzing
