// StartUp and its parts: the banner and usage text, the defaults, the first
// @ configuration file, the switches (which win over the file), the DoorLink
// from DOOR.SYS, the board's data files, the Windows check and the exit
// handler. Messages are framed as a sysop has always seen them: most errors
// between empty lines, and every one of them ends the program.
#include "startup/startup.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "commands/info/info_commands.h"
#include "door/door_link.h"
#include "platform/line/line_settings.h"
#include "platform/system/end_of_run.h"
#include "platform/system/privileges.h"
#include "platform/system/services.h"
#include "platform/system/standard_error.h"
#include "startup/exit_handler.h"
#include "startup/host_files.h"
#include "startup/settings.h"
#include "startup/start_sources.h"
#include "util/config_line.h"
#include "util/text.h"
#include "util/text_reader.h"
#include "util/windows.h"

namespace korax::startup {

namespace {

constexpr std::string_view LineEnd = "\r\n";

// For the sysop's log only: the caller's screen has no place for it.
constexpr std::string_view RootWarning =
    "korax: running as root: the drives still confine callers, but the host's permissions "
    "inside them do not hold; run nodes as an unprivileged user";

constexpr std::array<std::string_view, 17> UsageText = {
    "KORAX [/E+|-] [/W+|-] [/C+|-] [/D:path] [/T:path] [/O:n] [@cfg]",
    "",
    "/E      Causes KORAX to enable (+) or disable (-) the EXTernal command.",
    "/W      Causes KORAX to enable (+) the FOSSIL Watchdog when executing EXTernal",
    "        commands.  This may be useful if the EXTernal command asks for user",
    "        input.  The Watchgood causes the FOSSIL driver to reboot the system",
    "        when it detects a loss of carrier.  A - disables the Watchdog.",
    "/C      Careful mode (+) -- KORAX will ask you to confirm all system-critical",
    "        commands (DEL, COPY, MOVE, etc.)  A - disables careful mode.",
    "/D:path The path to the DOOR.SYS to use.  If excluded, defaults to the current",
    "        directory.",
    "/T:path The path to CONFIG.QX.  If excluded, KORAX will look for CONFIG.QX in",
    "        the current directory and in the PATH.",
    "/O:n    Wait n minutes in case the output buffer is full.  If the buffer does",
    "        not free up within this time, KORAX terminates.  The range is 1 - 255.",
    "@cfg    Full path and name of the configuration file to use.  Command",
    "        line parameters override options in the configuration file.",
};

void WriteLocal(std::string_view text) {
    platform::Screen().WriteText(text);
}

// Where the value being applied stands, for the sysop's log: "line 3 of
// /srv/bbs/korax.cfg" or "switch /O:abc"; set while it is applied.
std::string applying;

// An error between empty lines, then the end; standard error adds what it
// is about.
[[noreturn]] void StopFramed(const std::string& message, const std::string& about) {
    platform::ShowStartUpMessage(
        std::string(LineEnd) + message + std::string(LineEnd) + std::string(LineEnd), about);
    platform::EndFailedStart();
}

[[noreturn]] void InvalidParameter(const std::string& argument, const std::string& why) {
    platform::ShowStartUpMessage(
        "Invalid parameter:  " + argument + std::string(LineEnd) + std::string(LineEnd),
        "switch " + argument + ": " + why);
    platform::EndFailedStart();
}

// The host path of a DOS path, for the sysop; the DOS path where it has none.
std::string HostPathOf(const std::string& dosPath) {
    return platform::Dos().HostPath(dosPath).value_or(dosPath);
}

// In local mode the keys come from the local keyboard alone. With no one
// at it the door would wait until the caller's minutes ran out, and never
// notice the board hanging up whatever it had connected.
bool NoOneCanType() {
    return !door::Link().IsRemote() && !platform::Keyboard().Attended();
}

// ON or YES, OFF or NO, as upper-cased by the reader; anything else ends the
// program.
bool ParseOnOff(const std::string& keyword, const std::string& value) {
    if (value == "ON" || value == "YES") {
        return true;
    }
    if (value == "OFF" || value == "NO") {
        return false;
    }
    StopFramed("Invalid configuration file command:  " + keyword + " = " + value,
               applying + ": " + keyword + " takes ON, YES, OFF or NO");
}

std::uint8_t OverflowWaitOrStop(const std::string& text) {
    const std::optional<std::uint8_t> wait = OverflowWaitFrom(text);
    if (!wait) {
        StopFramed("Invalid overflow wait value:  " + text,
                   applying + ": the overflow wait is a number of minutes, 1 to 255");
    }
    return *wait;
}

// The configuration file's keywords.
using KeywordRoutine = void (*)(const std::string& keyword, const std::string& value,
                                StartUpPaths& paths);

struct KeywordEntry {
    std::string_view Keyword;
    KeywordRoutine Apply;
};

constexpr std::array<KeywordEntry, 6> KeywordTable = {{
    {"EXTERNALCOMMANDS",
     [](const std::string& k, const std::string& v, StartUpPaths&) {
         Settings.ExternalCommandsDisabled = !ParseOnOff(k, v);
     }},
    {"WATCHDOG", [](const std::string& k, const std::string& v,
                    StartUpPaths&) { Settings.WatchdogEnabled = ParseOnOff(k, v); }},
    {"CAREFUL", [](const std::string& k, const std::string& v,
                   StartUpPaths&) { Settings.CarefulMode = ParseOnOff(k, v); }},
    {"DOORSYS", [](const std::string&, const std::string& v,
                   StartUpPaths& paths) { paths.DoorSysPath = JoinPath(v, "DOOR.SYS"); }},
    {"CONFIGQX", [](const std::string&, const std::string& v,
                    StartUpPaths& paths) { paths.ConfigPath = JoinPath(v, "CONFIG.QX"); }},
    {"OVERFLOWWAIT", [](const std::string&, const std::string& v,
                        StartUpPaths&) { Settings.OverflowWait = OverflowWaitOrStop(v); }},
}};

// The command line's switches; the argument is given whole, as typed.
using SwitchRoutine = void (*)(const std::string& argument, StartUpPaths& paths);

struct SwitchEntry {
    char Letter;
    SwitchRoutine Apply;
};

// The text after "/X:" of a path switch; anything but ':' third is refused.
std::string SwitchPath(const std::string& argument) {
    if (argument[2] != ':') {
        InvalidParameter(argument, "a colon must follow /" + argument.substr(1, 1));
    }
    return argument.substr(3);
}

constexpr std::array<SwitchEntry, 7> SwitchTable = {{
    {'E',
     [](const std::string& a, StartUpPaths&) { Settings.ExternalCommandsDisabled = a[2] == '-'; }},
    {'W', [](const std::string& a, StartUpPaths&) { Settings.WatchdogEnabled = a[2] == '+'; }},
    {'C', [](const std::string& a, StartUpPaths&) { Settings.CarefulMode = a[2] == '+'; }},
    {'O', [](const std::string& a,
             StartUpPaths&) { Settings.OverflowWait = OverflowWaitOrStop(a.substr(3)); }},
    {'D', [](const std::string& a,
             StartUpPaths& paths) { paths.DoorSysPath = JoinPath(SwitchPath(a), "DOOR.SYS"); }},
    {'T', [](const std::string& a,
             StartUpPaths& paths) { paths.ConfigPath = JoinPath(SwitchPath(a), "CONFIG.QX"); }},
    // The line was taken before the platform opened anything (start_sources.h).
    {'L', [](const std::string& a, StartUpPaths&) { SwitchPath(a); }},
}};

void ShowUsage() {
    std::string text;
    for (const std::string_view line : UsageText) {
        text += std::string(line) + std::string(LineEnd);
    }
    WriteLocal(text + std::string(LineEnd));
    // Plain, as any program's usage: a sysop who typed korax /? in a shell
    // reads it there.
    platform::WriteStandardError(text);
}

void ApplyConfigurationFile(const std::string& name, StartUpPaths& paths) {
    const ConfigurationText file = ConfigurationRead && ConfigurationRead->Name == name
                                       ? *ConfigurationRead
                                       : ReadConfigurationText(name);
    if (file.Path.empty()) {
        StopFramed("Configuration file " + name + " not found!",
                   "the @ argument; looked for " + HostPathOf(name));
    }
    paths.ConfigurationFile = file.Path;
    const auto inLine = [&file](const ConfigurationText::Line& line) {
        return "line " + std::to_string(line.Number) + " of " + file.HostPath;
    };
    for (const ConfigurationText::Line& line : file.Lines) {
        applying = inLine(line);
        const std::size_t equals = line.Text.find('=');
        if (equals == std::string::npos) {
            StopFramed("Invalid configuration file command:  " + line.Text,
                       applying + ": no \"=\" in it");
        }
        const std::string keyword =
            util::UpperCase(util::Trim(std::string_view(line.Text).substr(0, equals)));
        // A setting, taken with the environment's before the door opened anything.
        if (IsSettingKeyword(keyword)) {
            continue;
        }
        const std::string value =
            util::UpperCase(util::Trim(std::string_view(line.Text).substr(equals + 1)));
        const auto entry =
            std::find_if(KeywordTable.begin(), KeywordTable.end(),
                         [&keyword](const KeywordEntry& e) { return e.Keyword == keyword; });
        if (entry == KeywordTable.end()) {
            StopFramed("Invalid configuration file command:  " + keyword + " = " + value,
                       applying + ": no such keyword");
        }
        entry->Apply(keyword, value, paths);
    }
    // A file that cannot be read to its end must not pass for a shorter one.
    if (file.Error != 0) {
        StopFramed("Error reading " + file.Path,
                   file.HostPath + ": DOS error " + std::to_string(file.Error));
    }
}

// The caller's PATH once start-up is over: the directories on drives the
// caller cannot name (access none) are left out, as a drive that does not
// exist would be.
// Start-up is over: a PATH made from now on is the caller's.
bool callersPath = false;

std::string CallerSearchPath(std::string_view searchPath) {
    std::string kept;
    while (!searchPath.empty()) {
        const std::size_t end = searchPath.find(';');
        const std::string_view directory = searchPath.substr(0, end);
        searchPath =
            end == std::string_view::npos ? std::string_view() : searchPath.substr(end + 1);
        const bool onADrive = directory.size() >= 2 && directory[1] == ':';
        if (directory.empty() || (onADrive && !platform::Dos().DriveExists(directory[0]))) {
            continue;
        }
        kept += (kept.empty() ? "" : ";") + std::string(directory);
    }
    return kept;
}

// A caller on a line whose drive is the host's root reaches everything the
// door's user may: the sysop hears of it once.
void WarnOfTheHostRoot() {
    if (!door::Link().IsRemote()) {
        return;
    }
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (platform::Dos().DriveExists(letter) &&
            platform::Dos().HostPath(std::string(1, letter) + ":\\") == "/") {
            platform::WriteStandardError(std::string("korax: drive ") + letter +
                                         ": is the host's root directory: the caller can reach "
                                         "every file this user can; map the caller's drives "
                                         "with KORAX_DRIVE_X");
            return;
        }
    }
}

void ApplySwitch(const std::string& argument, StartUpPaths& paths) {
    const char letter = util::UpperCase(argument.substr(1, 1)).front();
    applying = "switch " + argument;
    for (const SwitchEntry& entry : SwitchTable) {
        if (entry.Letter == letter) {
            entry.Apply(argument, paths);
            return;
        }
    }
    InvalidParameter(argument, "no such switch");
}

bool AsksForUsage(const std::string& argument) {
    return util::Contains(argument, "?") || argument == "--help" || argument == "-h";
}

// Why the line of the port the drop file named could not be opened.
std::string LineFailure() {
    const int com = door::Link().RequestedPort();
    const std::string reason = platform::Fossil().FailureReason(com - 1);
    return "COM" + std::to_string(com) + ", " + platform::LineSettingSource(com) +
           (reason.empty() ? std::string() : ": " + reason);
}

// The DoorLink from DOOR.SYS, or from the DOOR32.SYS start found where
// DOOR.SYS is looked for.
bool OpenDoorLink(const std::string& doorSysPath) {
    door::DoorLink& link = door::Link();
    if (!DropFile.Door32) {
        link.LookedIn = DropFile.LookedIn;
        return link.Init(doorSysPath);
    }
    if (!DropFile.Door32File) {
        platform::ShowStartUpMessage(
            "DOOR32.SYS could not be read!\r\n\r\n",
            DropFile.Door32HostPath +
                (DropFile.BadLine > 0 ? " line " + std::to_string(DropFile.BadLine) : "") + ": " +
                DropFile.Reason);
        return false;
    }
    return link.Init(*DropFile.Door32File);
}

// The host paths of the files start-up read: DOOR.SYS (or DOOR32.SYS),
// CONFIG.QX, the board's PROTOCOL.DAT and ARCHIVE.DAT, the configuration
// file.
void NoteHostFiles(StartUpPaths& paths) {
    const std::string& dataDir = HostConfig.DataDir;
    for (const std::string& dosPath :
         {paths.DoorSysPath, paths.ConfigPath, paths.ConfigurationFile,
          dataDir.empty() ? std::string() : JoinPath(dataDir, "PROTOCOL.DAT"),
          dataDir.empty() ? std::string() : JoinPath(dataDir, "ARCHIVE.DAT")}) {
        if (dosPath.empty()) {
            continue;
        }
        if (const std::optional<std::string> host = platform::Dos().BoardHostPath(dosPath)) {
            paths.HostFiles.push_back(*host);
        }
    }
    if (DropFile.Door32 && !DropFile.Door32HostPath.empty()) {
        paths.HostFiles.push_back(DropFile.Door32HostPath);
    }
}

}  // namespace

