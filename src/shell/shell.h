// The shell's main loop: prompt, read, parse, dispatch, until EXIT.
#pragma once

#include <string>

namespace korax::shell {

// Start-up steps after StartUp, then the prompt loop. Ends through Leave.
[[noreturn]] void RunShell();

// One typed line, parsed and carried out; true when it was EXIT.
bool ExecuteLine(const std::string& line);

}  // namespace korax::shell
