#include "util/crlf_exchange.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "util/text.h"

namespace korax::util {

namespace {

#if defined(__SSE2__)
// The sum of a vector's sixteen bytes.
std::size_t SumOfBytes(__m128i bytes) {
    const __m128i sums = _mm_sad_epu8(bytes, _mm_setzero_si128());
    return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
           static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}

std::uint64_t MaskOf(__m128i matches, int place) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(matches)))
           << (16 * place);
}

// Sixteen bytes at a time, four times for the 64.
std::size_t ExchangeNarrow(std::uint8_t* bytes, std::size_t from, std::size_t limit,
                           std::size_t room, std::size_t& count, std::size_t most) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i exchange = _mm_set1_epi8('\r' ^ '\n');  // CR to LF and LF to CR
    const auto load = [bytes](std::size_t at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    };
    // 64 bytes hold at most 32 line ends of two bytes each.
    std::size_t steps = (most - count) / 32;
    // The line feeds taken, by their place among sixteen: a match is -1, so
    // taking it away counts it. Added up before a place can pass 255.
    __m128i feeds = _mm_setzero_si128();
    int sinceAddedUp = 0;
    std::size_t at = from;
    std::size_t lineStart = from;
    std::uint64_t crBefore = 0;  // a CR in the last byte of the 64 before
    for (;
         steps > 0 && at + 64 <= limit && at + 64 - from <= room && at + 64 - lineStart <= MaxText;
         --steps) {
        const __m128i cr0 = _mm_cmpeq_epi8(load(at), cr);
        const __m128i lf0 = _mm_cmpeq_epi8(load(at), lf);
        const __m128i cr1 = _mm_cmpeq_epi8(load(at + 16), cr);
        const __m128i lf1 = _mm_cmpeq_epi8(load(at + 16), lf);
        const __m128i cr2 = _mm_cmpeq_epi8(load(at + 32), cr);
        const __m128i lf2 = _mm_cmpeq_epi8(load(at + 32), lf);
        const __m128i cr3 = _mm_cmpeq_epi8(load(at + 48), cr);
        const __m128i lf3 = _mm_cmpeq_epi8(load(at + 48), lf);
        const std::uint64_t crMask =
            MaskOf(cr0, 0) | MaskOf(cr1, 1) | MaskOf(cr2, 2) | MaskOf(cr3, 3);
        const std::uint64_t lfMask =
            MaskOf(lf0, 0) | MaskOf(lf1, 1) | MaskOf(lf2, 2) | MaskOf(lf3, 3);
        if (lfMask != (crMask << 1 | crBefore)) {
            break;  // a CR or an LF alone
        }
        if ((crMask | lfMask) != 0) {
            const auto swap = [&](std::size_t place, __m128i crs, __m128i lfs) {
                const __m128i turned =
                    _mm_xor_si128(load(place), _mm_and_si128(_mm_or_si128(crs, lfs), exchange));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + place), turned);
            };
            swap(at, cr0, lf0);
            swap(at + 16, cr1, lf1);
            swap(at + 32, cr2, lf2);
            swap(at + 48, cr3, lf3);
        }
        if (lfMask != 0) {
            lineStart = at + 64 - static_cast<std::size_t>(std::countl_zero(lfMask));
        }
        feeds = _mm_sub_epi8(_mm_sub_epi8(feeds, lf0), _mm_add_epi8(lf1, _mm_add_epi8(lf2, lf3)));
        if (++sinceAddedUp == 63) {
            count += SumOfBytes(feeds);
            feeds = _mm_setzero_si128();
            sinceAddedUp = 0;
        }
        crBefore = crMask >> 63;
        at += 64;
    }
    count += SumOfBytes(feeds);
    if (crBefore != 0) {
        bytes[at - 1] = '\r';  // its LF was not taken: the line goes the other way
    }
    return lineStart;
}
#endif

#if defined(__x86_64__)
// The same steps with two 32-byte vectors for the 64 bytes. (Written out:
// a lambda here would not have the function's vector instructions.)
__attribute__((target("avx2,popcnt"))) std::size_t ExchangeWide(std::uint8_t* bytes,
                                                                std::size_t from, std::size_t limit,
                                                                std::size_t room,
                                                                std::size_t& count,
                                                                std::size_t most) {
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i exchange = _mm256_set1_epi8('\r' ^ '\n');
    std::size_t steps = (most - count) / 32;
    std::size_t at = from;
    std::size_t lineStart = from;
    std::uint64_t crBefore = 0;
    for (;
         steps > 0 && at + 64 <= limit && at + 64 - from <= room && at + 64 - lineStart <= MaxText;
         --steps) {
        auto* const low = reinterpret_cast<__m256i*>(bytes + at);
        auto* const high = reinterpret_cast<__m256i*>(bytes + at + 32);
        const __m256i lowText = _mm256_loadu_si256(low);
        const __m256i highText = _mm256_loadu_si256(high);
        const __m256i lowCrs = _mm256_cmpeq_epi8(lowText, cr);
        const __m256i lowLfs = _mm256_cmpeq_epi8(lowText, lf);
        const __m256i highCrs = _mm256_cmpeq_epi8(highText, cr);
        const __m256i highLfs = _mm256_cmpeq_epi8(highText, lf);
        const std::uint64_t crMask =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(lowCrs)) |
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(highCrs)))
                << 32;
        const std::uint64_t lfMask =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(lowLfs)) |
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(highLfs)))
                << 32;
        if (lfMask != (crMask << 1 | crBefore)) {
            break;  // a CR or an LF alone
        }
        if ((crMask | lfMask) != 0) {
            _mm256_storeu_si256(
                low, _mm256_xor_si256(lowText,
                                      _mm256_and_si256(_mm256_or_si256(lowCrs, lowLfs), exchange)));
            _mm256_storeu_si256(
                high, _mm256_xor_si256(
                          highText, _mm256_and_si256(_mm256_or_si256(highCrs, highLfs), exchange)));
        }
        if (lfMask != 0) {
            lineStart = at + 64 - static_cast<std::size_t>(std::countl_zero(lfMask));
        }
        count += static_cast<std::size_t>(std::popcount(lfMask));
        crBefore = crMask >> 63;
        at += 64;
    }
    if (crBefore != 0) {
        bytes[at - 1] = '\r';  // its LF was not taken: the line goes the other way
    }
    return lineStart;
}
#endif

}  // namespace

bool HasWideVectors() {
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return wide;
#else
    return false;
#endif
}

// (Only a 64-bit x86 has the wide way to choose.)
std::size_t ExchangeCrLfLines([[maybe_unused]] VectorWidth width, std::uint8_t* bytes,
                              std::size_t from, std::size_t limit, std::size_t room,
                              std::size_t& count, std::size_t most) {
#if defined(__x86_64__)
    if (width == VectorWidth::Wide) {
        return ExchangeWide(bytes, from, limit, room, count, most);
    }
#endif
#if defined(__SSE2__)
    return ExchangeNarrow(bytes, from, limit, room, count, most);
#else
    (void)bytes, (void)limit, (void)room, (void)count, (void)most;
    return from;  // the lines go one at a time
#endif
}

std::size_t ExchangeCrLfLines(std::uint8_t* bytes, std::size_t from, std::size_t limit,
                              std::size_t room, std::size_t& count, std::size_t most) {
    return ExchangeCrLfLines(HasWideVectors() ? VectorWidth::Wide : VectorWidth::Narrow, bytes,
                             from, limit, room, count, most);
}

}  // namespace korax::util