const std::string& SearchPath() {
    if (Settings.SavedPathPending) {
        Settings.SavedPathPending = false;
        // The DOS services give PATH in DOS form, through the drive mapping.
        Settings.SavedPath = platform::Dos().Environment("PATH").value_or("");
        if (callersPath) {
            Settings.SavedPath = CallerSearchPath(Settings.SavedPath);
        }
    }
    return Settings.SavedPath;
}

std::string JoinPath(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (!util::EndsWithSeparator(path)) {
        path += '\\';
    }
    return path + std::string(name);
}

std::string SearchFile(std::string_view name, std::string_view directoryList) {
    if (ExistsAsFile(name)) {
        return std::string(name);
    }
    while (!directoryList.empty()) {
        const std::size_t end = directoryList.find(';');
        const std::string_view directory = directoryList.substr(0, end);
        directoryList =
            end == std::string_view::npos ? std::string_view() : directoryList.substr(end + 1);
        // An empty entry names no directory: it would otherwise send the
        // search to the root.
        if (directory.empty()) {
            continue;
        }
        std::string candidate(directory);
        if (!util::EndsWithSeparator(candidate) && candidate.back() != ':') {
            candidate += '\\';
        }
        candidate += name;
        if (ExistsAsFile(candidate)) {
            return candidate;
        }
    }
    return {};
}

