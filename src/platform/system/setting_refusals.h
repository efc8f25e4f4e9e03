// The settings the door reads from its environment at start. A value of a
// fixed form (a line backend, a console, a drive mapping, a label, a yes or
// no) that cannot be used is refused rather than guessed at: one line each,
// naming the setting and what it accepts, and the door does not start.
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
    void Refuse(std::string_view name, std::string_view value, std::string_view accepts);
    bool Any() const { return !lines_.empty(); }
    const std::vector<std::string>& Lines() const { return lines_; }

  private:
    std::vector<std::string> lines_;
};

// The value of a setting; nothing when it is unset or empty (an empty value
// is how a board's template leaves a setting out).
std::optional<std::string> SettingValue(const std::string& name);

}  // namespace korax::platform
