/*
 * Splits the file name and the pattern at their first dot, builds base and extension separately
 * with the same routine and joins them again. README.TXT with ?X*.B?K gives R, X and ADME for the
 * base and B, X and K for the extension: RXADME.BXK.
 */
#include "commands/files/wildcard.h"

namespace korax::files {

namespace {

constexpr std::size_t BaseLength = 8;
constexpr std::size_t ExtensionLength = 3;

struct NameParts {
    std::string_view Base;
    std::string_view Extension;
};

NameParts Split(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
        return {name, {}};
    }
    return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string ApplyPart(std::string_view source, std::string_view pattern, std::size_t length) {
    pattern = pattern.substr(0, length);
    std::string result;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        if (pattern[at] == '*') {
            if (at < source.size()) {
                result += source.substr(at);
            }
            // Whatever follows the star in this part of the pattern is ignored.
            break;
        }
        if (pattern[at] == '?') {
            if (at < source.size()) {
                result += source[at];
            }
            continue;
        }
        result += pattern[at];
    }
    return result;
}

}  // namespace

std::string ApplyWildcard(std::string_view name, std::string_view pattern) {
    if (pattern == "*.*") {
        return std::string(name);
    }
    const NameParts source = Split(name);
    const NameParts mask = Split(pattern);
    std::string result = ApplyPart(source.Base, mask.Base, BaseLength);
    const std::string extension = ApplyPart(source.Extension, mask.Extension, ExtensionLength);
    // An empty extension also drops the dot: README.TXT with the pattern * becomes README.
    if (!extension.empty()) {
        result += "." + extension;
    }
    return result;
}

}  // namespace korax::files