std::optional<std::uint8_t> OverflowWaitFrom(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const bool hex = i < text.size() && text[i] == '$';
    if (hex) {
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    // Decimal must fit a signed 32-bit number; hex may use all 32 bits.
    const std::uint64_t limit = hex ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        }
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        if (value > limit) {
            return std::nullopt;
        }
    }
    const std::uint32_t bits =
        negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    const auto wait = static_cast<std::uint8_t>(bits & 0xFF);
    return wait == 0 ? std::uint8_t{1} : wait;
}

StartUpPaths ReadSettings(std::span<const std::string> arguments) {
    for (const std::string& argument : arguments) {
        if (AsksForUsage(argument)) {
            ShowUsage();
            platform::EndProgram();
        }
    }

    Settings.ExternalCommandsDisabled = false;
    Settings.WatchdogEnabled = false;
    Settings.CarefulMode = false;
    Settings.OverflowWait = 5;
    StartUpPaths paths;
    paths.DoorSysPath = SearchFile("DOOR.SYS", "");
    paths.ConfigPath = ExistsAsFile("CONFIG.QX") ? std::string("CONFIG.QX")
                                                 : SearchFile("CONFIG.QX", SearchPath());

    for (const std::string& argument : arguments) {
        if (!argument.empty() && argument.front() == '@') {
            ApplyConfigurationFile(argument.substr(1), paths);
            break;
        }
    }

    for (const std::string& argument : arguments) {
        if (argument.size() >= 3 && argument.front() == '/') {
            ApplySwitch(argument, paths);
        }
    }
    return paths;
}

