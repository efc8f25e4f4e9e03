// The exit handler: at every end of the program after start-up it closes
// and deletes the file an interrupted command left in ExitRegistrations.
#pragma once

namespace korax::startup {

// Puts the exit handler at the head of the chain of end-of-run routines,
// remembering the routine it replaces.
void InstallExitHandler();

// The handler itself: puts the remembered routine back, so the chain goes
// on, then closes PendingCloseFile and deletes PendingEraseFile.
void ExitHandler();

}  // namespace korax::startup
