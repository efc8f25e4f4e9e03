#include "platform/system/setting_refusals.h"

#include <stdlib.h>

namespace korax::platform {

void SettingRefusals::Refuse(std::string_view name, std::string_view value,
                             std::string_view accepts) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string shown;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            shown += Hex[byte >> 4];
            shown += Hex[byte & 0x0F];
        } else {
            shown += c;
        }
    }
    lines_.push_back("korax: " + std::string(name) + "=\"" + shown + "\" is refused: it accepts " +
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
