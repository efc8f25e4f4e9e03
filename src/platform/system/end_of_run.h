// Ending the program from deep inside, in one way that main() owns.
//
// EndProgram() unwinds to main(), which then runs the chain of end-of-run
// routines (newest first, each putting back the one it replaced) and exits
// with code 0. Tests catch ProgramEnded to observe an ending.
#pragma once

namespace korax::platform {

struct ProgramEnded {};

[[noreturn]] void EndProgram();

// The chain of end-of-run routines: a routine installs itself by remembering
// the current one and putting itself in its place, and puts the remembered
// one back when it runs, so the chain goes on.
using EndOfRunRoutine = void (*)();
extern EndOfRunRoutine ExitProc;

// Runs the chain until no routine is left. main() calls it once at the end.
void RunEndOfRunChain();

}  // namespace korax::platform
