/*
 * Builds a log line in one string: each Field adds a blank, the key, '=' and the value as LogValue
 * writes it, then returns the line so that calls can be chained. Numbers go through the text form,
 * so one function decides on quoting. Keys are added as they are.
 */
#include "util/log_line.h"

#include <algorithm>

namespace korax::util {

namespace {

bool IsBare(unsigned char character) {
    return character > ' ' && character < 0x7F && character != '"' && character != '=';
}

}  // namespace

std::string LogValue(std::string_view value) {
    // An empty value is not bare and comes out as "". A backslash alone does not call for quotes,
    // so escapes have a meaning only inside them.
    const bool bare = !value.empty() && std::ranges::all_of(value, [](char character) {
        return IsBare(static_cast<unsigned char>(character));
    });
    if (bare) {
        return std::string(value);
    }
    static constexpr char Hex[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (const char byte : value) {
        // Unsigned, since a negative char would index before Hex: byte 0xE1 must give \xe1.
        const auto character = static_cast<unsigned char>(byte);
        switch (character) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\t':
                quoted += "\\t";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\n':
                quoted += "\\n";
                break;
            default:
                if (character >= ' ' && character < 0x7F) {
                    quoted += byte;
                } else {
                    quoted += "\\x";
                    quoted += Hex[character >> 4];
                    quoted += Hex[character & 0x0F];
                }
                break;
        }
    }
    return quoted + '"';
}

LogLine& LogLine::Field(std::string_view key, std::string_view value) {
    text_ += ' ';
    text_ += key;
    text_ += '=';
    text_ += LogValue(value);
    return *this;
}

LogLine& LogLine::Field(std::string_view key, std::int64_t value) {
    return Field(key, std::to_string(value));
}

}  // namespace korax::util
