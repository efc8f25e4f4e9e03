// The main loop and the dispatch of command words to their routines.
#include "shell/shell.h"

#include <array>

#include "commands/files/copy_move_command.h"
#include "commands/files/delete_command.h"
#include "commands/files/dir_command.h"
#include "commands/files/directory_commands.h"
#include "commands/files/paths.h"
#include "commands/files/rename_command.h"
#include "commands/files/type_command.h"
#include "commands/files/vol_command.h"
#include "commands/info/date_time_commands.h"
#include "commands/info/info_commands.h"
#include "door/colours.h"
#include "door/door_link.h"
#include "door/session_log.h"
#include "external/archive_commands.h"
#include "external/ext_command.h"
#include "external/send_command.h"
#include "platform/system/services.h"
#include "shell/command_table.h"
#include "shell/line_editor.h"

namespace korax::shell {

namespace Colour = door::Colour;

namespace {

using CommandRoutine = void (*)(std::string_view argument);

// The argument is dropped; the parameter is there so that the routine fits the table, where HELP
// and "?" share it.
void Help(std::string_view) {
    info::HelpCommand();
}
void MakeDir(std::string_view argument) {
    files::MakeRemoveDirCommand(argument, false);
}
void RemoveDir(std::string_view argument) {
    files::MakeRemoveDirCommand(argument, true);
}
void Copy(std::string_view argument) {
    files::CopyMoveCommand(argument, false);
}
void Move(std::string_view argument) {
    files::CopyMoveCommand(argument, true);
}
// DIRD and DIR run the same routine and differ only in the number passed, 16 here and 63 in
// DirAll.
void DirDirectories(std::string_view argument) {
    files::DirCommand(argument, 16);
}
void DirAll(std::string_view argument) {
    files::DirCommand(argument, 63);
}

// Routines by command index; an empty slot is a command whose routine this
// build does not have yet: the loop simply goes on.
constexpr std::array<CommandRoutine, 29> Dispatch = [] {
    // Slots not set below stay null. These are 0, no match; 14, EXIT, which acts through the
    // return value of ExecuteLine; and 22, EXT, which ExecuteLine calls itself because it takes
    // two arguments.
    std::array<CommandRoutine, 29> table{};
    table[1] = files::ChangeDirCommand;
    table[2] = files::ChangeDirCommand;
    table[3] = MakeDir;
    table[4] = MakeDir;
    table[5] = RemoveDir;
    table[6] = RemoveDir;
    table[7] = DirDirectories;
    table[8] = DirAll;
    table[9] = files::DeleteCommand;
    table[10] = files::DeleteCommand;
    table[11] = Copy;
    table[12] = Move;
    table[13] = info::ClsCommand;
    table[15] = files::RenameCommand;
    table[16] = files::RenameCommand;
    table[17] = info::DateCommand;
    table[18] = info::TimeCommand;
    table[20] = Help;
    table[19] = files::VolCommand;
    table[21] = info::VerCommand;
    table[23] = external::SendFilesCommand;
    table[24] = files::TypeCommand;
    table[25] = external::IflCommand;
    table[26] = external::ZipCommand;
    table[27] = external::UnzipCommand;
    table[28] = Help;
    return table;
}();

void ChangeDrive(const std::string& word) {
    platform::DosServices& dos = platform::Dos();
    const char drive = word.front();
    dos.SelectDrive(drive);
    // Success is judged by asking for the current drive again: if it is not the one selected, the
    // drive is reported as invalid.
    files::LastDosError = dos.CurrentDrive() == drive ? 0 : platform::DosError::InvalidDrive;
    if (files::LastDosError != 0) {
        files::ShowDosError();
    }
    // Done after a failure too, so that the next prompt shows the drive that is really current.
    files::RefreshCurrentDirectory();
}

// Only a capital letter and a colon match: "C:" does, "C:\" and "c:" do not.
bool IsDriveChange(const std::string& word) {
    return word.size() == 2 && word[0] >= 'A' && word[0] <= 'Z' && word[1] == ':';
}

}  // namespace

bool ExecuteLine(const std::string& line) {
    door::Log().CommandLine(line);
    const ParsedLine parsed = ParseCommandLine(line);
    if (parsed.Index == CommandIndex::Ext) {
        external::ExtCommand(parsed.ArgumentText, parsed.ArgumentAsTyped);
    } else if (parsed.Index != CommandIndex::None) {
        // The table has 29 slots so that indexes 1 to 28 can be used as they are, without
        // subtracting one.
        if (const CommandRoutine routine = Dispatch[parsed.Index]) {
            routine(parsed.ArgumentText);
        }
    } else if (IsDriveChange(parsed.CommandWord)) {
        ChangeDrive(parsed.CommandWord);
    } else {
        files::ShowError("Bad command or filename");
    }
    // Set after the command has run. A blank line replaces the F1/F3 template too, while
    // RememberRunLine leaves it out of the history.
    PreviousLine = line;
    RememberRunLine(line);
    return parsed.CommandWord == "EXIT";
}

void RunShell() {
    door::DoorLink& link = door::Link();
    link.ChooseCharset();
    door::Log().Start(link);
    link.SetColour(Colour::LightGrey, Colour::Black);
    info::ClsCommand("");
    files::RefreshCurrentDirectory();
    info::VerCommand("");
    for (;;) {
        // Set again on each pass, since a command may have left another colour behind.
        link.SetColour(Colour::LightGrey, Colour::Black);
        link.WriteLine("");
        // The prompt must be on the screen before ReadCommandLine is called: the editor takes the
        // cursor's place at that moment as the start of the line.
        link.Write(std::string(1, files::CurrentDrive) + ":" + files::CurrentDirectory + ">");
        const std::string line = ReadCommandLine();
        // The line end of Enter reaches the caller before the command's
        // work begins, however long that takes.
        link.FlushOutput();
        if (ExecuteLine(line)) {
            break;
        }
    }
    link.WriteLine("");
    link.Leave();
}

}  // namespace korax::shell
