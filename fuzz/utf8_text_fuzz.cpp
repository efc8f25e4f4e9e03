// Fuzzes the translation for a UTF-8 caller: whatever the bytes, a batch of
// lines made UTF-8 at once is each line made UTF-8 on its own with its line
// end, CP437 text made UTF-8 is each byte's form one after the other, and a
// key typed on a UTF-8 terminal is never a control character or a wildcard.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/console/cp437.h"
#include "util/text.h"
#include "util/utf8_text.h"

using namespace korax;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // Lines as the text reader gives them: no CR or LF inside, at most 255.
    std::string batch;
    std::string expected;
    std::string line;
    const auto endLine = [&] {
        line.resize(std::min(line.size(), util::MaxText));
        batch += line + "\n\r";
        util::AppendTextLineAsUtf8(expected, line);
        expected += "\n\r";
        line.clear();
    };
    for (const char byte : input) {
        if (byte == '\n' || byte == '\r') {
            endLine();
        } else {
            line.push_back(byte);
        }
    }
    endLine();
    std::string sent(util::Cp437AsUtf8Room(batch.size()), '\0');
    bool utf8Lines = false;
    sent.resize(static_cast<std::size_t>(
        util::TextLinesAsUtf8(batch, "\n\r", sent.data(), utf8Lines) - sent.data()));
    if (sent != expected) {
        std::abort();
    }

    std::string whole;
    util::AppendCp437AsUtf8(whole, input);
    std::string byByte;
    for (const char byte : input) {
        const auto code = static_cast<std::uint8_t>(byte);
        // Below 128 a byte stands for itself (the glyph table would give
        // the screen's pictures of the control characters).
        byByte += code < 0x80 ? std::string(1, byte) : platform::Cp437ToUtf8(code);
    }
    if (whole != byByte) {
        std::abort();
    }

    if (size > 0 && data[0] >= 0x80) {
        std::uint8_t key = 0;
        if (util::DecodeUtf8Key(input.substr(0, 4), key) != util::Utf8KeyStep::NeedMore &&
            key < 0x80 && key != '_') {
            std::abort();
        }
    }
    return 0;
}
