#include "util/windows.h"

#include "platform/system/services.h"

namespace korax::util {

WindowsInfoRecord WindowsInfo;

void DetectWindows() {
    const platform::MultiplexReply reply = platform::MultiplexInterrupt().WindowsInstallationCheck();
    switch (reply.AL) {
        case 0x00:
        case 0x80:
            WindowsInfo = {false, 0, -1};
            break;
        case 0x01:
        case 0xFF:
            WindowsInfo = {true, 2, -1};
            break;
        default:
            // An AH above 127 reads as the negative minor it is as a signed byte.
            WindowsInfo = {true, reply.AL, static_cast<std::int8_t>(reply.AH)};
            break;
    }
}

}  // namespace korax::util
