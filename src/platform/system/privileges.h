// What the door's own rights are on the host.
#pragma once

namespace korax::platform {

// True when the door runs with an effective user id of 0: the drives still
// confine callers, but no permission on the host binds the door inside them.
bool RunsAsSuperuser();

}  // namespace korax::platform
