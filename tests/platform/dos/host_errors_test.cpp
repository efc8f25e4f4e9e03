// Host errors as DOS result codes, by what the failed call was doing.
#include "platform/dos/host_errors.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>

namespace korax::platform {
namespace {

// One row of the table: an error, what the failed call was doing, and the code expected for that
// pair. The call is part of the key because one error can have several answers: EBADF is 6 for
// File but 5 for Write.
struct ErrnoCase {
    int Errno;
    HostCall Call;
    DosResult Code;
};

// Each row becomes a test of its own, so one wrong mapping does not hide the others.
class HostErrorsTest : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(HostErrorsTest, GivesTheDosCode) {
    const ErrnoCase& c = GetParam();
    EXPECT_EQ(DosResultOf(c.Errno, c.Call), c.Code) << c.Errno;
}

// "ENOENT_File": the error's own name and the call.
std::string CaseName(const ErrnoCase& c) {
    // Indexed by the enumerator's value, so the order must stay that of HostCall.
    static constexpr const char* Calls[] = {"File", "Directory", "Read", "Write"};
    // strerrorname_np is a glibc extension and returns null for a number it does not know, so rows
    // need errors glibc can name.
    return std::string(strerrorname_np(c.Errno)) + "_" + Calls[static_cast<int>(c.Call)];
}

// CaseName builds test names from error and call alone, and GoogleTest rejects duplicate names, so
// a pair may appear once.
INSTANTIATE_TEST_SUITE_P(
    Table, HostErrorsTest,
    ::testing::Values(
        ErrnoCase{ENOENT, HostCall::File, 2}, ErrnoCase{ENOENT, HostCall::Directory, 3},
        ErrnoCase{ENOTDIR, HostCall::File, 3}, ErrnoCase{ENAMETOOLONG, HostCall::File, 3},
        ErrnoCase{ELOOP, HostCall::Directory, 3}, ErrnoCase{EMFILE, HostCall::File, 4},
        ErrnoCase{ENFILE, HostCall::File, 4}, ErrnoCase{EACCES, HostCall::File, 5},
        ErrnoCase{EPERM, HostCall::Directory, 5}, ErrnoCase{EEXIST, HostCall::Directory, 5},
        ErrnoCase{ENOTEMPTY, HostCall::Directory, 5}, ErrnoCase{EISDIR, HostCall::File, 5},
        ErrnoCase{EBADF, HostCall::File, 6}, ErrnoCase{EBADF, HostCall::Write, 5},
        ErrnoCase{ENOMEM, HostCall::File, 8}, ErrnoCase{EXDEV, HostCall::File, 17},
        ErrnoCase{EROFS, HostCall::Write, 150}, ErrnoCase{EROFS, HostCall::Directory, 150},
        ErrnoCase{ENOMEDIUM, HostCall::File, 152}, ErrnoCase{ENXIO, HostCall::File, 152},
        ErrnoCase{EMEDIUMTYPE, HostCall::File, 157}, ErrnoCase{EIO, HostCall::Read, 162},
        ErrnoCase{EIO, HostCall::Write, 162}, ErrnoCase{ENOSPC, HostCall::Write, 101},
        ErrnoCase{ENOSPC, HostCall::Directory, 5}, ErrnoCase{EDQUOT, HostCall::Write, 101},
        ErrnoCase{EINVAL, HostCall::Read, 100}, ErrnoCase{EINVAL, HostCall::Write, 101},
        ErrnoCase{EINVAL, HostCall::File, 5}),
    [](const auto& info) { return CaseName(info.param); });

}  // namespace
}  // namespace korax::platform
