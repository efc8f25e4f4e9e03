// The DOS services over the Linux file system.
#pragma once

#include <memory>

#include "platform/dos_services.h"

namespace korax::platform {

// Reads the drive settings (KORAX_DRIVE_X, KORAX_LABEL_X) from the environment.
std::unique_ptr<DosServices> MakePosixDos();

}  // namespace korax::platform
