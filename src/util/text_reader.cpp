#include "util/text_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/system/services.h"
#include "util/text.h"

namespace korax::util {

namespace {

constexpr std::uint8_t CtrlZ = 26;

// Where the first CR or LF is in [from, to); `to` when there is none. One
// pass over the bytes, sixteen at a time where the processor compares so.
std::size_t FindLineEnd(const std::uint8_t* bytes, std::size_t from, std::size_t to) {
    std::size_t at = from;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; at + 16 <= to; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const int ends =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
        if (ends != 0) {
            return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(ends)));
        }
    }
#endif
    for (; at < to; ++at) {
        if (bytes[at] == '\r' || bytes[at] == '\n') {
            return at;
        }
    }
    return to;
}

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

// Turns, 64 bytes at a time from `from`, whole lines that end in CR LF into
// lines that end in LF CR, exchanging the two where they stand, while every
// line end in the 64 is a CR LF, every line ending in them is at most
// MaxText long, they lie before `limit`, `room` bytes are not passed and
// `count`, which counts the lines so taken, stays within `most`. Where the
// lines so taken end.
std::size_t SwapCrLfLines(std::uint8_t* bytes, std::size_t from, std::size_t limit,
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

}  // namespace

TextReader::~TextReader() {
    Close();
}

platform::DosResult TextReader::Open(std::string_view path, EndMark endMark) {
    Close();
    ctrlZEnds_ = endMark == EndMark::CtrlZ;
    return Opened(platform::Dos().OpenFile(path, platform::OpenMode::Read, handle_));
}

platform::DosResult TextReader::OpenTemp(std::string_view hostPath) {
    Close();
    ctrlZEnds_ = false;
    return Opened(platform::Dos().OpenTempFile(hostPath, handle_));
}

platform::DosResult TextReader::Opened(platform::DosResult result) {
    open_ = result == 0;
    position_ = filled_ = 0;
    ended_ = !open_;
    error_ = 0;
    return result;
}

void TextReader::Close() {
    if (open_) {
        platform::Dos().CloseFile(handle_);
        open_ = false;
    }
}

bool TextReader::Fill() {
    if (ended_) {
        return false;
    }
    std::size_t count = 0;
    const platform::DosResult result = platform::Dos().ReadFile(handle_, buffer_, count);
    if (result != 0) {
        error_ = result;
    }
    if (result != 0 || count == 0) {
        ended_ = true;
        return false;
    }
    position_ = 0;
    filled_ = count;
    const void* const ctrlZ = ctrlZEnds_ ? std::memchr(buffer_.data(), CtrlZ, filled_) : nullptr;
    ctrlZAt_ =
        ctrlZ == nullptr
            ? filled_
            : static_cast<std::size_t>(static_cast<const std::uint8_t*>(ctrlZ) - buffer_.data());
    return true;
}

bool TextReader::AtEnd() {
    if (position_ >= filled_ && !Fill()) {
        return true;
    }
    // A Ctrl-Z that ends the text ends it at once: the line before it was
    // the last, and no empty line follows it.
    if (position_ == ctrlZAt_) {
        ended_ = true;
        position_ = filled_;
        return true;
    }
    return false;
}

std::string TextReader::ReadLine() {
    std::string line;
    ReadLine(line);
    return line;
}

void TextReader::ReadLine(std::string& line) {
    line.clear();
    AppendLine(line);
}

void TextReader::AppendLine(std::string& text) {
    // Whole runs of ordinary bytes at a time: a long file is read at the
    // speed of its buffer, not a call per byte. The line ends at the first
    // CR, LF or Ctrl-Z; where the Ctrl-Z is, is known for the whole buffer.
    const std::size_t start = text.size();
    while (!AtEnd()) {
        const std::size_t stop = FindLineEnd(buffer_.data(), position_, ctrlZAt_);
        const std::size_t room = MaxText - (text.size() - start);
        text.append(reinterpret_cast<const char*>(buffer_.data() + position_),
                    std::min(room, stop - position_));
        position_ = stop;
        if (stop == filled_) {
            continue;  // the line goes on in the next buffer
        }
        const std::uint8_t mark = buffer_[position_++];
        if (mark == CtrlZ) {
            ended_ = true;
            position_ = filled_;
        } else if (mark == '\r' && !AtEnd() && buffer_[position_] == '\n') {
            ++position_;
        }
        break;
    }
}

std::size_t TextReader::AppendLines(std::string& text, std::string_view lineEnd, std::size_t size,
                                    std::size_t most) {
    std::size_t count = 0;
    while (count < most && text.size() < size && !AtEnd()) {
        // A run of lines that lie whole in the buffer and end in CR LF, as a
        // DOS text's lines do, is taken in one piece, each CR LF turned into
        // a two-byte `lineEnd` where it stands.
        const std::size_t runStart = position_;
        const std::size_t runRoom = size - text.size();
#if defined(__SSE2__)
        if (lineEnd == "\n\r") {
            position_ = SwapCrLfLines(buffer_.data(), position_, ctrlZAt_, runRoom, count, most);
        }
#endif
        while (count < most && position_ - runStart < runRoom) {
            const std::size_t stop = FindLineEnd(buffer_.data(), position_, ctrlZAt_);
            if (lineEnd.size() != 2 || stop + 1 >= filled_ || stop - position_ > MaxText ||
                buffer_[stop] != '\r' || buffer_[stop + 1] != '\n') {
                break;
            }
            buffer_[stop] = static_cast<std::uint8_t>(lineEnd[0]);
            buffer_[stop + 1] = static_cast<std::uint8_t>(lineEnd[1]);
            position_ = stop + 2;
            ++count;
        }
        text.append(reinterpret_cast<const char*>(buffer_.data() + runStart), position_ - runStart);
        if (count == most || text.size() >= size || AtEnd()) {
            break;
        }
        // Any other line the general way: one that goes on in the next
        // buffer, is cut, ends in CR or LF alone or ends the text.
        const std::size_t start = text.size();
        AppendLine(text);
        if (error_ != 0) {
            text.resize(start);  // a line the read broke off is not taken
            break;
        }
        text.append(lineEnd);
        ++count;
    }
    return count;
}

}  // namespace korax::util
