#include "platform/system/end_of_run.h"

namespace korax::platform {

EndOfRunRoutine ExitProc = nullptr;

void EndProgram() { throw ProgramEnded{}; }

void RunEndOfRunChain() {
    while (ExitProc != nullptr) {
        const EndOfRunRoutine routine = ExitProc;
        ExitProc = nullptr;
        routine();
    }
}

}  // namespace korax::platform
