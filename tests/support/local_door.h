// The door's link in local mode (no port) on a fresh test platform, as
// DOOR.SYS for COM0: leaves it: caller "Test Caller", node 1, an hour left,
// ANSI on, the status line drawn and the main window cleared. The shell's
// cached position, the Windows information and the session log's state are
// reset as well.
#pragma once

#include "door/door_link.h"
#include "support/fakes.h"

namespace korax::testing {

class LocalDoor {
public:
    LocalDoor();
    TestPlatform Platform;
    door::DoorLink& Link;
};

}  // namespace korax::testing
