#include "util/text_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/system/services.h"
#include "util/text.h"

namespace korax::util {

namespace {

constexpr std::uint8_t CtrlZ = 26;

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
    return true;
}

bool TextReader::AtEnd() {
    return position_ >= filled_ && !Fill();
}

std::string TextReader::ReadLine() {
    std::string line;
    ReadLine(line);
    return line;
}

void TextReader::ReadLine(std::string& line) {
    // Whole runs of ordinary bytes at a time: a long file is read at the
    // speed of its buffer, not a call per byte. The line ends at the first
    // of the end marks, each found by a search short of the one found before.
    line.clear();
    while (!AtEnd()) {
        const std::uint8_t* const begin = buffer_.data() + position_;
        const std::uint8_t* const end = buffer_.data() + filled_;
        const std::uint8_t* stop = end;
        for (const std::uint8_t mark : {std::uint8_t{'\n'}, std::uint8_t{'\r'}, CtrlZ}) {
            if (mark == CtrlZ && !ctrlZEnds_) {
                continue;
            }
            const void* const found =
                std::memchr(begin, mark, static_cast<std::size_t>(stop - begin));
            if (found != nullptr) {
                stop = static_cast<const std::uint8_t*>(found);
            }
        }
        const std::size_t room = MaxText - line.size();
        line.append(reinterpret_cast<const char*>(begin),
                    std::min(room, static_cast<std::size_t>(stop - begin)));
        position_ += static_cast<std::size_t>(stop - begin);
        if (stop == end) {
            continue;  // the line goes on in the next buffer
        }
        ++position_;
        if (*stop == CtrlZ) {
            ended_ = true;
            position_ = filled_;
        } else if (*stop == '\r' && !AtEnd() && buffer_[position_] == '\n') {
            ++position_;
        }
        break;
    }
}

}  // namespace korax::util
