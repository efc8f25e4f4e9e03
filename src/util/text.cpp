/*
 * Case, trimming, cutting and padding by plain byte comparison, without the locale; each function
 * returns a new string and leaves its argument alone.
 */
#include "util/text.h"

namespace korax::util {

std::string UpperCase(std::string_view text) {
    std::string result(text);
    for (char& character : result) {
        if (character >= 'a' && character <= 'z') {
            character = static_cast<char>(character - 'a' + 'A');
        }
    }
    return result;
}

std::string Trim(std::string_view text) {
    // Only the view shrinks, so one copy is made at the end; a text of spaces alone ends up empty.
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

std::string Cut(std::string_view text, std::size_t capacity) {
    // A capacity beyond the text's length gives the whole text.
    return std::string(text.substr(0, capacity));
}

std::string PadRight(std::string_view text, std::size_t width) {
    std::string result(text);
    // Without this test the unsigned subtraction would wrap to a huge count for longer text.
    if (result.size() < width) {
        result.append(width - result.size(), ' ');
    }
    return result;
}

std::string PadLeft(std::string_view text, std::size_t width) {
    std::string result(text);
    if (result.size() < width) {
        result.insert(0, width - result.size(), ' ');
    }
    return result;
}

}  // namespace korax::util
