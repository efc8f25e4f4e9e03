// COPY and MOVE: every file that matches the source name to a destination,
// wildcards on either side, a directory as destination, the overwrite
// question and /Y. MOVE copies and then deletes each source.
#pragma once

#include <string_view>

namespace korax::files {

// Move false for COPY, true for MOVE.
void CopyMoveCommand(std::string_view argument, bool move);

}  // namespace korax::files
