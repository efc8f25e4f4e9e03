// The door's standard error: where a sysop who started the door in a shell,
// or a board that logs its doors, reads the start-up messages after the
// local screen is gone.
//
// Texts come in code page 437 with CR LF, LF or CR line ends, as the local
// screen takes them, and leave as plain UTF-8 lines ended by LF. Nothing is
// written when standard error is the caller's line: the caller must not read
// the sysop's messages.
#pragma once

#include <string_view>

namespace korax::platform {

// Writes the text's lines to standard error. While the sysop's terminal view
// is drawn on the terminal that standard error writes to, the lines are held
// and written once the view has given the terminal back.
void WriteStandardError(std::string_view text);

// A start-up message: the local screen gets the text as given (framing empty
// lines and all, in the current colours); standard error gets each of its
// lines that holds text, after "korax: ", the last one followed by what it
// is about in parentheses when `about` is given (the path looked for, the
// setting or switch, the line, and why), which the local screen, the
// caller's screen as it was, never shows.
void ShowStartUpMessage(std::string_view localText, std::string_view about = {});

// For the terminal view: from Hold until Release, the lines for standard
// error wait when it is a terminal; Release writes what waited.
void HoldStandardError();
void ReleaseStandardError();

}  // namespace korax::platform
