// Ending the program from deep inside, in one way that main() owns.
//
// EndProgram() unwinds to main(), which then runs the chain of end-of-run
// routines (newest first, each putting back the one it replaced) and exits
// with code 0. Tests catch ProgramEnded to observe an ending.
#pragma once

namespace korax::platform {

class SettingRefusals;

struct ProgramEnded {};

[[noreturn]] void EndProgram();

// The same for a start that failed (a message said why): the door did not
// start, and main() ends with the exit code the sysop asked for.
[[noreturn]] void EndFailedStart();
bool StartFailed();

// KORAX_START_FAILURE_EXIT: the exit code of a start that failed, 0 to 255;
// 0 when unset (boards rely on 0), refused otherwise.
int StartFailureExitCode(SettingRefusals& refusals);

// The chain of end-of-run routines: a routine installs itself by remembering
// the current one and putting itself in its place, and puts the remembered
// one back when it runs, so the chain goes on.
using EndOfRunRoutine = void (*)();
extern EndOfRunRoutine ExitProc;

// Runs the chain until no routine is left. main() calls it once at the end.
void RunEndOfRunChain();

}  // namespace korax::platform
