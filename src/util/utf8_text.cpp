#include "util/utf8_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/console/cp437.h"
#include "util/text.h"

namespace korax::util {

namespace {

// The UTF-8 form of each byte taken as CP437: bytes below 128 stand for
// themselves. Four bytes each, so that every form is copied in one move.
struct Utf8Form {
    char Bytes[4];
    std::uint8_t Length;
};

const std::array<Utf8Form, 256>& Utf8Forms() {
    static const std::array<Utf8Form, 256> forms = [] {
        std::array<Utf8Form, 256> table{};
        for (int byte = 0; byte < 256; ++byte) {
            std::string form;
            if (byte < 128) {
                form.push_back(static_cast<char>(byte));
            } else {
                platform::AppendUtf8(form, platform::Cp437ToUnicode(static_cast<std::uint8_t>(byte)));
            }
            std::memcpy(table[byte].Bytes, form.data(), form.size());
            table[byte].Length = static_cast<std::uint8_t>(form.size());
        }
        return table;
    }();
    return forms;
}

struct Cp437Glyph {
    char32_t CodePoint;
    std::uint8_t Byte;
};

// The characters of CP437's upper half by code point, for the way back.
// The lower half is left out: its glyphs (a smiley for 1, a house for 127)
// are control characters to the door.
const std::array<Cp437Glyph, 128>& UpperHalfByCodePoint() {
    static const std::array<Cp437Glyph, 128> glyphs = [] {
        std::array<Cp437Glyph, 128> table{};
        for (int byte = 128; byte < 256; ++byte) {
            table[byte - 128] = {platform::Cp437ToUnicode(static_cast<std::uint8_t>(byte)),
                                 static_cast<std::uint8_t>(byte)};
        }
        std::sort(table.begin(), table.end(),
                  [](const Cp437Glyph& a, const Cp437Glyph& b) { return a.CodePoint < b.CodePoint; });
        return table;
    }();
    return glyphs;
}

std::uint8_t Cp437Of(char32_t codePoint) {
    if (codePoint < 0x80) {
        return static_cast<std::uint8_t>(codePoint);
    }
    const auto& table = UpperHalfByCodePoint();
    const auto found =
        std::lower_bound(table.begin(), table.end(), codePoint,
                         [](const Cp437Glyph& glyph, char32_t wanted) { return glyph.CodePoint < wanted; });
    return found != table.end() && found->CodePoint == codePoint
               ? found->Byte
               : static_cast<std::uint8_t>(NoCp437Character);
}

enum class Decoded { Character, Truncated, Invalid };

// One character of UTF-8 at `at`: its code point and length. Overlong forms,
// surrogates and code points above U+10FFFF are invalid, as is a
// continuation byte where a character should begin; a character whose
// bytes so far are right but that the text ends in is truncated.
Decoded DecodeOne(std::string_view text, std::size_t at, char32_t& codePoint, std::size_t& length) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    if (lead < 0x80) {
        codePoint = lead;
        length = 1;
        return Decoded::Character;
    }
    // The lowest and highest second byte each lead byte allows.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong form
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;   // no overlong form
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    } else {
        return Decoded::Invalid;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= text.size()) {
            return Decoded::Truncated;
        }
        const auto next = static_cast<std::uint8_t>(text[at + i]);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
            return Decoded::Invalid;
        }
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    return Decoded::Character;
}

}  // namespace

bool HasHighBytes(std::string_view text) {
    std::size_t at = 0;
#if defined(__SSE2__)
    for (; at + 16 <= text.size(); at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        if (_mm_movemask_epi8(block) != 0) {
            return true;
        }
    }
#endif
    for (; at < text.size(); ++at) {
        if (static_cast<std::uint8_t>(text[at]) >= 0x80) {
            return true;
        }
    }
    return false;
}

void AppendCp437AsUtf8(std::string& out, std::string_view text) {
    const std::array<Utf8Form, 256>& forms = Utf8Forms();
    const std::size_t start = out.size();
    // Room for the longest forms, and for the last form's four bytes.
    out.resize(start + text.size() * 3 + 1);
    char* to = out.data() + start;
    const auto* from = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::uint8_t* const end = from + text.size();
#if defined(__SSE2__)
    // Sixteen bytes without a high byte at a time, as they are.
    while (end - from >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        if (_mm_movemask_epi8(block) == 0) {
            std::memcpy(to, from, 16);
            to += 16;
            from += 16;
            continue;
        }
        for (const std::uint8_t* stop = from + 16; from < stop; ++from) {
            std::memcpy(to, forms[*from].Bytes, 4);
            to += forms[*from].Length;
        }
    }
#endif
    for (; from < end; ++from) {
        std::memcpy(to, forms[*from].Bytes, 4);
        to += forms[*from].Length;
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
}

std::size_t Utf8LineLength(std::string_view line) {
    bool beyondAscii = false;
    std::size_t at = 0;
    while (at < line.size()) {
        if (static_cast<std::uint8_t>(line[at]) < 0x80) {
            ++at;
            continue;
        }
        char32_t codePoint = 0;
        std::size_t length = 0;
        switch (DecodeOne(line, at, codePoint, length)) {
            case Decoded::Character:
                beyondAscii = true;
                at += length;
                break;
            case Decoded::Truncated:
                return line.size() >= MaxText ? at : 0;
            case Decoded::Invalid:
                return 0;
        }
    }
    return beyondAscii ? line.size() : 0;
}

void AppendTextLineAsUtf8(std::string& out, std::string_view line) {
    if (!HasHighBytes(line)) {
        out.append(line);
    } else if (const std::size_t length = Utf8LineLength(line); length != 0) {
        out.append(line.substr(0, length));
    } else {
        AppendCp437AsUtf8(out, line);
    }
}

void AppendUtf8AsCp437(std::string& out, std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        char32_t codePoint = 0;
        std::size_t length = 0;
        if (DecodeOne(text, at, codePoint, length) == Decoded::Character) {
            out.push_back(static_cast<char>(Cp437Of(codePoint)));
            at += length;
        } else {
            out.push_back(NoCp437Character);
            ++at;
        }
    }
}

Utf8KeyStep DecodeUtf8Key(std::string_view bytes, std::uint8_t& key) {
    char32_t codePoint = 0;
    std::size_t length = 0;
    switch (DecodeOne(bytes, 0, codePoint, length)) {
        case Decoded::Character:
            key = Cp437Of(codePoint);
            return Utf8KeyStep::Complete;
        case Decoded::Truncated:
            return Utf8KeyStep::NeedMore;
        case Decoded::Invalid:
            break;
    }
    key = static_cast<std::uint8_t>(NoCp437Character);
    return Utf8KeyStep::Bad;
}

}  // namespace korax::util
