#include "platform/system/standard_error.h"

#include <errno.h>
#include <unistd.h>

#include <string>

#include "platform/console/cp437.h"
#include "platform/line/line_settings.h"
#include "platform/system/end_signals.h"
#include "platform/system/services.h"

namespace korax::platform {

namespace {

bool holding = false;
std::string held;

// Looked at once: the line settings do not change while the door runs.
bool StandardErrorIsTheLine() {
    static const bool isTheLine = IsLineDescriptor(STDERR_FILENO);
    return isTheLine;
}

// The text's lines as UTF-8, each ended by LF; a last line without its end
// gets one. What the door says is code page 437, but the paths, arguments
// and settings its lines name are the host's, in UTF-8: a character of
// UTF-8 stays as it is, every other byte from 128 up is taken as CP437.
std::string PlainLines(std::string_view text) {
    std::string plain;
    char32_t codePoint = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte == '\r') {
            plain += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else if (byte == '\n' || byte == '\t' || (byte >= 0x20 && byte < 0x7F)) {
            plain += static_cast<char>(byte);
        } else if (std::size_t next = i; byte >= 0x80 && DecodeUtf8(text, next, codePoint)) {
            plain.append(text.substr(i, next - i));
            i = next - 1;
        } else if (byte >= 0x80) {
            plain += Cp437ToUtf8(byte);
        }
        // Other control characters would act on a terminal: left out.
    }
    if (!plain.empty() && plain.back() != '\n') {
        plain += '\n';
    }
    return plain;
}

void WriteAll(std::string_view bytes) {
    // A reader that has gone must not end the door.
    KeepBrokenPipesHarmless();
    while (!bytes.empty()) {
        const ssize_t written = write(STDERR_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

void WriteStandardError(std::string_view text) {
    if (StandardErrorIsTheLine()) {
        return;
    }
    const std::string plain = PlainLines(text);
    if (holding) {
        held += plain;
    } else {
        WriteAll(plain);
    }
}

void ShowStartUpMessage(std::string_view localText, std::string_view about) {
    Screen().WriteText(localText);
    std::string lines;
    while (!localText.empty()) {
        const std::size_t end = localText.find_first_of("\r\n");
        const std::string_view line = localText.substr(0, end);
        if (!line.empty()) {
            lines += "korax: " + std::string(line) + "\n";
        }
        localText = end == std::string_view::npos ? std::string_view() : localText.substr(end + 1);
    }
    if (!about.empty() && !lines.empty()) {
        lines.pop_back();
        lines += " (" + std::string(about) + ")\n";
    }
    WriteStandardError(lines);
}

void HoldStandardError() {
    holding = isatty(STDERR_FILENO) == 1;
}

void ReleaseStandardError() {
    holding = false;
    std::string waiting;
    waiting.swap(held);
    WriteAll(waiting);
}

}  // namespace korax::platform
