// A loopback TCP port held for one test, so that a line the test sets up on
// a port number (listen:127.0.0.1:N, connect:127.0.0.1:N) cannot meet some
// other program's socket there. The port is the system's pick, bound on
// 127.0.0.1 with SO_REUSEADDR and never listening: while it is held the
// system gives it to no one else (neither to a bind on port 0 nor as the
// local end of a connection), a connection to it is refused, and a listener
// that sets SO_REUSEADDR too, as the door's listening line does, may still
// bind it and listen there.
#pragma once

#include "platform/system/unique_fd.h"

namespace korax::testing {

class ReservedPort {
public:
    ReservedPort();
    int Number() const { return number_; }

private:
    platform::UniqueFd socket_;
    int number_ = 0;
};

}  // namespace korax::testing
