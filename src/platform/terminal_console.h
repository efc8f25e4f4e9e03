// The local console's view and keyboard on the sysop's terminal, or none
// when the door runs headless (KORAX_CONSOLE=none, or no terminal).
#pragma once

#include <memory>

#include "platform/local_console.h"

namespace korax::platform {

struct LocalConsoleParts {
    std::unique_ptr<ScreenView> View;
    std::unique_ptr<LocalKeyboard> Keyboard;
};

LocalConsoleParts MakeLocalConsole();

}  // namespace korax::platform
