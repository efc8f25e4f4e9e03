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

// The UTF-8 form of each byte taken as CP437, bytes below 128 standing for
// themselves: the form's bytes in memory order in the low three bytes of a
// word, its length in the high byte. A form is copied as the whole word in
// one move, the length byte overwritten by the next form.
using Utf8Form = std::uint32_t;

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
            const auto length = static_cast<char>(form.size());  // NUL is one byte too
            form.resize(4);
            form[3] = length;
            std::memcpy(&table[byte], form.data(), 4);
        }
        return table;
    }();
    return forms;
}

// A block of sixteen bytes with at most four high bytes (bits of `high`)
// is taken in runs between them, one with more byte by byte.
inline bool AtMostSparse(unsigned high) {
    for (int i = 0; i < 4; ++i) {
        high &= high - 1;
    }
    return high == 0;
}

// Writes one form; where the next one goes.
inline char* PutForm(char* to, Utf8Form form) {
    std::memcpy(to, &form, 4);
    std::uint8_t length = 0;
    std::memcpy(&length, reinterpret_cast<const char*>(&form) + 3, 1);
    return to + length;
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

char* Cp437AsUtf8(std::string_view text, char* to) {
    const std::array<Utf8Form, 256>& forms = Utf8Forms();
    const auto* from = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::uint8_t* const end = from + text.size();
#if defined(__SSE2__)
    // Sixteen bytes at a time. Without a high byte they go as they are; with
    // a few, the ASCII bytes between them go in moves of sixteen (what a
    // move carries beyond them is written over by what follows). The moves
    // read up to 32 bytes ahead, so the last 32 bytes go one by one.
    while (end - from >= 32) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        auto high = static_cast<unsigned>(_mm_movemask_epi8(block));
        if (high == 0) {
            std::memcpy(to, from, 16);
            to += 16;
            from += 16;
        } else if (AtMostSparse(high)) {
            unsigned done = 0;
            for (; high != 0; high &= high - 1) {
                const auto at = static_cast<unsigned>(__builtin_ctz(high));
                std::memcpy(to, from + done, 16);
                to += at - done;
                to = PutForm(to, forms[from[at]]);
                done = at + 1;
            }
            std::memcpy(to, from + done, 16);
            to += 16 - done;
            from += 16;
        } else {
            for (const std::uint8_t* stop = from + 16; from < stop; ++from) {
                to = PutForm(to, forms[*from]);
            }
        }
    }
#endif
    for (; from < end; ++from) {
        to = PutForm(to, forms[*from]);
    }
    return to;
}

void AppendCp437AsUtf8(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    out.resize(start + Cp437AsUtf8Room(text.size()));
    char* const end = Cp437AsUtf8(text, out.data() + start);
    out.resize(static_cast<std::size_t>(end - out.data()));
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
                return beyondAscii && line.size() >= MaxText ? at : 0;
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

// Where the first byte is at or after `from` that begins a character of
// two bytes or more and is followed by a byte that may go on with it:
// every line that is UTF-8 beyond ASCII has one, most CP437 lines none.
// The size when there is none.
std::size_t FindUtf8Start(std::string_view text, std::size_t from) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t at = from;
#if defined(__SSE2__)
    // As signed bytes: a lead byte C2 to F4 is -62 to -12, a continuation
    // byte 80 to BF is -128 to -65.
    const __m128i belowLead = _mm_set1_epi8(-63);
    const __m128i aboveLead = _mm_set1_epi8(-11);
    const __m128i aboveContinuation = _mm_set1_epi8(-64);
    for (; at + 17 <= text.size(); at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + 1));
        const __m128i lead =
            _mm_and_si128(_mm_cmpgt_epi8(block, belowLead), _mm_cmpgt_epi8(aboveLead, block));
        const __m128i goesOn = _mm_cmpgt_epi8(aboveContinuation, next);
        const int found = _mm_movemask_epi8(_mm_and_si128(lead, goesOn));
        if (found != 0) {
            return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(found)));
        }
    }
#endif
    for (; at + 1 < text.size(); ++at) {
        if (bytes[at] >= 0xC2 && bytes[at] <= 0xF4 && bytes[at + 1] >= 0x80 && bytes[at + 1] <= 0xBF) {
            return at;
        }
    }
    return text.size();
}

char* TextLinesAsUtf8(std::string_view lines, std::string_view lineEnd, char* to,
                      bool& utf8Lines) {
    utf8Lines = false;
    std::size_t runStart = 0;  // where the lines to make UTF-8 begin
    // Only the lines where a character of UTF-8 may begin are looked at.
    for (std::size_t at = FindUtf8Start(lines, 0); at < lines.size();) {
        std::size_t start = at;
        while (start > runStart && lines[start - 1] != lineEnd.front()) {
            --start;
        }
        if (start > runStart) {
            start = std::min(lines.size(), start - 1 + lineEnd.size());  // past the line end
        }
        const void* const found = std::memchr(lines.data() + at, lineEnd.front(), lines.size() - at);
        const std::size_t end =
            found == nullptr ? lines.size()
                             : static_cast<std::size_t>(static_cast<const char*>(found) - lines.data());
        const std::string_view line = lines.substr(start, end - start);
        if (const std::size_t utf8 = Utf8LineLength(line); utf8 != 0) {
            to = Cp437AsUtf8(lines.substr(runStart, start - runStart), to);
            std::memcpy(to, line.data(), utf8);
            to += utf8;
            runStart = end;  // its line end goes with the next run
            utf8Lines = true;
        }
        at = FindUtf8Start(lines, end);
    }
    return Cp437AsUtf8(lines.substr(runStart), to);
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
