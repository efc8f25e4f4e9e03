// How a copy keeps every file whole:
//
// - The source is opened exclusively, so no other writer in the door can
//   open it while it is copied; a destination that is the same file as the
//   source by any name (an 8.3 alias, a hard link, a link on the drive) is
//   refused before anything is created, and the file stays intact.
// - The new copy is written under a fresh unique name in the destination's
//   directory and put in the destination's place only once it is complete,
//   so a copy that fails half-way (a full disk, a lost call) leaves an old
//   destination as it was. The fresh name is what the exit handler deletes
//   when the door ends during the copy.
// - Between chunks the copy looks whether the call is lost or the door was
//   told to end, so it ends within a chunk's time.
// - Sizes are 64-bit.
#include "commands/files/copy_move_command.h"

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "commands/files/help_text.h"
#include "commands/files/paths.h"
#include "commands/files/wildcard.h"
#include "door/colours.h"
#include "door/door_link.h"
#include "door/session_log.h"
#include "platform/system/services.h"
#include "startup/settings.h"
#include "util/text.h"

namespace korax::files {

namespace {

using namespace door::Colour;
using platform::DosError::AccessDenied;

constexpr std::size_t ChunkSize = 65520;  // 4,095 paragraphs

void ShowCopyMoveHelp(const std::string& name, bool move) {
    ShowUsage({name + " source [destination] [/Y]"});
    WriteHighlighted({move ? "Moves" : "Copies", " all files matching ", "source", " to ",
                      "destination", ".  Both source and destination"});
    door::DoorLink& link = door::Link();
    link.WriteLine("may include a drive, directory and wildcards.");
    link.WriteLine("");
    WriteHighlighted(
        {"", "/Y",
         "  Causes " + name + " to assume you want to overwrite destination files if they"});
    link.WriteLine("    already exist.  If you do not specify this switch, " + name +
                   " will ask you");
    link.WriteLine("    whether you wish to overwrite each existing destination file.");
}

// True when a file (not a directory or a label) has the name; hidden ones count.
bool FileExists(const std::string& path) {
    std::uint8_t attributes = 0;
    return platform::Dos().GetAttributes(path, attributes) == 0 &&
           (attributes &
            (platform::FileAttribute::Directory | platform::FileAttribute::VolumeLabel)) == 0;
}

void Register(platform::FileHandle handle, const std::string& path) {
    startup::ExitRegistrations.PendingCloseFile = {true, handle, ""};
    startup::ExitRegistrations.PendingEraseFile = {true, -1, path};
}

void ClearRegistration() {
    startup::ExitRegistrations.PendingCloseFile = {};
    startup::ExitRegistrations.PendingEraseFile = {};
}

// A destination the source's copy may not be put in place of: the source
// itself by another name, a read-only file, a directory.
platform::DosResult CheckDestination(const std::string& path, platform::FileHandle source) {
    platform::DosServices& dos = platform::Dos();
    platform::FileIdentity destination;
    if (dos.IdentifyFile(path, destination) != 0) {
        return 0;  // nothing there yet
    }
    platform::FileIdentity own;
    std::uint64_t size = 0;
    if (dos.IdentifyHandle(source, own, size) != 0 || own == destination) {
        return AccessDenied;
    }
    std::uint8_t attributes = 0;
    if (dos.GetAttributes(path, attributes) != 0 ||
        (attributes & (platform::FileAttribute::ReadOnly | platform::FileAttribute::Directory))) {
        return AccessDenied;
    }
    return 0;
}

// The copy of one file, from opening its source to putting its copy in
// place (and, for MOVE, deleting the source). 0, or the DOS result of the
// step that failed, which has then been reported.
class FileCopy {
  public:
    FileCopy(std::vector<std::uint8_t>& buffer, std::string source, std::string destination)
        : buffer_(buffer),
          sourcePath_(std::move(source)),
          destinationPath_(std::move(destination)) {}
    ~FileCopy() { Abandon(); }
    FileCopy(const FileCopy&) = delete;
    FileCopy& operator=(const FileCopy&) = delete;

    platform::DosResult Run(const std::string& destinationDirectory, bool move) {
        platform::DosServices& dos = platform::Dos();
        // A source that cannot be deleted is not moved: nothing is copied.
        if (move) {
            if (const platform::DosResult result = dos.CheckChange(sourcePath_); result != 0) {
                return Failed(result);
            }
        }
        if (platform::DosResult result =
                dos.OpenFile(sourcePath_, platform::OpenMode::ReadExclusive, source_);
            result != 0) {
            return Failed(result);
        }
        sourceOpen_ = true;
        if (const platform::DosResult result = CheckDestination(destinationPath_, source_);
            result != 0) {
            return Failed(result);
        }
        if (const platform::DosResult result =
                dos.CreateUniqueFile(destinationDirectory, freshPath_, fresh_);
            result != 0) {
            return Failed(result);
        }
        freshOpen_ = true;
        Register(fresh_, freshPath_);

        door::DoorLink& link = door::Link();
        link.SetForeground(LightGreen);
        link.Write(sourcePath_ + " --> " + destinationPath_);
        link.FlushOutput();  // the caller sees what is being copied while it is

        platform::FileIdentity identity;
        std::uint64_t left = 0;
        if (const platform::DosResult result = dos.IdentifyHandle(source_, identity, left);
            result != 0) {
            return Failed(result);
        }
        while (left > 0) {
            const std::size_t chunk = left < ChunkSize ? static_cast<std::size_t>(left) : ChunkSize;
            if (const platform::DosResult result =
                    dos.CopyFileData(source_, fresh_, buffer_, chunk, chunk == left);
                result != 0) {
                return Failed(result);
            }
            left -= chunk;
            EndIfTheCallIsOver();
        }
        dos.CloseFile(source_);
        sourceOpen_ = false;
        dos.CloseFile(fresh_);
        freshOpen_ = false;
        if (const platform::DosResult result = dos.ReplaceFile(freshPath_, destinationPath_);
            result != 0) {
            return Failed(result);
        }
        freshPath_.clear();
        ClearRegistration();
        if (move) {
            if (const platform::DosResult result = dos.DeleteFile(sourcePath_); result != 0) {
                // The copy is made; the source stays.
                door::Log().FileChanged(door::FileChange::Copied, sourcePath_, destinationPath_);
                return Failed(result);
            }
        }
        door::Log().FileChanged(move ? door::FileChange::Moved : door::FileChange::Copied,
                                sourcePath_, destinationPath_);
        link.WriteLine("");
        return 0;
    }

