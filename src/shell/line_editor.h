// The command-line editor: the line the caller types after the prompt.
#pragma once

#include <string>

namespace korax::shell {

// The template for F1 and F3: the line entered before this one.
extern std::string PreviousLine;

std::string ReadCommandLine();

}  // namespace korax::shell
