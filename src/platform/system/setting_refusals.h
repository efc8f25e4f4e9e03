// The settings the door reads at start: from the environment, or from the
// configuration file's KORAX_NAME = value lines where the environment does
// not set them (a switch, /L:, wins over both). A value of a fixed form (a
// line backend, a console, a drive mapping, a label, a yes or no) that
// cannot be used is refused rather than guessed at: one line each, naming
// the setting (and the file's line it came from) and what it accepts, and
// the door does not start.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korax::platform {

class SettingRefusals {
  public:
    // "korax: NAME="VALUE" is refused: it accepts ACCEPTS"; control
    // characters of the value are shown as \xNN, so the line stays one line.
    // A value from the configuration file adds " (line N of FILE)".
    void Refuse(std::string_view name, std::string_view value, std::string_view accepts);
    // "korax: ARGUMENT is refused: it accepts ACCEPTS", for a switch.
    void RefuseSwitch(std::string_view argument, std::string_view accepts);
    bool Any() const { return !lines_.empty(); }
    const std::vector<std::string>& Lines() const { return lines_; }

  private:
    std::vector<std::string> lines_;
};

// The value of a setting; nothing when it is unset or empty (an empty value
// is how a board's template leaves a setting out).
std::optional<std::string> SettingValue(const std::string& name);

// A value lowered, as the settings of a few fixed words (yes or no, write,
// read or none, ...) compare it: they take their words in any case.
std::string SettingWord(std::string value);

// A setting of the configuration file, `origin` saying where it stands
// ("line 3 of /srv/bbs/korax.cfg"). It goes into the environment where that
// leaves the setting unset or empty, so that every reader of the setting,
// and the programs the door runs, see it as if the board had set it; a
// later line of the file replaces an earlier one.
void SetFileSetting(const std::string& name, const std::string& value, std::string origin);
// Where a setting's value came from when the configuration file gave it;
// empty when it came from the environment or is unset.
std::string SettingOrigin(const std::string& name);

}  // namespace korax::platform
