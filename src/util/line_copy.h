// A line of a host's text copied while its end is looked for: TYPE turns
// each LF or CR that ends a line into the door's LF CR, a byte longer, so
// such lines cannot be turned where they stand; the search for a line's
// end then goes with its copy, one pass over its bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/crlf_exchange.h"

namespace korax::util {

// Copies bytes from `from` on into `line` until the first CR or LF before
// `limit`, and answers where it is: `limit` when none comes, or a place
// more than MaxText past `from` when the line is longer (the looking
// stops there). `line` gets at least the bytes up to the answer, and may
// get up to 32 bytes more written past them: it has room for MaxText and
// 33 bytes more. With the widest vectors the processor has.
std::size_t CopyLine(const std::uint8_t* bytes, std::size_t from, std::size_t limit, char* line);

// The same with vectors of a given width, for the tests to hold one to the
// other; Wide only where HasWideVectors().
std::size_t CopyLine(VectorWidth width, const std::uint8_t* bytes, std::size_t from,
                     std::size_t limit, char* line);

}  // namespace korax::util
