// The door's entry point: brings the platform up, runs start-up and the
// shell, and owns the one way the program ends.
#include <memory>

#include "platform/end_of_run.h"
#include "platform/poll_input_wait.h"
#include "platform/posix_dos.h"
#include "platform/services.h"
#include "shell/shell.h"
#include "startup/settings.h"
#include "startup/startup.h"

using namespace korax;

int main(int argc, char** argv) {
    platform::CellScreen screen;
    platform::NoScreenView view;
    platform::NoKeyboard keyboard;
    const std::unique_ptr<platform::DosServices> dos = platform::MakePosixDos();
    platform::SystemClock clock;
    platform::AbsentFossilDriver fossil;
    platform::HostMultiplex multiplex;
    platform::PollInputWait waiter;
    waiter.Watch(keyboard.WaitHandle());

    platform::Services& services = platform::Installed();
    services.Screen = &screen;
    services.View = &view;
    services.Keyboard = &keyboard;
    services.Dos = dos.get();
    services.SystemClock = &clock;
    services.Fossil = &fossil;
    services.MultiplexInterrupt = &multiplex;
    services.Waiter = &waiter;

    try {
        startup::Settings.SavedPath = dos->Environment("PATH").value_or("");
        startup::StartUp(argc, argv);
        shell::RunShell();
    } catch (const platform::ProgramEnded&) {
    }
    platform::RunEndOfRunChain();
    view.Present(screen);
    return 0;
}
