// A DOS text's line ends made the door's, many lines at a time: WriteLine
// ends a line with LF CR, a DOS text's lines end with CR LF, so TYPE of such
// a text exchanges the two bytes of every line end where they stand.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korax::util {

// Exchanges, 64 bytes at a time from `from`, the CR LF that ends each whole
// line into LF CR, while every line end among the 64 is a CR LF, every line
// ending in them is at most MaxText long, they lie before `limit`, `room`
// bytes are not passed and `count`, which counts the lines so taken, stays
// within `most`. Where the lines so taken end (`from` when none were);
// nothing after that is changed. With the widest vectors the processor has.
std::size_t ExchangeCrLfLines(std::uint8_t* bytes, std::size_t from, std::size_t limit,
                              std::size_t room, std::size_t& count, std::size_t most);

// The same with vectors of a given width, for the tests to hold one to the
// other; Wide only where HasWideVectors().
enum class VectorWidth { Narrow, Wide };
bool HasWideVectors();
std::size_t ExchangeCrLfLines(VectorWidth width, std::uint8_t* bytes, std::size_t from,
                              std::size_t limit, std::size_t room, std::size_t& count,
                              std::size_t most);

}  // namespace korax::util
