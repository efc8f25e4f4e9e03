// Where the door tells whoever watches the node about the call: the caller,
// the node and the minutes left, as the status line shows them.
#pragma once

#include "platform/watch/watch_messages.h"

namespace korax::platform {

class SessionPublisher {
  public:
    virtual ~SessionPublisher() = default;
    virtual void SetSession(const SessionFacts& session) = 0;
};

}  // namespace korax::platform
