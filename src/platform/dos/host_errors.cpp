#include "platform/dos/host_errors.h"

#include <errno.h>

#include <array>

namespace korax::platform {

namespace {

struct ErrnoCode {
    int Errno;
    DosResult Code;
};

// ENOENT and the errors that have no entry depend on the call (below).
constexpr std::array<ErrnoCode, 25> ErrnoCodes = {{
    {ENOTDIR, DosError::PathNotFound},    {ENAMETOOLONG, DosError::PathNotFound},
    {ELOOP, DosError::PathNotFound},      {EMFILE, DosError::TooManyOpenFiles},
    {ENFILE, DosError::TooManyOpenFiles}, {EACCES, DosError::AccessDenied},
    {EPERM, DosError::AccessDenied},      {EEXIST, DosError::AccessDenied},
    {ENOTEMPTY, DosError::AccessDenied},  {EISDIR, DosError::AccessDenied},
    {EBUSY, DosError::AccessDenied},      {ETXTBSY, DosError::AccessDenied},
    {EBADF, DosError::InvalidHandle},     {ENOMEM, DosError::NotEnoughMemory},
    {EXDEV, DosError::NotSameDevice},     {EROFS, DosError::WriteProtected},
    {ENOMEDIUM, DosError::DriveNotReady}, {ENXIO, DosError::DriveNotReady},
    {ENODEV, DosError::DriveNotReady},    {ENOTCONN, DosError::DriveNotReady},
    {ESTALE, DosError::DriveNotReady},    {EMEDIUMTYPE, DosError::UnknownMedia},
    {EIO, DosError::GeneralFailure},      {EDQUOT, DosError::WriteFault},
    {EFBIG, DosError::WriteFault},
}};

}  // namespace

DosResult DosResultOf(int error, HostCall call) {
    if (error == ENOENT) {
        return call == HostCall::File ? DosError::FileNotFound : DosError::PathNotFound;
    }
    if (error == ENOSPC) {
        // A full disk fails the write of data; making a name on it is refused.
        return call == HostCall::Write ? DosError::WriteFault : DosError::AccessDenied;
    }
    if (error == EBADF && (call == HostCall::Read || call == HostCall::Write)) {
        return DosError::AccessDenied;  // a handle used the way it was not opened
    }
    for (const ErrnoCode& entry : ErrnoCodes) {
        if (entry.Errno == error) {
            return entry.Code;
        }
    }
    switch (call) {
        case HostCall::Read:
            return DosError::ReadFault;
        case HostCall::Write:
            return DosError::WriteFault;
        default:
            return DosError::AccessDenied;
    }
}

}  // namespace korax::platform
