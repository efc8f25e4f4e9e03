// IFL, ZIP and UNZIP. Each command decides the archive type from the file's
// extension, fills the board's template for it, runs it through the command
// interpreter with its output and error captured in a temporary file, and
// shows that file with paging: the archiver's own words are what the caller
// sees, its exit status is not looked at. Host paths in those words are
// shown in DOS form.
//
// What an archiver is handed is looked at again after the careful-mode
// question, as another node may have changed it meanwhile: an archive is a
// regular file (a pipe or a device would hold the archiver in its open),
// and no host name holding a character an archiver takes for a pattern
// ("*", "?", "[", "]") is ever handed to one. UNZIP extracts into a staging
// directory and brings what it made into place afterwards (platform/dos/
// staging.h), so that no file is replaced before its replacement is whole.
#include "external/archive_commands.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/files/help_text.h"
#include "commands/files/paths.h"
#include "door/colours.h"
#include "door/door_link.h"
#include "external/archive_output.h"
#include "external/archive_rules.h"
#include "external/child_frame.h"
#include "platform/dos/dos_names.h"
#include "platform/system/services.h"
#include "startup/host_files.h"
#include "startup/settings.h"
#include "util/temp_name.h"
#include "util/text.h"
#include "util/text_reader.h"

namespace korax::external {

namespace {

using namespace door::Colour;

// DIR's view of a directory: what the file commands pass over (hidden and
// system files, directories and the volume label) is left out.
constexpr std::uint16_t PlainFiles = 0;
using files::PassedOver;

void Refuse(std::string_view message) {
    files::ShowError(message);
}

std::string DosPathOf(char drive, std::string_view directory, std::string_view name) {
    return std::string(1, drive) + ":" + std::string(directory) + std::string(name);
}

// The temporary file of one command run. It is registered for the exit
// handler from the moment it exists, and closed and erased on every way out
// of the command, a door that ends in the middle of a listing included.
class CapturedOutput {
  public:
    CapturedOutput() : path_(util::MakeTempName("")) {
        if (!path_.empty()) {
            startup::ExitRegistrations.PendingEraseFile =
                startup::PendingFile{true, -1, path_, true};
        }
    }
    ~CapturedOutput() {
        Close();
        if (!path_.empty()) {
            platform::Dos().DeleteTempFile(path_);  // a failure is ignored
            startup::ExitRegistrations.PendingEraseFile = startup::PendingFile{};
        }
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    bool Made() const { return !path_.empty(); }
    const std::string& HostPath() const { return path_; }

    platform::DosResult Open() {
        const platform::DosResult result = reader_.OpenTemp(path_);
        if (result == 0) {
            startup::ExitRegistrations.PendingCloseFile =
                startup::PendingFile{true, reader_.Handle(), path_, true};
        }
        return result;
    }
    util::TextReader& Reader() { return reader_; }
    void Close() {
        if (startup::ExitRegistrations.PendingCloseFile.Set) {
            reader_.Close();
            startup::ExitRegistrations.PendingCloseFile = startup::PendingFile{};
        }
    }

  private:
    std::string path_;
    util::TextReader reader_;
};

// The pauses of a listing. IFL counts once per command, its type messages
// included, and pauses when the count passes 23 (after the first 24 lines);
// ZIP and UNZIP count each listing and pause when it reaches 23.
struct Pager {
    bool Ifl = false;
    int Count = 0;

