// IFL, ZIP and UNZIP. Each command decides the archive type from the file's
// extension, fills the board's template for it, runs it through the command
// interpreter with its output and error captured in a temporary file, and
// shows that file with paging: the archiver's own words are what the caller
// sees, its exit status is not looked at.
#include "external/archive_commands.h"

#include <optional>
#include <string>
#include <vector>

#include "commands/files/help_text.h"
#include "commands/files/paths.h"
#include "door/colours.h"
#include "door/door_link.h"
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

// Runs a filled template with its output captured, and shows what it wrote.
// The file systems of `writtenTo` (host directories) keep the disk reserve
// while it runs.
Listed RunArchiver(const std::string& filledTemplate, CapturedOutput& output, Pager& pager,
                   std::vector<std::string> writtenTo = {}) {
    const std::optional<std::string> prefix =
        ProgramDirectoryPrefix(startup::HostConfig.ArchiverDir);
    if (!prefix) {
        PathNotFound();
        return Listed::CommandEnds;
    }
    platform::ChildRequest request = InterpreterRequest(*prefix + filledTemplate);
    request.OutputFile = output.HostPath();
    request.KeptFree = std::move(writtenTo);
    RunChild(request, ChildVariant::Archive);
    if (files::LastDosError != 0) {
        files::ShowDosError();
        return Listed::CommandEnds;
    }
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
        return Listed::Done;  // an empty listing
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
        link.WriteTextLine(line);
        if (!pager.Next()) {
            break;
        }
    }
    output.Close();
    return Listed::Done;
}

// The quoted host path of a DOS path, for a token.
std::optional<std::string> QuotedHostPath(std::string_view dosPath) {
    const std::optional<std::string> host = HostPathOf(dosPath);
    return host ? std::optional<std::string>(ShellQuote(*host)) : std::nullopt;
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

// The quoted host paths of the files a ZIP file list matches, as DIR shows
// them; empty when it matches none.
std::string MatchedFiles(std::string_view fileList) {
    const files::ResolvedPath resolved = files::ResolvePath(fileList);
    std::string words;
    platform::SearchRecord record;
    for (platform::DosResult result = platform::Dos().FindFirst(
             DosPathOf(resolved.Drive, resolved.Directory, resolved.Mask), PlainFiles, record);
         result == 0; result = platform::Dos().FindNext(record)) {
        if ((record.Attribute & PassedOver) != 0) {
            continue;
        }
        const std::optional<std::string> host =
            QuotedHostPath(DosPathOf(resolved.Drive, resolved.Directory, record.Name));
        if (host) {
            words += (words.empty() ? "" : " ") + *host;
        }
    }
    return words;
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
    if (files::FindFirst(pattern, files::AllEntries, record) != 0) {
        files::ShowDosError();
        return;
    }
    if (!files::ConfirmCommand("IFL " + pattern)) {
        return;
    }
    CapturedOutput output;
    Pager pager{true, 0};
    for (platform::DosResult found = 0; found == 0; found = files::FindNext(record)) {
        if ((record.Attribute & PassedOver) != 0) {
            continue;
        }
        const std::string path = DosPathOf(resolved.Drive, resolved.Directory, record.Name);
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
        const std::optional<std::string> archive = QuotedHostPath(path);
        if (!output.Made() || !archive) {
            pager.Refused("Error viewing archive");
            continue;
        }
        const TokenValue tokens[] = {{"~AF", *archive}};
        if (RunArchiver(SubstituteTokens(listCommand, tokens), output, pager) ==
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
    const std::string matched = FileExists(fileList) ? MatchedFiles(fileList) : std::string();
    if (matched.empty()) {
        Refuse("Specified file(s) not found");
        return;
    }
    const files::ResolvedPath resolved = files::ResolvePath(argument.substr(0, space));
    if (platform::HasWildcards(resolved.Mask)) {
        Refuse("Bad archive name");
        return;
    }
    const std::string path = DosPathOf(resolved.Drive, resolved.Directory, resolved.Mask);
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
    const std::optional<std::string> archive = QuotedHostPath(path);
    if (!archive) {
        PathNotFound();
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
    RunArchiver(SubstituteTokens(*addCommand, tokens), output, pager, std::move(writtenTo));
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
    if (!FileExists(path)) {
        Refuse("Archive not found");
        return;
    }
    if (platform::HasWildcards(resolved.Mask)) {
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
    const std::optional<std::string> archive = QuotedHostPath(path);
    const std::optional<std::string> hostDestination = HostDirectoryOf(destination);
    if (!archive || !hostDestination) {
        PathNotFound();
        return;
    }
    const std::string memberWords = ShellQuoteWords(*members);
    CapturedOutput output;
    if (!output.Made()) {
        Refuse("Unable to create temporary file");
        return;
    }
    const std::string quotedDestination = ShellQuote(*hostDestination);
    const TokenValue tokens[] = {
        {"~AF", *archive}, {"~AI", memberWords}, {"~AP", quotedDestination}};
    Pager pager;
    RunArchiver(SubstituteTokens(*extractCommand, tokens), output, pager, {*hostDestination});
}

}  // namespace korax::external
