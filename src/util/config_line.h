// The line reader of the configuration file: ';' starts a comment, at the
// start of a line (the whole line is skipped) or inside it (the rest is
// dropped); the result is trimmed.
#pragma once

#include <string>

#include "util/text_reader.h"

namespace korax::util {

std::string ReadConfigLine(TextReader& stream);

}  // namespace korax::util
