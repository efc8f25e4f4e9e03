// The DOS services over the Linux file system.
//
// Drives map to host directories (KORAX_DRIVE_X, any letter; none set: drive
// C is the host root "/"); KORAX_LABEL_X gives a drive's volume label.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/dos/dos_services.h"
#include "platform/system/setting_refusals.h"

namespace korax::platform {

struct DosSettings {
    // The host directory of each drive, A to Z; empty: no such drive. When
    // none is set, drive C is the host root.
    std::array<std::string, 26> DriveRoots;
    std::array<std::string, 26> Labels;
    // The host working directory at start: the current drive and directory
    // when it lies on a drive (empty: the process's own).
    std::string WorkingDirectory;
    // False walks every path one name at a time even where the kernel
    // offers openat2 (the walk is what runs in sandboxes that refuse it).
    bool AllowOpenat2 = true;
};

// Reads KORAX_DRIVE_X and KORAX_LABEL_X from the environment. A drive whose
// directory is missing is kept (it is not ready until it appears); a drive
// set to something that is not a directory, and a label DOS could not hold,
// are refused.
DosSettings DosSettingsFromEnvironment(SettingRefusals& refusals);

std::unique_ptr<DosServices> MakePosixDos(const DosSettings& settings);
// With the environment's settings, refusals left unread (for tests and
// benchmarks, whose settings are their own).
std::unique_ptr<DosServices> MakePosixDos();

}  // namespace korax::platform
