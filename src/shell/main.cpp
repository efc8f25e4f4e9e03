// The door's entry point: brings the platform up, runs start-up and the
// shell, and owns the one way the program ends.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "door/caller_terminal.h"
#include "door/door_link.h"
#include "door/session_log.h"
#include "platform/console/screen_dump.h"
#include "platform/console/terminal_console.h"
#include "platform/dos/posix_dos.h"
#include "platform/line/fossil_backends.h"
#include "platform/line/line_settings.h"
#include "platform/log/log_file.h"
#include "platform/process/descendants.h"
#include "platform/process/posix_child_programs.h"
#include "platform/process/sandbox.h"
#include "platform/system/end_of_run.h"
#include "platform/system/end_signals.h"
#include "platform/system/inherited_descriptors.h"
#include "platform/system/poll_input_wait.h"
#include "platform/system/services.h"
#include "platform/system/standard_error.h"
#include "platform/watch/watched_console.h"
#include "shell/confinement.h"
#include "shell/shell.h"
#include "startup/settings.h"
#include "startup/start_sources.h"
#include "startup/startup.h"

using namespace korax;

namespace {

// The reserve against the file system of each drive callers may change
// (drive C is the host root when no drive is set).
std::vector<std::string> ReserveLargerThanDisk(const platform::DosSettings& settings) {
    std::vector<std::string> roots;
    std::vector<std::string> names;
    for (int drive = 0; drive < 26; ++drive) {
        if (!settings.DriveRoots[drive].empty() &&
            settings.Access[drive] == platform::DriveAccess::Write) {
            roots.push_back(settings.DriveRoots[drive]);
            names.push_back(std::string("drive ") + static_cast<char>('A' + drive) + ":");
        }
    }
    if (roots.empty()) {
        roots.push_back("/");
        names.push_back("drive C:");
    }
    return platform::ReserveLargerThanDisk(settings.Reserve, roots, names);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a descriptor that an fd:N setting or a drop
    // file's handle might be taken for.
    platform::NoteInheritedDescriptors();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    // The configuration file's settings, the /L: line and a DOOR32.SYS's
    // line, before the platform reads its settings.
    startup::ReadStartSources(arguments);
    platform::SettingRefusals refusals;
    const int startFailureExit = platform::StartFailureExitCode(refusals);
    const auto fossil = platform::MakeFossilDriver(refusals);
    const platform::ConsoleSetting consoleSetting =
        platform::ConsoleSettingFromEnvironment(refusals);
    const platform::DosSettings dosSettings = platform::DosSettingsFromEnvironment(refusals);
    const bool setClockAllowed = platform::ClockSettingFromEnvironment(refusals);
    startup::Settings.LineSpeed = platform::LineSpeedSetting(refusals);
    const door::CallerTerminalSettings callerTerminal =
        door::CallerTerminalSettingsFromEnvironment(refusals);
    const platform::SandboxSettings sandboxSettings =
        platform::SandboxSettingsFromEnvironment(refusals);
    // A setting that cannot be used stops the door before it takes the
    // terminal or the line: no value is guessed for it.
    if (refusals.Any()) {
        for (const std::string& line : refusals.Lines()) {
            platform::WriteStandardError(line);
        }
        return startFailureExit;
    }
    for (const std::string& line : platform::DriveMappingWarnings(dosSettings)) {
        platform::WriteStandardError(line);
    }
    // A reserve that leaves nothing to write is the sysop's to see, not a
    // reason to keep the node down.
    for (const std::string& line : ReserveLargerThanDisk(dosSettings)) {
        platform::WriteStandardError(line);
    }
    platform::CellScreen screen;
    // The watchers' socket outlives the console that publishes to it.
    const std::unique_ptr<platform::WatchServer> watch = platform::OpenWatchSocket();
    platform::LocalConsoleParts console = platform::MakeLocalConsole(
        consoleSetting, platform::IsLineDescriptor(0) || platform::IsLineDescriptor(1));
    if (watch != nullptr) {
        console = platform::WatchedConsole(std::move(console), *watch);
    }
    // The drives the drop file was looked for on are these settings' own.
    std::unique_ptr<platform::DosServices> dos = startup::TakeStartDrives();
    if (dos == nullptr) {
        dos = platform::MakePosixDos(dosSettings);
    }
    platform::SystemClock clock(setClockAllowed);
    platform::HostMultiplex multiplex;
    // Opened as the session log is, and with it, before the door confines itself.
    const platform::UniqueFd childLog = platform::OpenChildLogFile();
    platform::PosixChildPrograms children(
        platform::ChildConsole{.SysopTerminal = console.SysopTerminal, .ChildLog = childLog.Get()},
        fossil.get(), dosSettings.Reserve);
    platform::PollInputWait waiter;
    waiter.Watch(console.Keyboard->WaitHandle());
    waiter.WatchLines(*fossil);
    if (watch != nullptr) {
        waiter.WatchWithKeyboard(*watch);
    }
    platform::InstallSignalHandlers();
    // Whatever a program started for the caller leaves behind comes to the
    // door when its own reaper is gone, and is ended with it.
    platform::BecomeChildSubreaper();
    const std::unique_ptr<platform::LogFile> log = platform::OpenSessionLogFile();

    platform::Services& services = platform::Installed();
    services.Screen = &screen;
    services.View = console.View.get();
    services.Keyboard = console.Keyboard.get();
    services.Dos = dos.get();
    services.SystemClock = &clock;
    services.Fossil = fossil.get();
    services.MultiplexInterrupt = &multiplex;
    services.Waiter = &waiter;
    services.Log = log.get();
    services.Children = &children;
    services.Watch = watch.get();

    door::Link().CharsetChoice = callerTerminal.Charset;
    door::Link().DelKeyChoice = callerTerminal.DelKey;

    try {
        // PATH in DOS form is made when first asked for.
        startup::Settings.SavedPathPending = true;
        const startup::StartUpPaths paths = startup::StartUp(argc, argv);
        if (!setClockAllowed) {
            platform::DropClockCapability();
        }
        shell::ConfineAfterStartUp(paths, dosSettings, sandboxSettings, children);
        shell::RunShell();
    } catch (const platform::ProgramEnded&) {
    } catch (const std::exception& error) {
        // Whatever went wrong, the files an interrupted command registered
        // are still cleaned up below.
        platform::WriteStandardError(std::string("korax: ") + error.what());
        door::Log().NoteEndReason(door::EndReason::Failure);
        door::Log().End(door::Link());
    }
    platform::RunEndOfRunChain();
    platform::EndLeftoverChildren();
    console.View->Present(screen);
    platform::WriteScreenDumpIfAsked(screen);
    return platform::StartFailed() ? startFailureExit : 0;
}
