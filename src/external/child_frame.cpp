/*
 * Builds what a child program is given and runs it inside a frame that puts the caller's line and
 * the local screen back afterwards. Templates are filled and typed text quoted first; the finished
 * line or word list becomes a ChildRequest, and RunChild flushes, saves, runs, logs and restores
 * around it. The ChildVariant chooses the steps that differ between commands. A failed start or a
 * full disk is reported through files::LastDosError, apart from the returned exit status.
 */
#include "external/child_frame.h"

#include <algorithm>

#include "commands/files/paths.h"
#include "door/door_link.h"
#include "door/session_log.h"
#include "platform/dos/dos_names.h"
#include "platform/system/services.h"
#include "startup/settings.h"

namespace korax::external {

namespace {

constexpr std::uint8_t LightGreyOnBlack = 0x07;
// Every entry that is a file, whatever its attributes.
constexpr std::uint16_t AnyFile =
    platform::FileAttribute::ReadOnly | platform::FileAttribute::Hidden |
    platform::FileAttribute::System | platform::FileAttribute::Archive;

bool UsesWatchdog(ChildVariant variant) {
    return variant == ChildVariant::Ext && startup::Settings.WatchdogEnabled;
}

// The host directory of every drive the caller may change: a drive only
// read (a full image of a disc, say) is no place a child writes.
std::vector<std::string> WritableDriveRoots() {
    // The list is built anew at each call, so it follows the drives as they are when the child
    // starts. A drive that may be changed but has no host path is left out.
    std::vector<std::string> roots;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string root(std::string(1, letter) + ":\\");
        if (platform::Dos().CheckChange(root) != 0) {
            continue;
        }
        if (const std::optional<std::string> host = HostPathOf(root)) {
            roots.push_back(*host);
        }
    }
    return roots;
}

bool CleansScreen(ChildVariant variant) {
    return variant != ChildVariant::Archive;
}

bool ReactivatesPort(ChildVariant variant) {
    return variant != ChildVariant::Archive;
}

// A DOS directory as a path that names it: "C:\OUT\" is "C:\OUT"; a root
// keeps its backslash.
std::string DirectoryPath(std::string_view dosDirectory) {
    std::string directory = files::WithBackslashes(dosDirectory);
    // "C:\" is three characters long, so only something longer loses its last backslash.
    if (directory.size() > 3 && directory.back() == '\\') {
        directory.pop_back();
    }
    return directory;
}

}  // namespace

