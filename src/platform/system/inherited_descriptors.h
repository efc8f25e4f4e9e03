// The descriptors the door was started with. A board hands the caller's
// socket on a descriptor it names (fd:N, a drop file's handle); whether that
// descriptor was open must be judged before the door opens anything of its
// own, which could take the same number.
#pragma once

namespace korax::platform {

// Notes which descriptors are open now. main() calls it first of all.
void NoteInheritedDescriptors();

// True when the descriptor was open when NoteInheritedDescriptors ran (or,
// where it never ran, is open now).
bool DescriptorInherited(int descriptor);

// True when the descriptor is open on a socket.
bool DescriptorIsSocket(int descriptor);

}  // namespace korax::platform
