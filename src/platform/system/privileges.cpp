/*
 * Judges by the effective user id, not the real one.
 */
#include "platform/system/privileges.h"

#include <unistd.h>

namespace korax::platform {

bool RunsAsSuperuser() {
    return geteuid() == 0;
}

}  // namespace korax::platform
