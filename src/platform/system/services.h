// The platform services installed for this run. main() installs the
// production implementations once at start-up; tests install fakes.
#pragma once

#include "platform/console/local_console.h"
#include "platform/dos/dos_services.h"
#include "platform/line/fossil_driver.h"
#include "platform/log/log_file.h"
#include "platform/process/child_programs.h"
#include "platform/system/clock.h"
#include "platform/system/input_wait.h"
#include "platform/system/multiplex.h"
#include "platform/watch/session_publisher.h"

namespace korax::platform {

struct Services {
    CellScreen* Screen = nullptr;
    ScreenView* View = nullptr;
    LocalKeyboard* Keyboard = nullptr;
    DosServices* Dos = nullptr;
    Clock* SystemClock = nullptr;
    FossilDriver* Fossil = nullptr;
    Multiplex* MultiplexInterrupt = nullptr;
    InputWait* Waiter = nullptr;
    LogFile* Log = nullptr;  // the session log; null when none is kept
    ChildPrograms* Children = nullptr;
    SessionPublisher* Watch = nullptr;  // the watch socket; null when none is open
    VideoSettings Video;
};

Services& Installed();

inline CellScreen& Screen() { return *Installed().Screen; }
inline ScreenView& View() { return *Installed().View; }
inline LocalKeyboard& Keyboard() { return *Installed().Keyboard; }
inline DosServices& Dos() { return *Installed().Dos; }
inline Clock& SystemTime() { return *Installed().SystemClock; }
inline FossilDriver& Fossil() { return *Installed().Fossil; }
inline Multiplex& MultiplexInterrupt() { return *Installed().MultiplexInterrupt; }
inline InputWait& Waiter() { return *Installed().Waiter; }
inline ChildPrograms& Children() { return *Installed().Children; }

}  // namespace korax::platform
