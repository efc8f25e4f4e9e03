// The signals the door listens to. The end signals, SIGHUP (the line or the
// terminal hung up), SIGTERM (the board or the system wants the node back),
// SIGINT and SIGQUIT (someone at the node's terminal or a board's script
// interrupts it), end the door through its normal way out, so the exit
// handler still cleans up and a terminal gets its modes back; SIGUSR1 asks
// for the local screen dump now, while the door runs. The handlers only note
// the signal and wake the waiter through a pipe; the door acts on it at its
// next look.
//
// SIGINT and SIGQUIT found ignored at start stay ignored: a board that
// starts its doors in the background, or wants them deaf to the keyboard's
// interrupt keys, has said so.
//
// SIGPIPE is caught by a handler that does nothing, so that writing to a line
// whose caller has gone reports EPIPE instead of killing the door; a caught
// signal goes back to its default in child programs, an ignored one would not.
#pragma once

#include <string>

namespace korax::platform {

// Installs the handlers (once; later calls do nothing).
void InstallSignalHandlers();
// Only the harmless SIGPIPE handler (the line drivers make sure of it).
void KeepBrokenPipesHarmless();

// True once an end signal arrived, or the end was requested.
bool EndSignalled();
// Asks the door to end as an end signal does, without one: the sysop's keys
// where the door cannot act on them yet (the wait for a caller).
void RequestEnd();
// The name of the first of them that arrived ("SIGTERM"); empty before.
std::string EndSignalName();
// The descriptor that becomes readable when a signal arrived; -1 before
// InstallSignalHandlers. DrainSignalWake empties it.
int SignalWakeDescriptor();
void DrainSignalWake();
// True once after each SIGUSR1.
bool TakeScreenDumpRequest();

}  // namespace korax::platform
