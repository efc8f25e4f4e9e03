// Host errors (errno) as the DOS result codes the door reports in words.
#pragma once

#include "platform/dos/dos_services.h"

namespace korax::platform {

// What the failed host call was doing; the same errno means different DOS
// codes: a missing last name is "file not found" for a file and "path not
// found" for a directory; an unknown failure of a read or a write is the
// read or write error of file data.
enum class HostCall {
    File,       // open, create, delete, rename, attributes: the last name is a file
    Directory,  // change, make or remove directory, search: the name is a path
    Read,
    Write,
};

DosResult DosResultOf(int error, HostCall call);

}  // namespace korax::platform