    // After a line: false when the caller stopped at a pause.
    bool Next() {
        ++Count;
        if (Ifl ? Count > 23 : Count == 23) {
            if (files::PagePrompt()) {
                return false;
            }
            Count = 1;
        }
        return true;
    }
    // IFL's refusal of one archive: a line that counts, but never pauses.
    void Refused(std::string_view message) {
        Refuse(message);
        ++Count;
    }
};

enum class Listed {
    Done,         // shown, or stopped by the caller
    Failed,       // an error was shown; IFL goes on with the next file
    CommandEnds,  // an error was shown; the command ends
};

void PathNotFound() {
    files::LastDosError = platform::DosError::PathNotFound;
    files::ShowDosError();
}

// What an archiver is to write must lie on a drive the caller may change:
// a read-only drive answers as DOS does a write-protected disk, before
// anything runs. False once that is shown.
bool ChangeAllowed(const std::string& dosPath) {
    files::LastDosError = static_cast<std::int16_t>(platform::Dos().CheckChange(dosPath));
    if (files::LastDosError != 0) {
        files::ShowDosError();
        return false;
    }
    return true;
}

Listed ShowAfterLines(const std::vector<std::string>& lines, Pager& pager) {
    for (const std::string& line : lines) {
        Refuse(line);
        if (!pager.Next()) {
            break;
        }
    }
    return Listed::Done;
}

// The views of host paths in an archiver's output: every drive's directory
// (a drive the caller cannot name hides what lies below it), and the staging
// directory of UNZIP, if any.
std::vector<HostPathView> DriveViews() {
    std::vector<HostPathView> views;
    for (const platform::DriveRoot& root : platform::Dos().DriveRoots()) {
        views.push_back({root.Host, std::string(1, root.Letter) + ":\\", "", !root.Named});
    }
    return views;
}

std::string ShownLine(std::string_view line, std::span<const HostPathView> views) {
    return ShowHostPathsAsDos(
        line, views, [](const std::string& host) { return platform::Dos().DosPathOf(host); });
}

// UNZIP's work once its archiver has ended: the lines to show after the
// archiver's own.
using AfterChild = std::function<std::vector<std::string>(std::uint16_t exitStatus)>;

// Runs a filled template with its output captured, and shows what it wrote;
// then what `afterChild` has to say, in light red, in the same paging. The
// file systems of `writtenTo` (host directories) keep the disk reserve while
// it runs.
Listed RunArchiver(const std::string& filledTemplate, CapturedOutput& output, Pager& pager,
                   std::span<const HostPathView> views, std::vector<std::string> writtenTo = {},
                   const AfterChild& afterChild = {}) {
    const std::optional<std::string> prefix =
        ProgramDirectoryPrefix(startup::HostConfig.ArchiverDir);
    if (!prefix) {
        PathNotFound();
        return Listed::CommandEnds;
    }
    platform::ChildRequest request = InterpreterRequest(*prefix + filledTemplate);
    request.OutputFile = output.HostPath();
    request.KeptFree = std::move(writtenTo);
    const std::uint16_t exitStatus = RunChild(request, ChildVariant::Archive);
    if (files::LastDosError != 0) {
        files::ShowDosError();
        return Listed::CommandEnds;
    }
    const std::vector<std::string> afterLines =
        afterChild ? afterChild(exitStatus) : std::vector<std::string>();
    if (const platform::DosResult opened = output.Open(); opened != 0) {
        if (pager.Ifl) {
            if (opened == platform::DosError::FileNotFound) {
                pager.Refused("Error viewing archive");  // the file is gone
                return Listed::Failed;
            }
            files::LastDosError = static_cast<std::int16_t>(opened);
            files::ShowDosError();
            return Listed::CommandEnds;
        }
        return ShowAfterLines(afterLines, pager);  // an empty listing
    }
    door::DoorLink& link = door::Link();
    link.SetColour(Cyan, Black);
    util::TextReader& reader = output.Reader();
    for (;;) {
        const bool atEnd = reader.AtEnd();
        const std::string line = atEnd ? std::string() : reader.ReadLine();
        if (reader.Error() != 0) {
            files::LastDosError = static_cast<std::int16_t>(reader.Error());
            files::ShowDosError();
            output.Close();
            return pager.Ifl ? Listed::Failed : Listed::CommandEnds;
        }
        if (atEnd) {
            break;
        }
        link.WriteTextLine(ShownLine(line, views));
        if (!pager.Next()) {
            output.Close();
            return Listed::Done;
        }
    }
    output.Close();
    return ShowAfterLines(afterLines, pager);
}

// The quoted host path of a DOS path, for a token.
std::optional<std::string> QuotedHostPath(std::string_view dosPath) {
    const std::optional<std::string> host = HostPathOf(dosPath);
    return host ? std::optional<std::string>(ShellQuote(*host)) : std::nullopt;
}

// A host name an archiver would take for a pattern of names, quoted or not
// (arj, unzip and lhasa all match their arguments against names).
bool IsPatternName(std::string_view hostPath) {
    return hostPath.find_first_of("*?[]") != std::string_view::npos;
}

// What an archive's DOS path leads to, for handing to an archiver.
struct ArchiveFile {
    platform::PathKind Kind = platform::PathKind::None;
    std::optional<std::string> Host;  // quoted; none when it lies on no drive
    bool PatternName = false;
};
ArchiveFile LookAtArchive(std::string_view dosPath) {
    ArchiveFile archive;
    archive.Kind = platform::Dos().KindOf(dosPath);
    if (const std::optional<std::string> host = HostPathOf(dosPath)) {
        archive.PatternName = IsPatternName(*host);
        archive.Host = ShellQuote(*host);
    }
    return archive;
}

void ShowIflHelp() {
    files::ShowUsage({"IFL [drive:][path]filespec"});
    files::WriteHighlighted({"Show list of files in archive ", "filespec", " in directory ", "path",
                             " on drive ", "drive:", ".  If"});
    door::DoorLink& link = door::Link();
    link.WriteLine("you omit the drive and/or directory, current drive/directory is assumed.  IFL");
    link.WriteLine("will operate on most active archive types defined in Palisade.");
}

void ShowZipHelp() {
    files::ShowUsage({"ZIP [drive:][path]filespec filelist"});
    files::WriteHighlighted({"Adds all files matching ", "filelist", " to archive ", "filespec",
                             " in directory ", "path", " on drive"});
    files::WriteHighlighted(
        {"", "drive:", ".  If you omit the drive and/or directory, current drive/directory is"});
    door::Link().WriteLine(
        "assumed.  ZIP will operate on all active archive types defined in Palisade.");
}

void ShowUnzipHelp() {
    files::ShowUsage({"UNZIP [drive:][path]filespec filelist [destination]"});
    files::WriteHighlighted({"Extracts all files matching ", "filelist", " from archive ",
                             "filespec", " in directory ", "path"});
    files::WriteHighlighted(
        {"on drive ", "drive:", " to ", "destination", ".  If you omit the drive, directory or"});
    door::DoorLink& link = door::Link();
    link.WriteLine("destination, current drive/directory is assumed.  UNZIP will operate on all");
    link.WriteLine("active archive types defined in Palisade.");
}

// The host paths of the files one name of a ZIP file list matches, as DIR
// shows them, added to `hosts` unless there already.
void AddMatchedFiles(std::string_view name, std::vector<std::string>& hosts) {
    if (!FileExists(name)) {
        return;
    }
    const files::ResolvedPath resolved = files::ResolvePath(name);
    platform::SearchRecord record;
    for (platform::DosResult result = platform::Dos().FindFirst(
             DosPathOf(resolved.Drive, resolved.Directory, resolved.Mask), PlainFiles, record);
         result == 0; result = platform::Dos().FindNext(record)) {
        if ((record.Attribute & PassedOver) != 0) {
            continue;
        }
        const std::optional<std::string> host =
            HostPathOf(DosPathOf(resolved.Drive, resolved.Directory, record.Name));
        if (host && !IsPatternName(*host) &&
            std::find(hosts.begin(), hosts.end(), *host) == hosts.end()) {
            hosts.push_back(*host);
        }
    }
}

// The quoted host paths of the files a ZIP file list matches, each name of
// it as a lone name would; empty when no name matches any.
std::string MatchedFiles(std::string_view fileList) {
    std::vector<std::string> hosts;
    for (const std::string& name : BlankSeparatedWords(fileList)) {
        AddMatchedFiles(name, hosts);
    }
    return ShellQuoteWords(hosts);
}

// The template that ZIP or UNZIP fills for the archive named `name` at
// `path`: the command of its type's slot; null, once refused, when the type
// is unknown or disabled or the slot has no such command.
const std::string* ArchiveCommand(const std::string& path, std::string_view name,
                                  std::string startup::ArchiveRecord::*command) {
    const int type = ArchiveTypeOf(name);
    if (type == ArchiveType::Undefined) {
        Refuse(path + " -- unknown archive type");
        return nullptr;
    }
    if (type == ArchiveType::Disabled || (startup::ArchiveTable[type].*command).empty()) {
        Refuse(path + " -- disabled archive type");
        return nullptr;
    }
    return &(startup::ArchiveTable[type].*command);
}

// An entry a search found that can be an archive: a regular file, whatever
// its attributes (a system attribute is also what a device or a pipe shows).
bool IsArchiveEntry(const platform::SearchRecord& record, const std::string& path) {
    using platform::FileAttribute::Directory;
    using platform::FileAttribute::System;
    using platform::FileAttribute::VolumeLabel;
    if ((record.Attribute & (Directory | VolumeLabel)) != 0) {
        return false;
    }
    return (record.Attribute & System) == 0 ||
           platform::Dos().KindOf(path) == platform::PathKind::File;
}

// Makes every directory of a DOS directory path ("C:\NEW\SUB\") that is not
// there yet, as an archiver makes its destination.
platform::DosResult MakeDirectories(const std::string& dosDirectory) {
    for (std::size_t at = dosDirectory.find('\\', 3); at != std::string::npos;
         at = dosDirectory.find('\\', at + 1)) {
        const std::string directory = dosDirectory.substr(0, at);
        const platform::PathKind kind = platform::Dos().KindOf(directory);
        if (kind == platform::PathKind::Directory) {
            continue;
        }
        if (kind != platform::PathKind::None) {
            return platform::DosError::PathNotFound;
        }
        if (const platform::DosResult made = platform::Dos().MakeDirectory(directory); made != 0) {
            return made;
        }
    }
    return platform::DosError::None;
}

// UNZIP's staging directory, made in the destination and registered for the
// exit handler while it exists: removed, with whatever is left in it, on
// every way out of the command.
class StagingDirectory {
  public:
    explicit StagingDirectory(const std::string& dosDirectory) {
        error_ = platform::Dos().CreateStagingDirectory(dosDirectory, hostPath_);
        if (error_ == 0) {
            startup::ExitRegistrations.PendingStagingDirectory = hostPath_;
        }
    }
    ~StagingDirectory() {
        if (error_ == 0) {
            platform::Dos().RemoveStagingDirectory(hostPath_);
            startup::ExitRegistrations.PendingStagingDirectory.clear();
        }
    }
    StagingDirectory(const StagingDirectory&) = delete;
    StagingDirectory& operator=(const StagingDirectory&) = delete;

