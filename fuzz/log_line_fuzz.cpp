// Any text as a session log value: the line stays one line of printable
// ASCII, and reading the value back (bare, or quoted with its escapes)
// gives the text exactly, so no caller text can pass for another field.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/log_line.h"

using namespace korax;

namespace {

int HexDigit(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    std::abort();
}

// The value back from its written form.
std::string ReadBack(std::string_view written) {
    if (written.empty() || written.front() != '"') {
        return std::string(written);
    }
    if (written.size() < 2 || written.back() != '"') {
        std::abort();
    }
    std::string value;
    for (std::size_t i = 1; i + 1 < written.size(); ++i) {
        const char character = written[i];
        if (character == '"') {
            std::abort();  // an unescaped quote would end the field early
        }
        if (character != '\\') {
            value += character;
            continue;
        }
        const char escape = written[++i];
        switch (escape) {
            case '\\':
            case '"':
                value += escape;
                break;
            case 'n':
                value += '\n';
                break;
            case 'r':
                value += '\r';
                break;
            case 't':
                value += '\t';
                break;
            case 'x':
                value +=
                    static_cast<char>(HexDigit(written[i + 1]) * 16 + HexDigit(written[i + 2]));
                i += 2;
                break;
            default:
                std::abort();
        }
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string line = util::LogLine("T").Field("v", text).Text();
    if (line.back() != '\n') {
        std::abort();
    }
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const auto character = static_cast<unsigned char>(line[i]);
        if (character < ' ' || character > '~') {
            std::abort();
        }
    }
    const std::string_view written = std::string_view(line).substr(4, line.size() - 5);
    if (written.empty() ||
        (written.front() != '"' && written.find_first_of(" \"=") != std::string_view::npos)) {
        std::abort();
    }
    if (ReadBack(written) != text) {
        std::abort();
    }
    return 0;
}