// A quote cannot be escaped inside single quotes, so the word is closed, an escaped quote added
// and the word opened again: it's becomes 'it'\''s'. Empty text gives '', which still counts as a
// word to the shell.
std::string ShellQuote(std::string_view text) {
    std::string quoted = "'";
    for (const char character : text) {
        if (character == '\'') {
            quoted += "'\\''";
        } else {
            quoted += character;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string ShellQuoteWords(std::span<const std::string> words) {
    std::string quoted;
    for (const std::string& word : words) {
        quoted += (quoted.empty() ? "" : " ") + ShellQuote(word);
    }
    return quoted;
}

std::vector<std::string> BlankSeparatedWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text.size()) {
        // Without a further blank, find gives npos and the minimum takes the rest of the text.
        // Only the space character splits; a tab stays inside its word.
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start) {
            words.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return words;
}

std::string SubstituteToken(std::string_view templateText, std::string_view token,
                            std::string_view value) {
    const TokenValue one{token, value};
    return SubstituteTokens(templateText, std::span(&one, 1));
}

// Values go in exactly as given, so whatever needs quoting must be quoted before the call. In
// "unzip ~AF ~AI" the tokens stand at 6 and 10: "unzip " is copied, then the first value, the
// blank at 9 and the second value.
std::string SubstituteTokens(std::string_view templateText, std::span<const TokenValue> values) {
    struct Place {
        std::size_t At;
        const TokenValue* Filled;
    };
    std::vector<Place> places;
    for (const TokenValue& value : values) {
        // An empty token would be found at position 0 and put its value in front of the template,
        // so it counts as not found.
        const std::size_t at =
            value.Token.empty() ? std::string_view::npos : templateText.find(value.Token);
        if (at != std::string_view::npos) {
            places.push_back(Place{at, &value});
        }
    }
    // The copying below moves through the template from left to right, while the values may be
    // listed in another order.
    std::sort(places.begin(), places.end(),
              [](const Place& a, const Place& b) { return a.At < b.At; });
    std::string result;
    std::size_t copied = 0;
    for (const Place& place : places) {
        if (place.At < copied) {
            continue;  // inside a token already replaced
        }
        result.append(templateText.substr(copied, place.At - copied));
        result.append(place.Filled->Value);
        copied = place.At + place.Filled->Token.size();
    }
    result.append(templateText.substr(copied));
    return result;
}

bool FileExists(std::string_view name) {
    platform::DosServices& dos = platform::Dos();
    if (platform::HasWildcards(name)) {
        platform::SearchRecord record;
        return dos.FindFirst(name, AnyFile, record) == platform::DosError::None;
    }
    std::uint8_t attributes = 0;
    return dos.GetAttributes(name, attributes) == platform::DosError::None &&
           (attributes &
            (platform::FileAttribute::Directory | platform::FileAttribute::VolumeLabel)) == 0;
}

std::string FindProgram(std::string_view name) {
    if (platform::HasWildcards(name)) {
        return {};
    }
    constexpr std::string_view Extensions[] = {"", ".COM", ".EXE", ".BAT"};
    const std::string written(name);
    for (const std::string_view extension : Extensions) {
        if (const std::string candidate = written + std::string(extension); FileExists(candidate)) {
            return candidate;
        }
    }
    const std::string_view path = startup::SearchPath();
    // The extension is the outer loop, so it outranks the directory order: with "C:\A;C:\B",
    // ARJ.COM in C:\B is found before ARJ.EXE in C:\A.
    for (const std::string_view extension : Extensions) {
        // Each of these is first tried as written, which the loop above did.
        const std::string file = written + std::string(extension);
        for (std::size_t start = 0; start <= path.size();) {
            const std::size_t end = std::min(path.find(';', start), path.size());
            const std::string_view directory = path.substr(start, end - start);
            start = end + 1;
            if (directory.empty()) {
                continue;
            }
            // "C:\UTIL" needs a backslash before the file name; "C:" and "C:\" are joined to it as
            // they are.
            const bool joined = directory.back() == ':' || directory.back() == '\\';
            const std::string candidate = std::string(directory) + (joined ? "" : "\\") + file;
            if (FileExists(candidate)) {
                return candidate;
            }
        }
    }
    return {};
}

std::string CommandInterpreter() {
    const std::optional<std::string> comspec = platform::Dos().Environment("COMSPEC");
    return comspec && !comspec->empty() ? *comspec : std::string("/bin/sh");
}

std::string CurrentHostDirectory() {
    platform::DosServices& dos = platform::Dos();
    return dos.HostPath(dos.CurrentDirectoryOf(0)).value_or("");
}

std::optional<std::string> HostPathOf(std::string_view dosPath) {
    return platform::Dos().HostPath(dosPath);
}

std::optional<std::string> HostDirectoryOf(std::string_view dosDirectory) {
    return HostPathOf(DirectoryPath(dosDirectory));
}

std::optional<std::string> ProgramDirectoryPrefix(std::string_view dosDirectory) {
    if (dosDirectory.empty()) {
        return std::string();
    }
    // The board's directory, which may lie on a drive kept from the caller.
    const std::optional<std::string> host =
        platform::Dos().BoardHostPath(DirectoryPath(dosDirectory));
    if (!host) {
        return std::nullopt;
    }
    // The separator goes inside the quotes, and a host path that already ends in one gets no
    // second.
    return ShellQuote(host->ends_with('/') ? *host : *host + "/");
}

// The words are passed on unquoted, since no shell reads them. The working directory is taken now,
// so a change of directory between this call and RunChild is not followed.
platform::ChildRequest DirectRequest(std::string hostProgram, std::vector<std::string> words) {
    platform::ChildRequest request;
    request.Program = std::move(hostProgram);
    request.Arguments = std::move(words);
    request.WorkingDirectory = CurrentHostDirectory();
    return request;
}

platform::ChildRequest InterpreterRequest(std::string line) {
    // The whole line is one argument after "-c", so a COMSPEC setting has to name an interpreter
    // that understands that option.
    return DirectRequest(CommandInterpreter(), {"-c", std::move(line)});
}

std::string ChildCommandLine(const platform::ChildRequest& request) {
    std::string line = ShellQuote(request.Program);
    if (!request.Arguments.empty()) {
        line += " " + ShellQuoteWords(request.Arguments);
    }
    return line;
}

// Steps before the run have their counterparts after it: StepAside and ComeBack, watchdog on and
// off, SaveScreen and RestoreScreen. The paths that leave the door come after all of them, so a
// new step that must be undone belongs before those checks.
std::uint16_t RunChild(const platform::ChildRequest& request, ChildVariant variant,
                       const std::function<void()>& beforeStatusLine) {
    door::DoorLink& link = door::Link();
    platform::CellScreen& screen = platform::Screen();
    platform::ScreenView& view = platform::View();
    // What was written before the child is on the caller's screen while it
    // runs, and never comes between the child's own bytes on the line.
    link.FlushOutput();
    if (UsesWatchdog(variant)) {
        link.SetWatchdog(true);
    }
    // Saved before the clean screen below, which would otherwise be what RestoreScreen brings
    // back.
    link.SaveScreen();
    if (CleansScreen(variant)) {
        screen.SetWindow(1, 1, platform::ScreenColumns, platform::ScreenRows);
        screen.SetTextAttribute(LightGreyOnBlack);
        screen.ClearWindow();
    }
    // The sysop sees the screen as the child finds it; then the terminal is
    // the child's, unless its output goes into a file.
    view.Present(screen);
    const bool onTerminal = request.OutputFile.empty();
    if (onTerminal) {
        view.StepAside();
    }
    // A copy takes the limits, as the caller's request is const. The time left is read here, after
    // the screen work, so that it is current when the child starts.
    platform::ChildRequest timed = request;
    timed.TimeLeft = link.TimeLeft();
    // Where the child writes keeps the disk reserve: its captured output,
    // and for EXT, which may write anywhere on the drives, every drive it
    // may change.
    if (!request.OutputFile.empty()) {
        // "/tmp/work/OUT.TXT" gives "/tmp/work/". Without a slash, npos + 1 wraps to 0 and the
        // entry is empty.
        timed.KeptFree.push_back(request.OutputFile.substr(0, request.OutputFile.rfind('/') + 1));
    }
    if (variant == ChildVariant::Ext) {
        const std::vector<std::string> roots = WritableDriveRoots();
        timed.KeptFree.insert(timed.KeptFree.end(), roots.begin(), roots.end());
    }
    const platform::ChildResult result = platform::Children().Run(timed);
    // A full disk takes precedence over the start error. A child that ran and returned a nonzero
    // status leaves 0 here, so callers check this before they read the status.
    files::LastDosError = static_cast<std::int16_t>(result.End == platform::ChildEnd::DiskFull
                                                        ? platform::DosError::WriteFault
                                                        : result.StartError);
    door::Log().ChildRun(ChildCommandLine(request), result.ExitStatus, result.StartError);
    if (onTerminal) {
        view.ComeBack();
    }
    if (ReactivatesPort(variant)) {
        link.Reinit();
    }
    if (UsesWatchdog(variant)) {
        link.SetWatchdog(false);
    }
    link.RestoreScreen();
    // The default argument is an empty function, and calling one would throw.
    if (beforeStatusLine) {
        beforeStatusLine();
    }
    link.DrawStatusLine();
    view.Present(screen);
    if (result.End == platform::ChildEnd::OutOfTime) {
        // The child's timer saw the time out a moment before the clock's
        // minutes may show it: then the prompt's way out.
        link.MinutesLeft = 0;
        link.CheckTime();
        link.Leave();
    }
    if (result.End == platform::ChildEnd::CallLost ||
        result.End == platform::ChildEnd::EndSignalled) {
        // The reason is noted first, because Leave ends the door.
        door::Log().NoteEndReason(result.End == platform::ChildEnd::CallLost
                                      ? door::EndReason::LostCall
                                      : door::EndReason::Signal);
        link.Leave();
    }
    return result.ExitStatus;
}

}  // namespace korax::external
