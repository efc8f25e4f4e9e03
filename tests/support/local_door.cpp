/*
 * Brings the shared door link and related global state to fixed starting values for a test.
 */
#include "support/local_door.h"

#include "commands/files/paths.h"
#include "door/session_log.h"
#include "shell/line_editor.h"
#include "util/windows.h"

namespace korax::testing {

// Platform is declared before Link, so the fake services are installed before the link is touched.
LocalDoor::LocalDoor() : Link(door::Link()) {
    Link.serial::FossilPort::Init(0, 0, 0, 3, 19200);
    Link.CallerName = "Test Caller";
    Link.NodeNumber = 1;
    Link.ConnectSpeed = 38400;
    Link.MinutesLeft = 60;
    Link.ReferenceTime = util::CurrentDateTime();
    Link.AnsiEnabled = true;
    Link.PendingScanCode = 0;
    Link.SavedCursor = {};
    Platform.Screen.SetTextAttribute(0x07);
    Link.DrawStatusLine();
    Platform.Screen.ClearWindow();
    // Comes after the drawing, so marks found later stem from the test's own output.
    Platform.Screen.ClearChangeMarks();
    files::CurrentDrive = 'C';
    files::CurrentDirectory = "\\";
    files::LastDosError = 0;
    shell::PreviousLine.clear();
    util::WindowsInfo = {};
    door::Log().Reset();
}

}  // namespace korax::testing
