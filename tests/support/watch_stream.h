// What a watcher has received from the door, as the watch tests read it.
#pragma once

#include <string_view>
#include <vector>

#include "platform/watch/watch_messages.h"

namespace korax::testing {

// The whole messages at the start of the bytes, in order; a part message at
// their end waits for more. Bytes that are no message fail the test, and
// then no message is given.
std::vector<platform::WatchMessage> DoorMessages(std::string_view received);

}  // namespace korax::testing
