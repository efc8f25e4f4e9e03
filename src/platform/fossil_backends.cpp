/*
 * Supplies an AbsentFossilDriver, a new one for each call.
 */
#include "platform/fossil_backends.h"

namespace korax::platform {

std::unique_ptr<FossilDriver> MakeFossilDriver() { return std::make_unique<AbsentFossilDriver>(); }

}  // namespace korax::platform
