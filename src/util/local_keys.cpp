/*
 * Passes a key peek on to the platform's keyboard and splits the screen's attribute byte into two
 * colour numbers.
 */
#include "util/local_keys.h"

#include "platform/system/services.h"

namespace korax::util {

std::string PeekLocalKey() { return platform::Keyboard().PeekKey(); }

void GetTextColours(std::uint8_t& foreground, std::uint8_t& background) {
    const std::uint8_t attribute = platform::Screen().TextAttribute();
    // Bit 7 adds 16: attribute 0x9E gives foreground 14 + 16 = 30 and background 1.
    foreground = static_cast<std::uint8_t>((attribute & 0x0F) + ((attribute & 0x80) ? 16 : 0));
    background = static_cast<std::uint8_t>((attribute >> 4) & 0x07);
}

}  // namespace korax::util
