// The signals the door listens to. SIGHUP (the line or the terminal hung up)
// and SIGTERM (the board or the system wants the node back) end the door
// through its normal way out; SIGUSR1 asks for the local screen dump now,
// while the door runs. The handlers only note the signal and wake the waiter
// through a pipe; the door acts on it at its next look.
//
// SIGPIPE is caught by a handler that does nothing, so that writing to a line
// whose caller has gone reports EPIPE instead of killing the door; a caught
// signal goes back to its default in child programs, an ignored one would not.
#pragma once

namespace korax::platform {

// Installs the handlers (once; later calls do nothing).
void InstallSignalHandlers();
// Only the harmless SIGPIPE handler (the line drivers make sure of it).
void KeepBrokenPipesHarmless();

// True once SIGHUP or SIGTERM arrived.
bool EndSignalled();
// The descriptor that becomes readable when a signal arrived; -1 before
// InstallSignalHandlers. DrainSignalWake empties it.
int SignalWakeDescriptor();
void DrainSignalWake();
// True once after each SIGUSR1.
bool TakeScreenDumpRequest();

}  // namespace korax::platform
