#include "util/text_reader.h"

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

int TextReader::Next() {
    if (AtEnd()) {
        return -1;
    }
    const std::uint8_t byte = buffer_[position_++];
    if (byte == CtrlZ && ctrlZEnds_) {
        ended_ = true;
        position_ = filled_;
        return -1;
    }
    return byte;
}

std::string TextReader::ReadLine() {
    std::string line;
    for (int byte = Next(); byte != -1; byte = Next()) {
        if (byte == '\n') {
            break;
        }
        if (byte == '\r') {
            if (!AtEnd() && buffer_[position_] == '\n') {
                ++position_;
            }
            break;
        }
        if (line.size() < MaxText) {
            line.push_back(static_cast<char>(byte));
        }
    }
    return line;
}

}  // namespace korax::util
