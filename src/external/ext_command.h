// EXT: runs a program, batch file or command line that the caller names,
// when the sysop allows external commands.
#pragma once

#include <string_view>

namespace korax::external {

// argument: upper-cased and trimmed by the parser; typed: the same text in
// the case the caller typed it, whose words are handed to the program.
void ExtCommand(std::string_view argument, std::string_view typed);

}  // namespace korax::external
