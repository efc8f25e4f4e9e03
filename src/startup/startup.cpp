// First form of start-up: the banner, and the DoorLink from a DOOR.SYS in
// the current directory.
#include "startup/startup.h"

#include "commands/info/info_commands.h"
#include "door/door_link.h"
#include "platform/end_of_run.h"
#include "platform/services.h"
#include "startup/settings.h"

namespace korax::startup {

void StartUp(int, char**) {
    platform::CellScreen& screen = platform::Screen();
    screen.WriteText(std::string(info::BannerLine) + "\r\n" + std::string(info::CopyrightLine) + "\r\n");
    if (!door::Link().Init("DOOR.SYS")) {
        screen.SetTextAttribute(0x0C);
        screen.WriteText("\r\nError initializing FOSSIL driver!\r\n\r\n");
        screen.SetTextAttribute(0x07);
        platform::EndProgram();
    }
}

}  // namespace korax::startup
