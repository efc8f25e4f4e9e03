// The disk reserve: free space a caller cannot take. While a program
// started for the caller writes (an archiver, EXT) and while COPY writes,
// the file system written to keeps at least this much free; below it the
// program is ended or the copy stops, and the caller gets "Disk write
// error". Without it one archive bomb fills the disk of every node and of
// the board.
//
// KORAX_DISK_RESERVE is a size ("200M": bytes, or K, M, G for KiB, MiB,
// GiB) or a share of each file system ("5%", "2.5%"); 0 keeps nothing back.
// Unset, each file system keeps 5% of its size or 1 GiB, whichever is
// smaller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/setting_refusals.h"

namespace korax::platform {

struct DiskReserve {
    // A size in bytes; nothing: a share (or the default).
    std::optional<std::uint64_t> Bytes;
    // A share of the file system in millionths (5% is 50,000); nothing with
    // Bytes nothing too: the default.
    std::optional<std::uint32_t> PartsPerMillion;
};

// The reserve a text gives, or nothing when it is no size and no
// percentage (a share above 100% included).
std::optional<DiskReserve> ParseDiskReserve(std::string_view text);

// The bytes kept free on a file system of this size.
std::uint64_t ReserveBytes(const DiskReserve& reserve, std::uint64_t fileSystemBytes);

// True when the file system holding the open file or directory has less
// than the reserve free for an unprivileged writer; false where it cannot
// be asked and on a file system mounted read-only.
bool BelowDiskReserve(int descriptor, const DiskReserve& reserve);

// KORAX_DISK_RESERVE, the default when unset; a value that is neither a
// size nor a percentage is refused.
DiskReserve DiskReserveFromEnvironment(SettingRefusals& refusals);

// The lines for standard error at start: one for each of these host
// directories whose file system is no larger than the reserve (nothing can
// be written there by a program or COPY), named by `names` at the same
// index ("drive D:").
std::vector<std::string> ReserveLargerThanDisk(const DiskReserve& reserve,
                                               const std::vector<std::string>& directories,
                                               const std::vector<std::string>& names);

}  // namespace korax::platform
