// The rule that turns a file name and a destination pattern into the
// destination's name, shared by COPY, MOVE and REN: "*" takes the rest of
// the source's part from its position, "?" the source's character at its
// position, any other character itself; the base and the extension are
// built apart.
#pragma once

#include <string>
#include <string_view>

namespace korax::files {

// Name is an 8.3 name; the pattern's base counts at most 8 characters and
// its extension at most 3.
std::string ApplyWildcard(std::string_view name, std::string_view pattern);

}  // namespace korax::files
