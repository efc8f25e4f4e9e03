// The disk reserve: what KORAX_DISK_RESERVE's texts mean, how much each
// keeps back of a file system, and the look at a real one.
#include "platform/dos/disk_reserve.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/unique_fd.h"

namespace korax::platform {
namespace {

// Follows a disk reserve from its text to its effect. ParseDiskReserve yields a byte count or a
// share in parts per million, ReserveBytes turns that into the bytes held back on a file system of
// a given size, and BelowDiskReserve and ReserveLargerThanDisk apply it to real file systems. The
// first two tests work on fixed numbers; the last two ask the host, so they use extreme reserves
// whose outcome does not hang on how full its disk is.
constexpr std::uint64_t KiB = 1ull << 10;
constexpr std::uint64_t MiB = 1ull << 20;
constexpr std::uint64_t GiB = 1ull << 30;

TEST(DiskReserveTest, TextsAreSizesOrShares) {
    struct Case {
        std::string Text;
        // An accepted text sets exactly one of Bytes and PartsPerMillion. For a refused text both
        // stay empty and are not compared.
        std::optional<std::uint64_t> Bytes;
        std::optional<std::uint32_t> PartsPerMillion;
        bool Accepted;
    };
    // One percent is 10,000 parts per million, so "2.5%" gives 25,000 and "0.0001%" gives 1, the
    // smallest step; a fifth decimal is refused, not rounded to zero. "17179869184G" is 2^34 times
    // 2^30, or 2^64, one more than 64 bits hold, though the number before the unit fits.
    const std::vector<Case> cases = {
        {"0", 0, std::nullopt, true},
        {"4096", 4096, std::nullopt, true},
        {"64K", 64 * KiB, std::nullopt, true},
        {"64k", 64 * KiB, std::nullopt, true},
        {"200M", 200 * MiB, std::nullopt, true},
        {"2G", 2 * GiB, std::nullopt, true},
        {"2g", 2 * GiB, std::nullopt, true},
        {"5%", std::nullopt, 50'000, true},
        {"0%", std::nullopt, 0, true},
        {"2.5%", std::nullopt, 25'000, true},
        {"0.0001%", std::nullopt, 1, true},
        {"100%", std::nullopt, 1'000'000, true},
        {"18446744073709551615", 18446744073709551615ull, std::nullopt, true},
        // Refused: nothing, other units, signs, blanks, too much.
        {"", std::nullopt, std::nullopt, false},
        {"G", std::nullopt, std::nullopt, false},
        {"%", std::nullopt, std::nullopt, false},
        {"5T", std::nullopt, std::nullopt, false},
        {"5MB", std::nullopt, std::nullopt, false},
        {"-5", std::nullopt, std::nullopt, false},
        {"+5", std::nullopt, std::nullopt, false},
        {" 5M", std::nullopt, std::nullopt, false},
        {"5 M", std::nullopt, std::nullopt, false},
        {"1.5G", std::nullopt, std::nullopt, false},
        {"100.1%", std::nullopt, std::nullopt, false},
        {"101%", std::nullopt, std::nullopt, false},
        {"5.%", std::nullopt, std::nullopt, false},
        {"0.00001%", std::nullopt, std::nullopt, false},
        {"5%%", std::nullopt, std::nullopt, false},
        {"18446744073709551616", std::nullopt, std::nullopt, false},
        {"17179869184G", std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        const std::optional<DiskReserve> reserve = ParseDiskReserve(c.Text);
        ASSERT_EQ(reserve.has_value(), c.Accepted) << '"' << c.Text << '"';
        if (reserve) {
            EXPECT_EQ(reserve->Bytes, c.Bytes) << c.Text;
            EXPECT_EQ(reserve->PartsPerMillion, c.PartsPerMillion) << c.Text;
        }
    }
}

TEST(DiskReserveTest,
     EachFileSystemKeepsItsShareOrTheSizeAndByDefaultTheSmallerOfFivePercentAndAGibibyte) {
    struct Case {
        DiskReserve Reserve;
        std::uint64_t FileSystem;
        std::uint64_t Kept;
    };
    // With neither field set by the caller, the default rule applies. Five percent of 20 GiB is
    // exactly 1 GiB, the point where the cap takes over; 10 GiB still gives its five percent, 512
    // MiB.
    const DiskReserve byDefault;
    // A fixed size is kept even where it exceeds the file system, as 300 MiB on 100 MiB shows. In
    // the last row the plain 64-bit product of size and share would overflow; the expected half is
    // rounded down.
    const std::vector<Case> cases = {
        {byDefault, 100 * MiB, 5 * MiB},
        {byDefault, 20 * GiB, GiB},
        {byDefault, 10 * GiB, 512 * MiB},
        {byDefault, 0, 0},
        {DiskReserve{300 * MiB, std::nullopt}, 20 * GiB, 300 * MiB},
        {DiskReserve{300 * MiB, std::nullopt}, 100 * MiB, 300 * MiB},
        {DiskReserve{std::nullopt, 100'000}, 20 * GiB, 2 * GiB},  // a share has no cap
        {DiskReserve{std::nullopt, 1'000'000}, 7, 7},
        {DiskReserve{std::nullopt, 0}, 20 * GiB, 0},
        // No overflow on the largest file system there can be.
        {DiskReserve{std::nullopt, 500'000}, UINT64_MAX, UINT64_MAX / 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReserveBytes(c.Reserve, c.FileSystem), c.Kept) << c.FileSystem;
    }
}

TEST(DiskReserveTest, ARealFileSystemIsBelowAWholeShareAndNeverBelowNothing) {
    const UniqueFd here(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(here.Valid());
    EXPECT_TRUE(BelowDiskReserve(here.Get(), *ParseDiskReserve("100%")));
    EXPECT_FALSE(BelowDiskReserve(here.Get(), *ParseDiskReserve("0")));
    // A failed query counts as not below the reserve, even for a whole share.
    EXPECT_FALSE(BelowDiskReserve(-1, *ParseDiskReserve("100%")));  // cannot be asked
}

TEST(DiskReserveTest, AReserveThatLeavesNothingIsNamedForEachDrive) {
    // Roots and names are paired by index, so the second line must speak of drive D. Two lines are
    // expected even if both roots lie on one file system.
    const std::vector<std::string> roots = {".", "/"};
    const std::vector<std::string> names = {"drive C:", "drive D:"};
    EXPECT_TRUE(ReserveLargerThanDisk(*ParseDiskReserve("1K"), roots, names).empty());
    const std::vector<std::string> lines =
        ReserveLargerThanDisk(*ParseDiskReserve("100%"), roots, names);
    // Stops the test here on a wrong count, since lines[1] is read next.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("whole file system of drive D:"), std::string::npos) << lines[1];
    EXPECT_EQ(ReserveLargerThanDisk(*ParseDiskReserve("18446744073709551615"), {"/"}, {"drive C:"})
                  .size(),
              1u);
}

}  // namespace
}  // namespace korax::platform
