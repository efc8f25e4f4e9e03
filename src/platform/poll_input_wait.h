// Waits in poll(2) on the local keyboard's descriptor and the line's.
#pragma once

#include <vector>

#include "platform/input_wait.h"

namespace korax::platform {

class PollInputWait final : public InputWait {
public:
    // Descriptors to watch for input; -1 entries are ignored.
    void Watch(int descriptor);
    void WaitForInput(std::int64_t timeoutMilliseconds) override;

private:
    std::vector<int> descriptors_;
};

}  // namespace korax::platform
