// The DOS services over the Linux file system.
//
// Drives map to host directories (KORAX_DRIVE_X, any letter; none set: drive
// C is the host root "/"); KORAX_LABEL_X gives a drive's volume label and
// KORAX_ACCESS_X what the caller and the programs started for the caller may
// do there.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/disk_reserve.h"
#include "platform/dos/dos_services.h"
#include "platform/system/setting_refusals.h"

namespace korax::platform {

// What a drive allows. Write: everything. Read: the caller reads, lists and
// copies from it, every change is "Disk is write-protected"; children only
// read and execute there. None: the door's own files (DOOR.SYS, the board's
// files, program directories): to the caller the drive does not exist.
enum class DriveAccess { Write, Read, None };

struct DosSettings {
    // The host directory of each drive, A to Z; empty: no such drive. When
    // none is set, drive C is the host root.
    std::array<std::string, 26> DriveRoots;
    std::array<std::string, 26> Labels;
    std::array<DriveAccess, 26> Access{};
    // The host working directory at start: the current drive and directory
    // when it lies on a drive (empty: the process's own).
    std::string WorkingDirectory;
    // False walks every path one name at a time even where the kernel
    // offers openat2 (the walk is what runs in sandboxes that refuse it).
    bool AllowOpenat2 = true;
    // Kept free where COPY writes (KORAX_DISK_RESERVE).
    DiskReserve Reserve;
    // Until LeaveStartDirectory, a directory that paths pass through is
    // listed once while it stays unchanged (for start-up's own files).
    bool ListOnceDuringStartUp = false;
};

// Reads KORAX_DRIVE_X, KORAX_LABEL_X, KORAX_ACCESS_X and KORAX_DISK_RESERVE
// from the environment. A drive whose directory is missing is kept (it is
// not ready until it appears); a drive set to something that is not a
// directory, a label DOS could not hold, an access other than write, read
// or none and a reserve that is no size and no percentage are refused, and
// so is access none on every drive (the caller would have none).
DosSettings DosSettingsFromEnvironment(SettingRefusals& refusals);
// The drive mappings a sysop is to hear of at start, one line each: two
// letters on the same host directory, a drive inside another's (whose files
// the outer drive reaches too, with its own access), and an access read or
// none given to a letter that is no drive (likely meant for another). The
// door goes on.
std::vector<std::string> DriveMappingWarnings(const DosSettings& settings);
// "write", "read" or "none", in any case; nothing for anything else.
std::optional<DriveAccess> DriveAccessNamed(std::string_view name);

std::unique_ptr<DosServices> MakePosixDos(const DosSettings& settings);
// With the environment's settings, refusals left unread (for tests and
// benchmarks, whose settings are their own).
std::unique_ptr<DosServices> MakePosixDos();
// The same, listing each directory once until LeaveStartDirectory: the
// services start-up reads its files through.
std::unique_ptr<DosServices> MakeStartUpPosixDos();

}  // namespace korax::platform
