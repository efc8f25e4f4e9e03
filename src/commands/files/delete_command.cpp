/*
 * Deletes the files that one mask matches and reports how many went. ResolvePath splits the
 * argument, and a first search must find something before any question is asked. ConfirmCommand
 * and AllFilesAgreed can each still end the command with nothing deleted. The loop then reuses
 * that search's record, and LastDosError carries the latest result to the messages.
 */
#include "commands/files/delete_command.h"

#include <cstdint>
#include <string>

#include "commands/files/help_text.h"
#include "commands/files/paths.h"
#include "door/colours.h"
#include "door/door_link.h"
#include "door/session_log.h"
#include "platform/system/services.h"
#include "util/text.h"

namespace korax::files {

namespace {

using namespace door::Colour;

void ShowDeleteHelp() {
    ShowUsage({"ERASE [drive:][path][filespec]", "DEL [drive:][path][filespec]"});
    WriteHighlighted({"Deletes all files matching ", "filespec", " from directory ", "path",
                      " on drive ", "drive:", ".  If"});
    door::Link().WriteLine(
        "you do not specify a drive and/or path, current drive/path is assumed.");
}

// The extra question before every file of a directory goes; true for Yes.
bool AllFilesAgreed(const std::string& directory) {
    door::DoorLink& link = door::Link();
    link.SetColour(Cyan, Black);
    link.WriteLine("All files in " + directory + " will be deleted!");
    link.Write("Continue? ");
    return AskChoice(AllowedKeys(), "No", &YesNoWords) == 'Y';
}

}  // namespace

void DeleteCommand(std::string_view argument) {
    if (util::Contains(argument, "/?")) {
        ShowDeleteHelp();
        return;
    }
    door::DoorLink& link = door::Link();
    if (argument.empty()) {
        ShowError("Required parameter missing");
        return;
    }
    const ResolvedPath path = ResolvePath(argument);
    const std::string directory = path.DriveAndDirectory();
    platform::SearchRecord entry;
    if (FindFirst(directory + path.Mask, AllEntries, entry) != 0) {
        ShowDosError();
        return;
    }
    if (!ConfirmCommand("DEL " + directory + path.Mask)) {
        return;
    }
    // ResolvePath also gives this mask for "DEL ." and "DEL SUB\", so those reach the question
    // too.
    if (path.Mask == "*.*" && !AllFilesAgreed(directory)) {
        return;
    }
    std::uint32_t count = 0;
    link.SetForeground(LightGreen);
    do {
        // In a do-while loop continue jumps to the condition, so a passed-over entry still moves
        // the search on through FindNext.
        if (entry.Attribute & PassedOver) {
            continue;
        }
        if (entry.Attribute & platform::FileAttribute::ReadOnly) {
            link.WriteLine(entry.Name + " not deleted:  read-only file.");
            continue;
        }
        LastDosError =
            static_cast<std::int16_t>(platform::Dos().DeleteFile(directory + entry.Name));
        // The first failed deletion ends the command: files already gone stay gone, and no count
        // is written.
        if (LastDosError != 0) {
            ShowDosError();
            return;
        }
        door::Log().FileChanged(door::FileChange::Deleted, directory + entry.Name);
        ++count;
    } while (FindNext(entry) == 0);
    link.WriteLine("Deleted " + std::to_string(count) + " file(s)");
    // The loop ends when FindNext fails, so LastDosError is not 0 here. Code 18, no more files, is
    // the normal end and lies outside this range.
    if (LastDosError >= 1 && LastDosError <= 17) {
        ShowDosError();
    }
}

}  // namespace korax::files
