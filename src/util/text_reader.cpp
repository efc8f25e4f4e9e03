#include "util/text_reader.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/system/services.h"
#include "util/crlf_exchange.h"
#include "util/line_copy.h"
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

void TextReader::TakeRun(std::string_view lineEnd, std::size_t room, std::size_t most,
                         std::size_t& count) {
    // A run of lines that lie whole in the buffer and end in CR LF, as a DOS
    // text's lines do, each CR LF turned into a two-byte `lineEnd` where it
    // stands.
    const std::size_t runStart = position_;
    if (lineEnd == "\n\r") {
        position_ = ExchangeCrLfLines(buffer_.data(), position_, ctrlZAt_, room, count, most);
    }
    while (count < most && position_ - runStart < room) {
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
}

char* TextReader::CopyRoom(std::size_t size, std::string_view lineEnd) {
    // A line is begun while fewer than `size` bytes are written; it holds at
    // most MaxText characters, and the copy stores whole blocks of up to
    // 32 bytes past its end.
    const std::size_t room = size + MaxText + lineEnd.size() + 64;
    if (copied_.size() < room) {
        copied_.resize(room);
    }
    return copied_.data();
}

std::size_t TextReader::CopyWholeLines(char* out, std::size_t& written, std::string_view lineEnd,
                                       std::size_t size, std::size_t most) {
    const std::uint8_t* const bytes = buffer_.data();
    const VectorWidth width = HasWideVectors() ? VectorWidth::Wide : VectorWidth::Narrow;
    std::size_t count = 0;
    while (count < most && written < size) {
        // The line is copied while its end is looked for: one pass over its
        // bytes.
        const std::size_t stop = CopyLine(width, bytes, position_, ctrlZAt_, out + written);
        // A CR's line end is whole once the byte after it is in the buffer.
        if (stop == ctrlZAt_ || stop + 1 >= filled_ || stop - position_ > MaxText) {
            break;
        }
        written += stop - position_;
        if (lineEnd.size() == 2) {  // the door's LF CR: two stores, not a call
            out[written] = lineEnd[0];
            out[written + 1] = lineEnd[1];
        } else {
            std::memcpy(out + written, lineEnd.data(), lineEnd.size());
        }
        written += lineEnd.size();
        position_ = stop + (bytes[stop] == '\r' && bytes[stop + 1] == '\n' ? 2 : 1);
        ++count;
    }
    return count;
}

std::size_t TextReader::CopyWholeLines(std::string& text, std::string_view lineEnd,
                                       std::size_t size, std::size_t most) {
    // Through the reader's own room, a part of the batch at a time.
    constexpr std::size_t Part = 64 * 1024;
    std::size_t count = 0;
    while (count < most && text.size() < size) {
        const std::size_t part = std::min(size - text.size(), Part);
        char* const out = CopyRoom(part, lineEnd);
        std::size_t written = 0;
        const std::size_t taken = CopyWholeLines(out, written, lineEnd, part, most - count);
        text.append(out, written);
        count += taken;
        if (written < part) {
            break;  // the next line takes the general way, or `most` is reached
        }
    }
    return count;
}

std::size_t TextReader::AppendLines(std::string& text, std::string_view lineEnd, std::size_t size,
                                    std::size_t most) {
    std::size_t count = 0;
    while (count < most && text.size() < size && !AtEnd()) {
        const std::size_t runStart = position_;
        TakeRun(lineEnd, size - text.size(), most, count);
        text.append(reinterpret_cast<const char*>(buffer_.data() + runStart), position_ - runStart);
        if (count == most || text.size() >= size || AtEnd()) {
            break;
        }
        // Lines ending in LF or CR alone (a host's text) cannot be turned
        // where they stand, their ends grow by a byte: they are copied.
        count += CopyWholeLines(text, lineEnd, size, most - count);
        if (count == most || text.size() >= size || AtEnd()) {
            break;
        }
        // Any other line the general way: one that goes on in the next
        // buffer, is cut or ends the text.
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

std::string_view TextReader::TakeLines(std::string& spill, std::string_view lineEnd,
                                       std::size_t size, std::size_t most, std::size_t& count) {
    count = 0;
    spill.clear();
    if (most == 0 || size == 0 || AtEnd()) {
        return {};
    }
    const std::size_t runStart = position_;
    TakeRun(lineEnd, size, most, count);
    const std::string_view run(reinterpret_cast<const char*>(buffer_.data() + runStart),
                               position_ - runStart);
    if (count == most || run.size() >= size) {
        return run;  // the lines as they lie in the buffer, copied nowhere
    }
    if (run.empty()) {
        // Lines ending in LF or CR alone (a host's text) are copied with
        // their new ends into the reader's own room, and go from there when
        // they make the whole batch.
        char* const out = CopyRoom(size, lineEnd);
        std::size_t written = 0;
        count += CopyWholeLines(out, written, lineEnd, size, most);
        if (count == most || written >= size) {
            return std::string_view(out, written);
        }
        spill.assign(out, written);
    } else {
        spill.append(run);
    }
    count += AppendLines(spill, lineEnd, size, most - count);
    return spill;
}

}  // namespace korax::util