  private:
    // A lost call or a signal ends the door here, through its normal way
    // out; the exit handler then deletes the fresh copy.
    static void EndIfTheCallIsOver() {
        door::DoorLink& link = door::Link();
        link.RefreshStatus();
        if (link.CallLost()) {
            link.Leave();
        }
    }

    platform::DosResult Failed(platform::DosResult result) {
        Abandon();
        LastDosError = static_cast<std::int16_t>(result);
        ShowDosError();
        return result;
    }

    // Closes what is open and deletes an unfinished copy; the source and an
    // old destination stay as they were.
    void Abandon() {
        platform::DosServices& dos = platform::Dos();
        if (sourceOpen_) {
            dos.CloseFile(source_);
            sourceOpen_ = false;
        }
        if (freshOpen_) {
            dos.CloseFile(fresh_);
            freshOpen_ = false;
        }
        if (!freshPath_.empty()) {
            dos.DeleteFile(freshPath_);
            freshPath_.clear();
            ClearRegistration();
        }
    }

    std::vector<std::uint8_t>& buffer_;
    std::string sourcePath_;
    std::string destinationPath_;
    std::string freshPath_;
    platform::FileHandle source_ = -1;
    platform::FileHandle fresh_ = -1;
    bool sourceOpen_ = false;
    bool freshOpen_ = false;
};

}  // namespace

void CopyMoveCommand(std::string_view argument, bool move) {
    const std::string name = move ? "MOVE" : "COPY";
    if (util::Contains(argument, "/?")) {
        ShowCopyMoveHelp(name, move);
        return;
    }
    door::DoorLink& link = door::Link();
    link.SetBackground(Black);
    std::string rest(argument);
    bool ask = !TakeSwitch(rest, "/Y");
    if (rest.empty()) {
        ShowError("Required parameter missing");
        return;
    }
    const std::size_t space = rest.find(' ');
    const ResolvedPath source = ResolvePath(rest.substr(0, space));
    ResolvedPath target = ResolvePath(
        space == std::string::npos ? std::string() : util::Trim(rest.substr(space + 1)));
    const std::string sourceDirectory = source.DriveAndDirectory();
    platform::SearchRecord entry;
    if (target.Mask.front() != '*' &&
        FindFirst(target.DriveAndDirectory() + target.Mask, AllEntries, entry) == 0 &&
        (entry.Attribute & platform::FileAttribute::Directory)) {
        target.Directory += target.Mask + "\\";
        target.Mask = "*.*";
    }
    const std::string targetDirectory = target.DriveAndDirectory();
    if (FindFirst(sourceDirectory + source.Mask, AllEntries, entry) != 0) {
        ShowDosError();
        return;
    }
    if (!ConfirmCommand(name + " " + sourceDirectory + source.Mask + " " + targetDirectory +
                        target.Mask)) {
        return;
    }
    std::vector<std::uint8_t> buffer;
    try {
        buffer.resize(ChunkSize);
    } catch (const std::bad_alloc&) {
        ShowError("Out of memory");
        return;
    }
    std::uint32_t count = 0;
    do {
        if (entry.Attribute & PassedOver) {
            continue;
        }
        if (move && (entry.Attribute & platform::FileAttribute::ReadOnly)) {
            link.SetForeground(LightGreen);
            link.WriteLine(sourceDirectory + entry.Name + " not moved:  file is read-only");
            continue;
        }
        const std::string sourcePath = sourceDirectory + entry.Name;
        const std::string targetPath = targetDirectory + ApplyWildcard(entry.Name, target.Mask);
        if (ask && FileExists(targetPath)) {
            link.SetColour(Cyan, Black);
            link.Write("Overwrite " + targetPath + "? ");
            const char answer = AskChoice(AllowedKeys(), "No", &YesNoAllWords);
            if (answer == 'N') {
                continue;
            }
            if (answer == 'A') {
                ask = false;
            }
        }
        FileCopy copy(buffer, sourcePath, targetPath);
        if (copy.Run(targetDirectory, move) != 0) {
            break;
        }
        ++count;
    } while (FindNext(entry) == 0);
    link.WriteLine(std::to_string(count) + " file(s) " + (move ? "moved" : "copied"));
}

}  // namespace korax::files
