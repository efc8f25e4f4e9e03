// The key sequences of today's terminals that the door's written key tables
// do not have: the application-mode cursor keys (ESC O A), the VT220
// numbered keys (ESC [ 3 ~), and xterm's forms with a modifier
// (ESC [ 1 ; 5 D, ESC [ 15 ; 2 ~). ReadKey looks here only after its own
// tables, so every sequence those define keeps its meaning.
//
// A key with a modifier gets the second code the PC keyboard gives for it
// (Ctrl-Left 115, Shift-F1 84, Alt-F12 140); where the PC keyboard gives the
// plain key's code (Shift with a cursor key), so does this.
#pragma once

#include <cstdint>
#include <string_view>

namespace korax::door {

// The second code of a complete sequence (ESC included); false when the
// sequence is none of these forms.
bool FindTodaysKey(std::string_view received, std::uint8_t& code);

}  // namespace korax::door
