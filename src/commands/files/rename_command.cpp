// A rename never replaces a name that is taken: the DOS services refuse it
// ("Access denied"), also when the new name is the file's own. The search
// is a snapshot taken at its start, so it never meets a renamed file again
// under its new name.
#include "commands/files/rename_command.h"

#include <cstdint>
#include <string>

#include "commands/files/help_text.h"
#include "commands/files/paths.h"
#include "commands/files/wildcard.h"
#include "door/colours.h"
#include "door/door_link.h"
#include "door/session_log.h"
#include "platform/system/services.h"
#include "util/text.h"

namespace korax::files {

namespace {

using namespace door::Colour;

void ShowRenameHelp() {
    ShowUsage(
        {"RENAME [drive:][path]filespec1 filespec2", "REN [drive:][path]filespec1 filespec2"});
    WriteHighlighted({"Renames all files matching ", "filespec1", " in directory ", "path",
                      " on drive ", "drive:", " to"});
    WriteHighlighted(
        {"", "filespec2", ".  Both filespec1 and filespec2 may contain wildcards.  You may not"});
    door::Link().WriteLine("include a drive or directory in filespec2.");
}

}  // namespace

// Everything that can be refused without touching a file comes first: missing parameter, drive,
// directory, no match, then the careful-mode question. After that the files are renamed one by one
// as the search delivers them.
void RenameCommand(std::string_view argument) {
    if (util::Contains(argument, "/?")) {
        ShowRenameHelp();
        return;
    }
    if (argument.empty()) {
        ShowError("Required parameter missing");
        return;
    }
    // The first space divides the two names and Trim drops further blanks before the second.
    // Without a space, find gives npos, so the whole argument becomes the source and the target is
    // resolved from an empty string.
    const std::size_t space = argument.find(' ');
    const ResolvedPath source = ResolvePath(argument.substr(0, space));
    const ResolvedPath target = ResolvePath(
        space == std::string_view::npos ? std::string() : util::Trim(argument.substr(space + 1)));
    if (source.Drive != target.Drive) {
        ShowError("Can not rename across drives.  Use MOVE instead.");
        return;
    }
    if (source.Directory != target.Directory) {
        ShowError("Can not rename across directories.  Use MOVE instead.");
        return;
    }
    const std::string directory = source.DriveAndDirectory();
    platform::SearchRecord entry;
    // Searching before the question means a pattern that matches nothing is reported at once and
    // the caller is not asked. The entry found here is the first one the loop handles.
    if (FindFirst(directory + source.Mask, AllEntries, entry) != 0) {
        ShowDosError();
        return;
    }
    if (!ConfirmCommand("RENAME " + directory + source.Mask + " " + directory + target.Mask)) {
        return;
    }
    door::DoorLink& link = door::Link();
    std::uint32_t count = 0;
    link.SetColour(LightGreen, Black);
    do {
        // AllEntries also brings back directories, labels, hidden and system files, so they are
        // dropped here. In a do-while, continue jumps to the FindNext test, so the search still
        // moves on.
        if (entry.Attribute & PassedOver) {
            continue;
        }
        const std::string oldName = directory + entry.Name;
        // With the mask *.BAK, REPORT.TXT becomes REPORT.BAK.
        const std::string newName = directory + ApplyWildcard(entry.Name, target.Mask);
        LastDosError = static_cast<std::int16_t>(platform::Dos().RenameFile(oldName, newName));
        // The first failure ends the command without the total line, and earlier renames stay.
        // With A.TXT, B.TXT and the target X.TXT, the first becomes X.TXT and the second is
        // refused because that name is now taken.
        if (LastDosError != 0) {
            ShowDosError();
            return;
        }
        door::Log().FileChanged(door::FileChange::Renamed, oldName, newName);
        link.WriteLine(oldName + " --> " + newName);
        ++count;
    } while (FindNext(entry) == 0);
    link.WriteLine(std::to_string(count) + " file(s) renamed");
}

}  // namespace korax::files
