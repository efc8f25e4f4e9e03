#include "platform/line/fossil_driver.h"

#include "platform/line/line_handover.h"

namespace korax::platform {

// A driver without lines of its own (none at all, or a test's script) has
// nothing to lend.
std::unique_ptr<LineHandover> FossilDriver::HandOverLine(int) {
    return nullptr;
}

}  // namespace korax::platform
