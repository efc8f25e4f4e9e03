// Text functions on the door's byte strings (code page 437).
#pragma once

#include <string>
#include <string_view>

namespace korax::util {

// The longest text the door's strings hold.
constexpr std::size_t MaxText = 255;

// 'a'..'z' become 'A'..'Z'; every other byte, 0x80 and up included, stays.
std::string UpperCase(std::string_view text);
// Removes spaces (0x20 only) from both ends.
std::string Trim(std::string_view text);
// The first `capacity` characters of a text.
std::string Cut(std::string_view text, std::size_t capacity);
// True when `text` holds `part` anywhere.
inline bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}
// True when a path ends in a backslash or a slash: a directory that file
// names can be put right after.
inline bool EndsWithSeparator(std::string_view path) {
    return !path.empty() && (path.back() == '\\' || path.back() == '/');
}
// Pads on the right with spaces to `width` characters; longer text stays.
std::string PadRight(std::string_view text, std::size_t width);
// Pads on the left with spaces to `width` characters; longer text stays.
std::string PadLeft(std::string_view text, std::size_t width);

}  // namespace korax::util
