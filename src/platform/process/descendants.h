// The processes below this one, found through /proc, and their ending.
//
// A program started for the caller may leave processes behind in sessions
// and groups of their own (setsid, a double fork): nothing but the process
// tree still leads to them. A child subreaper inherits every orphan below
// it, so walking its tree finds them all; ending them is SIGTERM (with
// SIGCONT, for one that was stopped) to every one of them, the grace for
// all together, then SIGKILL to whatever is left, walked again until
// nothing living remains. Each is held by a pidfd from the moment it is
// found, so that a number freed and taken again by another process is
// never signalled.
#pragma once

#include <chrono>

namespace korax::platform {

// A program asked to end gets this long before it is killed.
constexpr std::chrono::milliseconds EndGrace{2000};

// Makes this process the child subreaper of everything it starts; false
// where the kernel refuses.
bool BecomeChildSubreaper();
// True once BecomeChildSubreaper succeeded in this process.
bool IsChildSubreaper();

// Ends every process below this one, as above, and returns once all of
// them have ended. Zombies are left to be reaped by their parents (this
// process reaps its own).
void EndDescendants(std::chrono::milliseconds grace = EndGrace);

// For the door between commands: a subreaper ends and reaps whatever has
// come to it (a program's leftovers whose own reaper was killed). Does
// nothing in a process that is no subreaper, whose children are not known
// to be leftovers.
void EndLeftoverChildren();

}  // namespace korax::platform
