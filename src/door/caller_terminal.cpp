// The caller's character set and DEL key.
//
// The probe for a terminal's character set: at column 1 it writes "éé" in
// UTF-8 (two characters of two bytes each) and asks where the cursor is. A
// terminal that decodes UTF-8 has drawn two characters, one that shows each
// byte as a character (code page 437, or any other single-byte set) four.
// The bytes are chosen so that even a terminal that takes 128 to 159 as
// control characters draws every one of them. The line is erased at once,
// before the answer comes; the first screen is cleared after it anyway.
#include "door/caller_terminal.h"

#include <string>

#include "door/cursor_question.h"
#include "platform/system/setting_refusals.h"

namespace korax::door {

namespace {

// The column after the probe's two characters on a UTF-8 terminal.
constexpr int Utf8ProbeColumn = 3;

}  // namespace

const std::string_view CharsetProbe = "\r\xC3\xA9\xC3\xA9\x1b[6n\r\x1b[K";

std::string_view CharsetWord(Charset charset) {
    return charset == Charset::Utf8 ? "utf8" : "cp437";
}

CallerTerminalSettings CallerTerminalSettingsFromEnvironment(platform::SettingRefusals& refusals) {
    CallerTerminalSettings settings;
    if (const std::optional<std::string> value = platform::SettingValue("KORAX_CHARSET")) {
        const std::string word = platform::SettingWord(*value);
        if (word == "cp437") {
            settings.Charset = CharsetSetting::Cp437;
        } else if (word == "utf8") {
            settings.Charset = CharsetSetting::Utf8;
        } else if (word != "auto") {
            refusals.Refuse("KORAX_CHARSET", *value, "auto, cp437 or utf8");
        }
    }
    if (const std::optional<std::string> value = platform::SettingValue("KORAX_DEL_KEY")) {
        const std::string word = platform::SettingWord(*value);
        if (word == "backspace") {
            settings.DelKey = DelKeySetting::Backspace;
        } else if (word == "delete") {
            settings.DelKey = DelKeySetting::Delete;
        } else {
            refusals.Refuse("KORAX_DEL_KEY", *value, "backspace or delete");
        }
    }
    return settings;
}

Charset CharsetFromProbeAnswer(std::string_view answer) {
    // ESC [ row ; column R
    const std::size_t semicolon = answer.find(';');
    if (semicolon == std::string_view::npos || !answer.ends_with('R')) {
        return Charset::Cp437;
    }
    int column = 0;
    for (const char digit : answer.substr(semicolon + 1, answer.size() - semicolon - 2)) {
        if (digit < '0' || digit > '9' || column > 999) {
            return Charset::Cp437;
        }
        column = column * 10 + (digit - '0');
    }
    return column == Utf8ProbeColumn ? Charset::Utf8 : Charset::Cp437;
}

void DoorLink::ChooseCharset() {
    switch (CharsetChoice) {
        case CharsetSetting::Cp437:
            CallerCharset = Charset::Cp437;
            return;
        case CharsetSetting::Utf8:
            CallerCharset = Charset::Utf8;
            return;
        case CharsetSetting::Auto:
            break;
    }
    CallerCharset = Charset::Cp437;
    if (AnsiEnabled && IsRemote()) {
        if (const std::optional<std::string> answer = AskCursorPosition(*this, CharsetProbe)) {
            CallerCharset = CharsetFromProbeAnswer(*answer);
        }
    }
}

bool DoorLink::DelIsBackspace() const {
    switch (DelKeyChoice) {
        case DelKeySetting::Backspace:
            return true;
        case DelKeySetting::Delete:
            return false;
        case DelKeySetting::ByCharset:
            break;
    }
    return CallerCharset == Charset::Utf8;
}

}  // namespace korax::door
