// Any name and pattern through ApplyWildcard: it must never crash, and for
// an 8.3 name the result keeps to 8.3 (a base of at most 8 characters and
// an extension of at most 3) unless the pattern's extension part holds a
// dot itself, "*.*" gives the name unchanged, and a
// pattern without wildcards gives the pattern cut to 8.3.
//
// The input is the name, a newline, then the pattern.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/files/wildcard.h"

using namespace korax;

namespace {

struct Parts {
    std::string_view Base;
    std::string_view Extension;
    bool Dotted = false;
};

Parts Split(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
        return {name, {}, false};
    }
    return {name.substr(0, dot), name.substr(dot + 1), true};
}

bool Is83(std::string_view name) {
    const Parts parts = Split(name);
    return parts.Base.size() <= 8 && parts.Extension.size() <= 3 &&
           parts.Extension.find('.') == std::string_view::npos &&
           !(parts.Dotted && parts.Extension.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view name = input.substr(0, newline);
    const std::string_view pattern =
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    const std::string result = files::ApplyWildcard(name, pattern);
    if (pattern == "*.*" && result != name) {
        std::abort();
    }
    // A pattern whose extension part holds a second dot makes a name of
    // that form, which the DOS services then refuse or create as given.
    if (!Is83(name) || Split(pattern).Extension.substr(0, 3).find('.') != std::string_view::npos) {
        return 0;
    }
    const Parts parts = Split(result);
    if (parts.Base.size() > 8 || parts.Extension.size() > 3 ||
        parts.Extension.find('.') != std::string_view::npos ||
        (parts.Dotted && parts.Extension.empty())) {
        std::abort();
    }
    if (pattern.find_first_of("*?") == std::string_view::npos) {
        const Parts mask = Split(pattern);
        std::string expected(mask.Base.substr(0, 8));
        if (!mask.Extension.substr(0, 3).empty()) {
            expected += "." + std::string(mask.Extension.substr(0, 3));
        }
        if (pattern != "*.*" && result != expected) {
            std::abort();
        }
    }
    return 0;
}
