// What the door knows of the caller's terminal beyond DOOR.SYS: the
// character set it decodes and what its DEL key means, from the sysop's
// settings KORAX_CHARSET (auto, cp437 or utf8) and KORAX_DEL_KEY (backspace
// or delete), read once at start.
#pragma once

#include "door/door_link.h"

namespace korax::platform {
class SettingRefusals;
}

namespace korax::door {

struct CallerTerminalSettings {
    CharsetSetting Charset = CharsetSetting::Auto;
    DelKeySetting DelKey = DelKeySetting::ByCharset;
};

// The two settings from the environment; a value that is none of the forms
// they take is refused.
CallerTerminalSettings CallerTerminalSettingsFromEnvironment(platform::SettingRefusals& refusals);

// The character set a terminal decodes, from its answer to the cursor
// question asked after the probe text: UTF-8 when the cursor moved one
// column for each of the probe's characters, CP437 for any other answer.
Charset CharsetFromProbeAnswer(std::string_view answer);

// What the probe sends: from column 1, two characters of two bytes each in
// UTF-8, the cursor question, and the erasure of what it drew.
extern const std::string_view CharsetProbe;

// The word the session log and the settings use for a character set.
std::string_view CharsetWord(Charset charset);

}  // namespace korax::door
