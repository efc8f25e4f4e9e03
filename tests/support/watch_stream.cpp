/*
 * Cuts received bytes into messages by decoding from the front and stepping over the bytes each
 * one used.
 */
#include "support/watch_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

namespace korax::testing {

std::vector<platform::WatchMessage> DoorMessages(std::string_view received) {
    std::vector<platform::WatchMessage> messages;
    std::span<const std::uint8_t> rest(reinterpret_cast<const std::uint8_t*>(received.data()),
                                       received.size());
    // The loop ends only on Incomplete or Refused, so the decoder must answer one of them for an
    // empty rest, as after the last whole message.
    for (;;) {
        platform::WatchMessage message;
        std::size_t used = 0;
        switch (platform::DecodeFromDoor(rest, message, used)) {
            case platform::WatchDecode::Complete:
                messages.push_back(message);
                rest = rest.subspan(used);
                break;
            case platform::WatchDecode::Incomplete:
                return messages;
            case platform::WatchDecode::Refused:
                ADD_FAILURE() << "the door sent what is no message";
                return {};
        }
    }
}

}  // namespace korax::testing
