// The local console's view and keyboard on the sysop's terminal, or none
// when the door runs headless.
//
// KORAX_CONSOLE=none asks for a headless console; so does a standard input
// or output that is not a terminal, or a terminal that carries the caller's
// line. Otherwise the cell screen is drawn on the terminal (code page 437 as
// Unicode, PC colours) and the terminal's keys are read in the BIOS
// convention.
#pragma once

#include <memory>

#include "platform/console/local_console.h"
#include "platform/system/setting_refusals.h"

namespace korax::platform {

// KORAX_CONSOLE: unset (the terminal when there is one), terminal or none;
// any other value is refused.
enum class ConsoleSetting { Automatic, Terminal, None };
ConsoleSetting ConsoleSettingFromEnvironment(SettingRefusals& refusals);

struct LocalConsoleParts {
    std::unique_ptr<ScreenView> View;
    std::unique_ptr<LocalKeyboard> Keyboard;
    // The view and keyboard are the sysop's terminal on standard input and
    // output (child programs get it for their run).
    bool SysopTerminal = false;
};

// standardIoIsTheLine: the caller's line runs over standard input and
// output (the stdio line), so the terminal is not the sysop's.
LocalConsoleParts MakeLocalConsole(ConsoleSetting setting, bool standardIoIsTheLine);

// The view and keyboard on the terminal of standard input and output,
// whatever KORAX_CONSOLE says (korax-watch's terminal); empty parts when
// they are not a terminal or it cannot be set up.
LocalConsoleParts OpenSysopTerminal();

}  // namespace korax::platform
