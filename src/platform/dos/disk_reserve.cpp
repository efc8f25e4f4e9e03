/*
 * Turns the reserve setting into a number of bytes and compares it with what a file system has.
 * DiskReserveFromEnvironment reads the setting and has ParseDiskReserve make a DiskReserve of it,
 * with at most one of its two fields set. ReserveBytes is the one place where that becomes bytes
 * for a given file system size, and where a DiskReserve with neither field gets the default.
 * BelowDiskReserve and ReserveLargerThanDisk both go through it, so the check while writing and
 * the lines at start agree.
 */
#include "platform/dos/disk_reserve.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <limits>

namespace korax::platform {

namespace {

// Serves both as the G suffix and as the upper limit of the default reserve.
constexpr std::uint64_t GiB = 1ull << 30;
// The default share: 5%, in millionths.
constexpr std::uint32_t DefaultShare = 50'000;
constexpr std::uint32_t WholeShare = 1'000'000;

bool IsDigit(char character) {
    return character >= '0' && character <= '9';
}

// A whole number of decimal digits, or nothing (none, or too large).
std::optional<std::uint64_t> Whole(std::string_view digits) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char digit : digits) {
        const auto next = static_cast<std::uint64_t>(digit - '0');
        // The limit is tested before multiplying, since unsigned overflow would wrap unnoticed:
        // after 1844674407370955161 a 5 still fits in 64 bits, a 6 is refused. A character that is
        // no digit is refused first, whatever `next` came out as.
        if (!IsDigit(digit) || value > (std::numeric_limits<std::uint64_t>::max() - next) / 10) {
            return std::nullopt;
        }
        value = value * 10 + next;
    }
    return value;
}

// "2.5" as millionths of a hundred (25,000); up to four decimals.
std::optional<std::uint32_t> Share(std::string_view number) {
    const std::size_t dot = number.find('.');
    const std::string_view whole = number.substr(0, dot);
    std::string decimals(dot == std::string_view::npos ? "" : number.substr(dot + 1));
    // "5" without a dot is fine, but "5." is refused here, and ".5" below because Whole takes no
    // empty text.
    if (decimals.size() > 4 || (dot != std::string_view::npos && decimals.empty())) {
        return std::nullopt;
    }
    // Zeros are added on the right to make ten-thousandths of a percent: "0.05" has decimals "05",
    // then "0500", giving a share of 500.
    decimals.resize(4, '0');
    const std::optional<std::uint64_t> units = Whole(whole);
    const std::optional<std::uint64_t> fraction = Whole(decimals);
    // Limiting the units to 100 first keeps the multiplication small; the later test against
    // WholeShare catches "100.5", which would be 1,005,000.
    if (!units || !fraction || *units > 100) {
        return std::nullopt;
    }
    const std::uint64_t share = *units * 10'000 + *fraction;
    if (share > WholeShare) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(share);
}

// Gives 0 for an unknown suffix, which ParseDiskReserve refuses. The cast is needed because
// toupper is undefined for negative char values.
std::uint64_t Multiplier(char suffix) {
    switch (std::toupper(static_cast<unsigned char>(suffix))) {
        case 'K':
            return 1ull << 10;
        case 'M':
            return 1ull << 20;
        case 'G':
            return GiB;
        default:
            return 0;
    }
}

}  // namespace

std::optional<DiskReserve> ParseDiskReserve(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    DiskReserve reserve;
    if (text.back() == '%') {
        reserve.PartsPerMillion = Share(text.substr(0, text.size() - 1));
        return reserve.PartsPerMillion ? std::optional<DiskReserve>(reserve) : std::nullopt;
    }
    std::uint64_t multiplier = 1;
    if (!IsDigit(text.back())) {
        multiplier = Multiplier(text.back());
        // Only one suffix character is taken off: "M" alone leaves an empty text and "200KB" ends
        // in an unknown suffix, so both are refused.
        text.remove_suffix(1);
    }
    const std::optional<std::uint64_t> count = Whole(text);
    // The zero test must come before the division by `multiplier`. With G the largest count
    // accepted is 17179869183.
    if (multiplier == 0 || !count ||
        *count > std::numeric_limits<std::uint64_t>::max() / multiplier) {
        return std::nullopt;
    }
    reserve.Bytes = *count * multiplier;
    return reserve;
}

std::uint64_t ReserveBytes(const DiskReserve& reserve, std::uint64_t fileSystemBytes) {
    // Tests whether a size was given, not its value: a size of 0 returns 0 here and does not fall
    // through to the default.
    if (reserve.Bytes) {
        return *reserve.Bytes;
    }
    // Whole millions and the remainder are scaled apart and added: 2,500,000 bytes at 50,000 give
    // 100,000 + 25,000 = 125,000.
    const std::uint32_t share = reserve.PartsPerMillion.value_or(DefaultShare);
    // Divided first: a file system of exabytes must not overflow.
    const std::uint64_t kept =
        fileSystemBytes / WholeShare * share + fileSystemBytes % WholeShare * share / WholeShare;
    // Only the default is capped: on 100 GiB it keeps 1 GiB, while an explicit "5%" keeps 5 GiB.
    // On 10 GiB both keep about 512 MiB.
    return reserve.PartsPerMillion ? kept : std::min(kept, GiB);
}

bool BelowDiskReserve(int descriptor, const DiskReserve& reserve) {
    struct statvfs space {};
    // Nobody writes on a read-only file system, which may well be full.
    if (fstatvfs(descriptor, &space) != 0 || (space.f_flag & ST_RDONLY) != 0) {
        return false;
    }
    // statvfs counts blocks in units of f_frsize, not f_bsize.
    const std::uint64_t total = static_cast<std::uint64_t>(space.f_blocks) * space.f_frsize;
    const std::uint64_t free = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    // Strictly less: free space equal to the reserve is still enough, and a reserve of 0 is never
    // undercut.
    return free < ReserveBytes(reserve, total);
}

DiskReserve DiskReserveFromEnvironment(SettingRefusals& refusals) {
    const std::optional<std::string> value = SettingValue("KORAX_DISK_RESERVE");
    if (!value) {
        return {};
    }
    const std::optional<DiskReserve> reserve = ParseDiskReserve(*value);
    if (!reserve) {
        // A refused value is reported and then treated like an unset one: the empty DiskReserve
        // means the default, not no reserve.
        refusals.Refuse("KORAX_DISK_RESERVE", *value,
                        "a size (bytes, or a number with K, M or G) or a percentage up to 100%");
        return {};
    }
    return *reserve;
}

std::vector<std::string> ReserveLargerThanDisk(const DiskReserve& reserve,
                                               const std::vector<std::string>& directories,
                                               const std::vector<std::string>& names) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < directories.size() && i < names.size(); ++i) {
        struct statvfs space {};
        if (statvfs(directories[i].c_str(), &space) != 0 || (space.f_flag & ST_RDONLY) != 0) {
            continue;
        }
        const std::uint64_t total = static_cast<std::uint64_t>(space.f_blocks) * space.f_frsize;
        const std::uint64_t kept = ReserveBytes(reserve, total);
        // A file system that reports no blocks has a share of 0, which would otherwise count as
        // not less than its total. With a real size, only a fixed size or a share of 100% gets
        // this far.
        if (kept > 0 && kept >= total) {
            lines.push_back("korax: the disk reserve (" + std::to_string(kept) +
                            " bytes) is not less than the whole file system of " + names[i] + " (" +
                            std::to_string(total) +
                            " bytes): programs and COPY can write nothing there");
        }
    }
    return lines;
}

}  // namespace korax::platform