    platform::DosResult Error() const { return error_; }
    const std::string& HostPath() const { return hostPath_; }

    // Once the archiver has ended: what it made is brought into place,
    // unless it was ended by a signal or filled the disk (then a file of it
    // may be cut short, and nothing replaces anything). The lines that say
    // what was kept, left out, or why nothing was brought in.
    std::vector<std::string> BringIntoPlace(std::uint16_t exitStatus) {
        platform::DosServices& dos = platform::Dos();
        if (dos.StagingFull(hostPath_)) {
            return {files::DosErrorMessage(platform::DosError::WriteFault)};
        }
        if ((exitStatus & 0xFF00) != 0) {
            return {};  // ended by a signal: its own words say what it did
        }
        std::vector<platform::LeftOutEntry> leftOut;
        if (const platform::DosResult placed = dos.PlaceStagedFiles(hostPath_, leftOut);
            placed != 0) {
            return {files::DosErrorMessage(placed)};
        }
        std::vector<std::string> lines;
        for (const platform::LeftOutEntry& entry : leftOut) {
            lines.push_back(entry.DosPath + (entry.Result == platform::Placement::NotReplaced
                                                 ? " -- not replaced"
                                                 : " -- not extracted"));
        }
        return lines;
    }

  private:
    std::string hostPath_;
    platform::DosResult error_ = 0;
};

}  // namespace

void IflCommand(std::string_view argument) {
    if (util::Contains(argument, "/?")) {
        ShowIflHelp();
        return;
    }
    if (argument.empty()) {
        Refuse("Required parameter missing");
        return;
    }
    const files::ResolvedPath resolved = files::ResolvePath(argument);
    const std::string pattern = DosPathOf(resolved.Drive, resolved.Directory, resolved.Mask);
    platform::SearchRecord record;
    platform::DosResult found = files::FindFirst(pattern, files::AllEntries, record);
    // Only a regular file is an archive: a directory, a device or a pipe
    // is as if it were not there.
    const auto archive = [&] {
        return IsArchiveEntry(record, DosPathOf(resolved.Drive, resolved.Directory, record.Name));
    };
    while (found == 0 && !archive()) {
        found = files::FindNext(record);
    }
    if (found != 0) {
        if (found == platform::DosError::NoMoreFiles) {
            files::LastDosError = platform::DosError::FileNotFound;
        }
        files::ShowDosError();
        return;
    }
    if (!files::ConfirmCommand("IFL " + pattern)) {
        return;
    }
    CapturedOutput output;
    Pager pager{true, 0};
    const std::vector<HostPathView> views = DriveViews();
    for (; found == 0; found = files::FindNext(record)) {
        const std::string path = DosPathOf(resolved.Drive, resolved.Directory, record.Name);
        if ((record.Attribute & PassedOver) != 0 || !archive()) {
            continue;
        }
        const int type = ArchiveTypeOf(record.Name);
        if (type == ArchiveType::Undefined || type == ArchiveType::Disabled) {
            pager.Refused(path + (type == ArchiveType::Undefined ? " -- unknown archive type"
                                                                 : " -- disabled archive type"));
            continue;
        }
        const startup::ArchiveRecord& slot = startup::ArchiveTable[type];
        const std::string listCommand =
            slot.ListCommand.empty() ? FixedListCommand(slot.ExtractCommand) : slot.ListCommand;
        if (listCommand.empty()) {
            pager.Refused(path + " -- unsupported archive type");
            continue;
        }
        const ArchiveFile archiveFile = LookAtArchive(path);
        if (archiveFile.PatternName) {
            continue;  // passed over: the archiver would take its name for a pattern
        }
        if (!output.Made() || !archiveFile.Host || archiveFile.Kind != platform::PathKind::File) {
            pager.Refused("Error viewing archive");
            continue;
        }
        const TokenValue tokens[] = {{"~AF", *archiveFile.Host}};
        if (RunArchiver(SubstituteTokens(listCommand, tokens), output, pager, views) ==
            Listed::CommandEnds) {
            return;
        }
    }
}

void ZipCommand(std::string_view argument) {
    if (util::Contains(argument, "/?")) {
        ShowZipHelp();
        return;
    }
    const std::size_t space = argument.find(' ');
    if (space == std::string_view::npos) {
        Refuse("Required parameter(s) missing");
        return;
    }
    const std::string fileList = util::Trim(argument.substr(space + 1));
    if (MatchedFiles(fileList).empty()) {
        Refuse("Specified file(s) not found");
        return;
    }
    const files::ResolvedPath resolved = files::ResolvePath(argument.substr(0, space));
    const std::string path = DosPathOf(resolved.Drive, resolved.Directory, resolved.Mask);
    // The archive may be new; one that exists is a regular file.
    const auto badArchive = [&path] {
        const ArchiveFile archive = LookAtArchive(path);
        return archive.PatternName || archive.Kind == platform::PathKind::Directory ||
               archive.Kind == platform::PathKind::Other;
    };
    if (platform::HasWildcards(resolved.Mask) || badArchive()) {
        Refuse("Bad archive name");
        return;
    }
    const std::string* addCommand =
        ArchiveCommand(path, resolved.Mask, &startup::ArchiveRecord::AddCommand);
    if (addCommand == nullptr) {
        return;
    }
    if (!files::ConfirmCommand("ZIP " + path + " " + fileList)) {
        return;
    }
    if (!ChangeAllowed(path)) {
        return;
    }
    if (badArchive()) {
        Refuse("Bad archive name");
        return;
    }
    const std::optional<std::string> archive = QuotedHostPath(path);
    if (!archive) {
        PathNotFound();
        return;
    }
    const std::string matched = MatchedFiles(fileList);
    if (matched.empty()) {
        Refuse("Specified file(s) not found");
        return;
    }
    CapturedOutput output;
    if (!output.Made()) {
        Refuse("Unable to create temporary file");
        return;
    }
    const TokenValue tokens[] = {{"~AF", *archive}, {"~AI", matched}};
    Pager pager;
    std::vector<std::string> writtenTo;
    if (const std::optional<std::string> directory =
            HostDirectoryOf(DosPathOf(resolved.Drive, resolved.Directory, ""))) {
        writtenTo.push_back(*directory);
    }
    RunArchiver(SubstituteTokens(*addCommand, tokens), output, pager, DriveViews(),
                std::move(writtenTo));
}

void UnzipCommand(std::string_view argument) {
    if (util::Contains(argument, "/?")) {
        ShowUnzipHelp();
        return;
    }
    if (argument.empty()) {
        Refuse("Required parameter missing");
        return;
    }
    const UnzipRequest request = ReadUnzipArgument(argument);
    const files::ResolvedPath resolved = files::ResolvePath(request.ArchiveArg);
    const std::string path = DosPathOf(resolved.Drive, resolved.Directory, resolved.Mask);
    const bool wildcards = platform::HasWildcards(resolved.Mask);
    // Only a regular file is an archive: a pipe named like one would hold
    // the archiver in its open for ever.
    if (wildcards ? !FileExists(path) : platform::Dos().KindOf(path) != platform::PathKind::File) {
        Refuse("Archive not found");
        return;
    }
    if (wildcards || LookAtArchive(path).PatternName) {
        Refuse("Bad archive name");
        return;
    }
    const std::string* extractCommand =
        ArchiveCommand(path, resolved.Mask, &startup::ArchiveRecord::ExtractCommand);
    if (extractCommand == nullptr) {
        return;
    }
    const std::optional<std::vector<std::string>> members = MemberWords(request.FileList);
    if (!members) {
        Refuse("Invalid parameter");
        return;
    }
    const std::string destination = DosPathOf(request.DestDrive, request.DestDir, "");
    if (!files::ConfirmCommand("UNZIP " + path + " " + request.FileList + " TO " + destination)) {
        return;
    }
    if (!ChangeAllowed(destination)) {
        return;
    }
    const ArchiveFile archive = LookAtArchive(path);
    if (archive.Kind != platform::PathKind::File || archive.PatternName || !archive.Host) {
        Refuse("Archive not found");
        return;
    }
    if (const platform::DosResult made = MakeDirectories(destination); made != 0) {
        files::LastDosError = static_cast<std::int16_t>(made);
        files::ShowDosError();
        return;
    }
    const std::optional<std::string> hostDestination = HostDirectoryOf(destination);
    if (!hostDestination) {
        PathNotFound();
        return;
    }
    const std::string memberWords = ShellQuoteWords(*members);
    CapturedOutput output;
    if (!output.Made()) {
        Refuse("Unable to create temporary file");
        return;
    }
    StagingDirectory staging(destination);
    if (staging.Error() != 0) {
        files::LastDosError = static_cast<std::int16_t>(staging.Error());
        files::ShowDosError();
        return;
    }
    const std::string quotedStaging = ShellQuote(staging.HostPath());
    const TokenValue tokens[] = {
        {"~AF", *archive.Host}, {"~AI", memberWords}, {"~AP", quotedStaging}};
    std::vector<HostPathView> views = DriveViews();
    views.push_back({staging.HostPath(), destination, *hostDestination, false});
    Pager pager;
    RunArchiver(
        SubstituteTokens(*extractCommand, tokens), output, pager, views, {*hostDestination},
        [&staging](std::uint16_t exitStatus) { return staging.BringIntoPlace(exitStatus); });
}

}  // namespace korax::external
