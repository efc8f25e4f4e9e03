// The shape every command's help shares: the usage lines in white between
// empty lines, then a description in cyan in which the parameter words
// stand out in white.
#pragma once

#include <initializer_list>
#include <string_view>

namespace korax::files {

// Sets white on black, then writes an empty line, the usage lines and an
// empty line.
void ShowUsage(std::initializer_list<std::string_view> lines);

// Writes one line of pieces that alternate cyan and white, beginning with
// cyan; the line ends after the last piece.
void WriteHighlighted(std::initializer_list<std::string_view> pieces);

}  // namespace korax::files
