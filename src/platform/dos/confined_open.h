// Opening host paths beneath a drive's directory, as if that directory were
// the root of the file system: ".." never climbs above it, and a symbolic
// link, absolute or relative, is followed as if the drive's directory were
// "/", so no link leads off the drive.
//
// The kernel does this itself with openat2 (RESOLVE_IN_ROOT); where it
// refuses openat2 (older kernels, seccomp sandboxes that answer ENOSYS or
// EPERM), the same resolution is done here one component at a time with
// O_NOFOLLOW, reading each link and never handing the kernel more than one
// name.
#pragma once

#include <string_view>

#include "platform/system/unique_fd.h"

namespace korax::platform {

class ConfinedOpener {
  public:
    // Asks the kernel once whether openat2 works here; `allowKernel` false
    // always walks (tests use it to check the walk).
    explicit ConfinedOpener(bool allowKernel = true);

    // Opens `relative` (components separated by '/'; empty for the root
    // itself) beneath the directory `root` with open(2) flags (O_CREAT is
    // not supported). On failure the result is invalid and `error` holds
    // the errno.
    UniqueFd Open(int root, std::string_view relative, int flags, int& error) const;

    bool UsesKernel() const { return useKernel_; }

  private:
    UniqueFd OpenWithKernel(int root, std::string_view relative, int flags, int& error) const;
    UniqueFd Walk(int root, std::string_view relative, int flags, int& error) const;

    bool useKernel_ = false;
};

}  // namespace korax::platform
