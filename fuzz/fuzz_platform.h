// What the fuzz targets that read files share: the platform services a
// start-up step needs (a cell screen, no view, the real DOS services, the
// system clock) and a scratch directory of their own, so the files they
// write never land in the fuzzer's working directory.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/dos/posix_dos.h"
#include "platform/system/services.h"

namespace korax::fuzzing {

struct FuzzPlatform {
    explicit FuzzPlatform(const char* name) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string("korax-") + name + "-XXXXXX"))
                .string();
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
    platform::CellScreen Screen;
    platform::NoScreenView View;
    std::unique_ptr<platform::DosServices> Dos;
    platform::SystemClock Clock;
    std::string Directory;  // ends with '/'
};

}  // namespace korax::fuzzing
