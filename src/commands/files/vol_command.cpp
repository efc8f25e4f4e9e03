/*
 * Looks for a volume-label entry in the root of the chosen drive and words the answer from the
 * search's result code. The drive is the argument's first character, or the cached current drive
 * when there is no argument. FindFirst also leaves its code in LastDosError, which is where
 * ShowDosError picks up a real failure.
 */
#include "commands/files/vol_command.h"

#include <string>

#include "commands/files/paths.h"
#include "door/colours.h"
#include "door/door_link.h"
#include "util/text.h"

namespace korax::files {

namespace {

using namespace door::Colour;

void ShowVolHelp() {
    door::DoorLink& link = door::Link();
    link.SetColour(White, Black);
    link.WriteLine("");
    link.WriteLine("VOL [drive:]");
    link.WriteLine("");
    link.SetForeground(Cyan);
    link.Write("Display the volume label on drive ");
    link.SetForeground(White);
    link.Write("drive:");
    link.SetForeground(Cyan);
    link.WriteLine(".  If you omit the drive, current drive");
    link.WriteLine("is assumed.");
}

}  // namespace

void VolCommand(std::string_view argument) {
    if (util::Contains(argument, "/?")) {
        ShowVolHelp();
        return;
    }
    // Only the first character counts: D:, D and DATA all mean drive D.
    const char letter = argument.empty() ? CurrentDrive : argument.front();
    platform::SearchRecord label;
    const platform::DosResult result =
        FindFirst(std::string(1, letter) + ":\\*.*", platform::FileAttribute::VolumeLabel, label);
    // NoMoreFiles is an ordinary answer here, a drive without a label, so it goes on to the output
    // below. Any other non-zero code is reported as an error.
    if (result != 0 && result != platform::DosError::NoMoreFiles) {
        ShowDosError();
        return;
    }
    door::DoorLink& link = door::Link();
    link.SetColour(LightGreen, Black);
    link.WriteLine("");
    if (result == 0) {
        link.WriteLine("Volume in drive " + std::string(1, letter) + " is " + label.Name);
    } else {
        link.WriteLine("Volume in drive " + std::string(1, letter) + " has no label");
    }
}

}  // namespace korax::files
