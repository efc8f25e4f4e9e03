// Start-up: banner, usage text, switches, the configuration file, the
// DoorLink from DOOR.SYS, the board's data files and the exit handler.
#pragma once

namespace korax::startup {

// Returns with everything set up, or ends the program.
void StartUp(int argc, char** argv);

}  // namespace korax::startup
