// Fuzzes the DoorLink's reading of DOOR.SYS: any bytes as the drop file give
// a call whose fields lie within their ranges (or a refusal in words), and
// never crash or hang. The port opens on a driver that answers every
// initialisation, so the status line is drawn from what was read.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "door/door_link.h"
#include "fuzz_platform.h"
#include "platform/dos/posix_dos.h"
#include "platform/system/services.h"

using namespace korax;

namespace {

// A FOSSIL driver that takes every port and every byte.
class WillingDriver final : public platform::FossilDriver {
  public:
    void Call(platform::FossilRegisters& registers) override {
        switch (registers.AH()) {
            case 0x1C:
            case 0x04:
                registers.AX = 0x1954;
                registers.BX = 0x051B;
                break;
            case 0x1B:
                for (std::size_t i = 0; i < registers.Buffer.size(); ++i) {
                    registers.Buffer[i] = i == 2 ? 5 : 0;
                }
                registers.AX = 19;
                break;
            case 0x19:
                registers.AX = registers.CX;
                break;
            default:
                registers.AX = 0x60B0;
                break;
        }
    }
    std::string ReadFarText(std::uint32_t) override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::FuzzPlatform harness("doorsys-fuzz");
    static WillingDriver driver;
    platform::Installed().Fossil = &driver;
    const std::string path = harness.Directory + "DOOR.SYS";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    door::DoorLink link;
    harness.Screen.ClearWindow();
    if (!link.Init(path)) {
        // The port takes everything: only a file that ends too early is
        // refused, and in words.
        if (harness.Screen.RowText(1).rfind("DOOR.SYS could not be read!", 0) != 0) {
            std::abort();
        }
        return 0;
    }
    const bool inRange = link.CallerName.size() <= 40 && link.ConnectSpeed <= 38400 &&
                         link.Baud <= 38400 && (link.Port < 16 || link.Port == serial::NoPort) &&
                         link.Parity <= 2 && link.DataBits <= 3;
    if (!inRange) {
        std::abort();
    }
    link.Done(false, true);
    return 0;
}
