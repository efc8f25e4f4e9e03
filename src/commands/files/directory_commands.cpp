/*
 * Shows, changes, makes and removes directories through the DOS services. ChangeDirCommand works
 * from the cached CurrentDirectory and has the cache read again after each attempt, so the prompt
 * and later relative paths follow the real state. MakeRemoveDirCommand builds the path, asks
 * through ConfirmCommand, calls DOS and logs the change if it succeeded. Both leave their DOS
 * result in LastDosError, from which ShowDosError takes its message.
 */
#include "commands/files/directory_commands.h"

#include <string>

#include "commands/files/paths.h"
#include "door/colours.h"
#include "door/door_link.h"
#include "door/session_log.h"
#include "platform/system/services.h"
#include "util/text.h"

namespace korax::files {

namespace {

using namespace door::Colour;

void ShowChangeDirHelp() {
    door::DoorLink& link = door::Link();
    link.SetColour(White, Black);
    link.WriteLine("");
    link.WriteLine("CHDIR [path]");
    link.WriteLine("CD [path]");
    link.WriteLine("");
    link.SetForeground(Cyan);
    link.Write("Changes the current directory to ");
    link.SetForeground(White);
    link.Write("path");
    link.SetForeground(Cyan);
    link.WriteLine(".  If you do not specify a path, CHDIR");
    link.WriteLine("displays the directory you are currently in.");
}

void ShowMakeRemoveDirHelp(const std::string& name, bool remove) {
    door::DoorLink& link = door::Link();
    link.SetColour(White, Black);
    link.WriteLine("");
    link.WriteLine(name + " [drive:][path]");
    // The first and third letters form the short name: "MKDIR" gives "MD", "RMDIR" gives "RD".
    link.WriteLine(std::string{name[0], name[2]} + " [drive:][path]");
    link.WriteLine("");
    link.SetForeground(Cyan);
    link.Write(remove ? "Removes" : "Creates a");
    link.Write(" directory named ");
    link.SetForeground(White);
    link.Write("path");
    link.SetForeground(Cyan);
    link.Write(" on drive ");
    link.SetForeground(White);
    link.Write("drive:");
    link.SetForeground(Cyan);
    link.WriteLine(".  If you do not specify a drive,");
    link.WriteLine("current drive is assumed.");
}

}  // namespace

void ChangeDirCommand(std::string_view argument) {
    if (util::Contains(argument, "/?")) {
        ShowChangeDirHelp();
        return;
    }
    door::DoorLink& link = door::Link();
    if (argument.empty()) {
        link.SetColour(LightGreen, Black);
        link.WriteLine(std::string(1, CurrentDrive) + ":" + CurrentDirectory);
        return;
    }
    std::string path = WithBackslashes(argument);
    // The empty argument has already returned, so front() has a character to read.
    if (path.front() != '\\') {
        path = CurrentDirectory + "\\" + path;
    }
    // CurrentDirectory is "\" in the root, so joining "SUB" there gives two leading backslashes,
    // of which one is removed. From "\A" the result is "\A\SUB" and nothing is cut.
    if (path.size() >= 2 && path[1] == '\\') {
        path.erase(0, 1);
    }
    LastDosError = static_cast<std::int16_t>(platform::Dos().ChangeDirectory(path));
    // Runs after a failure too. It does not assign LastDosError, so the test below still sees the
    // result of ChangeDirectory.
    RefreshCurrentDirectory();
    if (LastDosError != 0) {
        ShowDosError();
    }
}

void MakeRemoveDirCommand(std::string_view argument, bool remove) {
    const std::string name = remove ? "RMDIR" : "MKDIR";
    if (util::Contains(argument, "/?")) {
        ShowMakeRemoveDirHelp(name, remove);
        return;
    }
    if (argument.empty()) {
        ShowError("Required parameter missing");
        return;
    }
    std::string path = WithBackslashes(argument);
    // Only a path with neither a leading backslash nor a drive is completed, before the
    // confirmation, so that the question and the log show the full path.
    if (path.front() != '\\' && path.find(':') == std::string::npos) {
        path = std::string(1, CurrentDrive) + ":" + CurrentDirectory + "\\" + path;
    }
    if (!ConfirmCommand(name + " " + path)) {
        return;
    }
    platform::DosServices& dos = platform::Dos();
    LastDosError =
        static_cast<std::int16_t>(remove ? dos.RemoveDirectory(path) : dos.MakeDirectory(path));
    if (LastDosError != 0) {
        ShowDosError();
        return;
    }
    door::Log().FileChanged(remove ? door::FileChange::Removed : door::FileChange::Made, path);
}

}  // namespace korax::files
