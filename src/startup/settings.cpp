/*
 * Defines the program's one copy of each shared record, starting from member defaults.
 */
#include "startup/settings.h"

namespace korax::startup {

ShellSettingsRecord Settings;
ExitRegistrationsRecord ExitRegistrations;

}  // namespace korax::startup
