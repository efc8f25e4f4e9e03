/*
 * Builds the console from a NoScreenView and a NoKeyboard, without any condition.
 */
#include "platform/terminal_console.h"

namespace korax::platform {

LocalConsoleParts MakeLocalConsole() {
    return LocalConsoleParts{std::make_unique<NoScreenView>(), std::make_unique<NoKeyboard>()};
}

}  // namespace korax::platform
