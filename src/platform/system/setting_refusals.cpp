/*
 * Keeps the settings in the process environment, with a map beside it that remembers which of them
 * the configuration file gave. The map decides whether a later file line may replace a value, and
 * lets a refusal name the place it came from. File settings must be stored before a reader calls
 * SettingValue, or it misses them. Refusals gather as lines until the caller asks for them.
 */
#include "platform/system/setting_refusals.h"

#include <stdlib.h>

#include <map>

namespace korax::platform {

namespace {

// The control characters of a value as \xNN, so that a refusal stays one line.
std::string Shown(std::string_view value) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string shown;
    for (const char c : value) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control
        // characters; as unsigned they pass unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            // High half first, then low: byte 0x1B becomes \x1B.
            shown += Hex[byte >> 4];
            shown += Hex[byte & 0x0F];
        } else {
            shown += c;
        }
    }
    return shown;
}

// The settings the configuration file gave, by name: where each stands.
std::map<std::string, std::string, std::less<>>& FileOrigins() {
    static std::map<std::string, std::string, std::less<>> origins;
    return origins;
}

}  // namespace

void SettingRefusals::Refuse(std::string_view name, std::string_view value,
                             std::string_view accepts) {
    std::string line = "korax: " + std::string(name) + "=\"" + Shown(value) +
                       "\" is refused: it accepts " + std::string(accepts);
    if (const std::string origin = SettingOrigin(std::string(name)); !origin.empty()) {
        line += " (" + Shown(origin) + ")";
    }
    lines_.push_back(line);
}

void SettingRefusals::RefuseSwitch(std::string_view argument, std::string_view accepts) {
    lines_.push_back("korax: " + Shown(argument) + " is refused: it accepts " +
                     std::string(accepts));
}

std::optional<std::string> SettingValue(const std::string& name) {
    const char* value = getenv(name.c_str());
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace korax::platform

namespace korax::platform {

void SetFileSetting(const std::string& name, const std::string& value, std::string origin) {
    // The environment's value wins; of the file's own lines the last does,
    // as with its keywords.
    const bool fromTheEnvironment = SettingValue(name) && !FileOrigins().contains(name);
    // An empty value does not undo an earlier line: "yes" followed by an empty one leaves "yes".
    if (fromTheEnvironment || value.empty()) {
        return;
    }
    // The origin is recorded only once the environment holds the value, so the map never claims a
    // setting that could not be stored.
    if (setenv(name.c_str(), value.c_str(), 1) == 0) {
        FileOrigins()[name] = std::move(origin);
    }
}

std::string SettingOrigin(const std::string& name) {
    const auto found = FileOrigins().find(name);
    return found == FileOrigins().end() ? std::string() : found->second;
}

std::string SettingWord(std::string value) {
    for (char& c : value) {
        // Only ASCII letters change, whatever the locale, so the bytes of UTF-8 characters stay
        // whole.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return value;
}

}  // namespace korax::platform