StartUpPaths StartUp(int argc, char** argv) {
    platform::CellScreen& screen = platform::Screen();
    if (platform::RunsAsSuperuser()) {
        platform::WriteStandardError(std::string(RootWarning));
    }
    WriteLocal(std::string(info::BannerLine) + std::string(LineEnd) +
               std::string(info::CopyrightLine) + std::string(LineEnd));

    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    StartUpPaths paths = ReadSettings(arguments);

    if (!OpenDoorLink(paths.DoorSysPath)) {
        // Asked to end while the line waited for its caller (the sysop's
        // Alt-X or Ctrl-C, a signal): the door ends as asked, no error.
        if (platform::Waiter().EndRequested()) {
            door::Link().Leave();
        }
        screen.SetTextAttribute(0x0C);
        constexpr std::string_view FossilMessage = "\r\nError initializing FOSSIL driver!\r\n\r\n";
        if (door::Link().DropFileRead()) {
            platform::ShowStartUpMessage(FossilMessage, LineFailure());
        } else {
            // After the drop file's own message it only repeats that the
            // door stops: the sysop's log gets the one line that says why.
            screen.WriteText(FossilMessage);
        }
        screen.SetTextAttribute(static_cast<std::uint8_t>((screen.TextAttribute() & 0xF0) | 0x07));
        platform::EndFailedStart();
    }

    const bool hostFilesRead = LoadHostFiles(paths.ConfigPath);
    if (NoOneCanType()) {
        StopFramed("Local mode needs the sysop's terminal; this console is headless!",
                   "the drop file names no port, and KORAX_CONSOLE=none or no terminal");
    }
    // Named now, while a relative name still means the directory it was
    // read in.
    NoteHostFiles(paths);
    platform::Dos().LeaveStartDirectory();
    // The caller's PATH holds only the caller's drives; one still to be
    // made is made so when it is asked for.
    callersPath = true;
    if (!Settings.SavedPathPending) {
        Settings.SavedPath = CallerSearchPath(Settings.SavedPath);
    }
    WarnOfTheHostRoot();
    if (!hostFilesRead) {
        return paths;
    }
    util::DetectWindows();
    InstallExitHandler();
    return paths;
}

}  // namespace korax::startup
