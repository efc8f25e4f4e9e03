// The DOS multiplex interrupt's Windows enhanced-mode installation check
// (AX = 1600h): the reply's AL and AH.
#pragma once

#include <cstdint>

namespace korax::platform {

struct MultiplexReply {
    std::uint8_t AL = 0;
    std::uint8_t AH = 0;
};

class Multiplex {
public:
    virtual ~Multiplex() = default;
    virtual MultiplexReply WindowsInstallationCheck() = 0;
};

// Linux runs no Windows underneath: the check answers AL = 0.
class HostMultiplex final : public Multiplex {
public:
    MultiplexReply WindowsInstallationCheck() override { return {}; }
};

}  // namespace korax::platform
