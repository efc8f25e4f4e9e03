/*
 * Copies a line and finds its first CR or LF in the same pass: whole blocks while they lie before
 * `limit`, then single bytes. The shorter CopyLine picks the block size from HasWideVectors() and
 * hands on to the other. Both widths give the same answer, though the bytes left in `line` past it
 * can differ.
 */
#include "util/line_copy.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "util/text.h"

namespace korax::util {

namespace {

// Sixteen bytes at a time where the processor compares so.
std::size_t CopyLineNarrow(const std::uint8_t* bytes, std::size_t from, std::size_t limit,
                           char* line) {
    std::size_t at = from;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    // Blocks start at offsets 0, 16 and so on up to 240, so at most 256 bytes are looked at:
    // MaxText of text and the end that may follow.
    for (; at + 16 <= limit && at - from <= MaxText; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        // Stored before the test, so the end byte and what follows it in the block reach `line`
        // too; only the bytes before the answer count.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + (at - from)), block);
        const int ends =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
        if (ends != 0) {
            // Bit n of the mask stands for byte n of the block, so the lowest set bit is the first
            // end: "ab\r\n" sets bits 2 and 3 and gives 2. The count is undefined for 0, hence the
            // test.
            return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(ends)));
        }
    }
#endif
    // Takes the bytes left over when a whole block would pass `limit`, so nothing from `limit` on
    // is read.
    for (; at < limit && at - from <= MaxText; ++at) {
        line[at - from] = static_cast<char>(bytes[at]);
        if (bytes[at] == '\r' || bytes[at] == '\n') {
            return at;
        }
    }
    // No end was found: this is `limit`, or from + 256 for a line that is too long.
    return at;
}

#if defined(__x86_64__)
// The same 32 bytes at a time. (Written out: a shared template would not
// get this function's vector instructions.)
__attribute__((target("avx2"))) std::size_t CopyLineWide(const std::uint8_t* bytes,
                                                         std::size_t from, std::size_t limit,
                                                         char* line) {
    std::size_t at = from;
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    // Offsets 0 to 224 in steps of 32 cover the same 256 bytes as the narrow way, which keeps the
    // answers equal.
    for (; at + 32 <= limit && at - from <= MaxText; at += 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + (at - from)), block);
        const int ends = _mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(block, cr), _mm256_cmpeq_epi8(block, lf)));
        if (ends != 0) {
            return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(ends)));
        }
    }
    for (; at < limit && at - from <= MaxText; ++at) {
        line[at - from] = static_cast<char>(bytes[at]);
        if (bytes[at] == '\r' || bytes[at] == '\n') {
            return at;
        }
    }
    return at;
}
#endif

}  // namespace

// (Only a 64-bit x86 has the wide way to choose.)
std::size_t CopyLine(VectorWidth width, const std::uint8_t* bytes, std::size_t from,
                     std::size_t limit, char* line) {
#if defined(__x86_64__)
    if (width == VectorWidth::Wide) {
        return CopyLineWide(bytes, from, limit, line);
    }
#else
    (void)width;
#endif
    return CopyLineNarrow(bytes, from, limit, line);
}

std::size_t CopyLine(const std::uint8_t* bytes, std::size_t from, std::size_t limit, char* line) {
    return CopyLine(HasWideVectors() ? VectorWidth::Wide : VectorWidth::Narrow, bytes, from, limit,
                    line);
}

}  // namespace korax::util
