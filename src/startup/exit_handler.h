// The exit handler: at every end of the program after start-up it closes
// and deletes what an interrupted command left in ExitRegistrations.
#pragma once

namespace korax::startup {

// Puts the exit handler at the head of the chain of end-of-run routines,
// remembering the routine it replaces.
void InstallExitHandler();

// The handler itself: puts the remembered routine back, so the chain goes
// on, then closes PendingCloseFile, deletes PendingEraseFile and removes
// PendingStagingDirectory.
void ExitHandler();

}  // namespace korax::startup
