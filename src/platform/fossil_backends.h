// The FOSSIL driver of this host: per COM port a line backend chosen by the
// KORAX_COMn setting (serial device, standard input and output, inherited
// descriptor, telnet, outgoing or listening TCP).
#pragma once

#include <memory>

#include "platform/fossil_driver.h"

namespace korax::platform {

std::unique_ptr<FossilDriver> MakeFossilDriver();

}  // namespace korax::platform
