// The command-line editor: the line the caller types after the prompt.
#pragma once

#include <deque>
#include <string>

namespace korax::shell {

// The template for F1 and F3: the line entered before this one.
extern std::string PreviousLine;

// The session's last command lines that were run, oldest first, for Up and
// Down; nothing is kept between sessions.
extern std::deque<std::string> CommandHistory;

// Keeps a line that was run (not an empty one) in the history.
void RememberRunLine(const std::string& line);

std::string ReadCommandLine();

}  // namespace korax::shell
