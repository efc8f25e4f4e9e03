// EXT. The program is looked up in the DOS view (FindProgram) and run as the
// host program it is: directly, with the caller's words as its arguments in
// the case they were typed, or, for a batch file, through the command
// interpreter with every piece quoted, so that nothing the caller typed can
// act as shell syntax.
#include "external/ext_command.h"

#include <string>
#include <vector>

#include "commands/files/help_text.h"
#include "commands/files/paths.h"
#include "door/colours.h"
#include "door/door_link.h"
#include "external/child_frame.h"
#include "startup/settings.h"
#include "util/text.h"

namespace korax::external {

namespace {

namespace Colour = door::Colour;

void ShowExtHelp() {
    door::DoorLink& link = door::Link();
    files::ShowUsage({"EXT command"});
    files::WriteHighlighted(
        {"Execute the external command specified by ", "command", ".  Command should include all"});
    link.WriteLine("command-line parameters required by the program you are executing.");
    link.WriteLine("");
    link.SetForeground(Colour::LightRed);
    link.WriteLine("WARNING:  DO NOT EXECUTE COMMANDS THAT REQUIRE USER INPUT!");
}

bool IsBatchFile(std::string_view found) {
    return found.ends_with("BAT");
}

}  // namespace

void ExtCommand(std::string_view argument, std::string_view typed) {
    door::DoorLink& link = door::Link();
    if (util::Contains(argument, "/?")) {
        ShowExtHelp();
        return;
    }
    if (startup::Settings.ExternalCommandsDisabled) {
        files::ShowError("You are not authorized to use EXTernal commands");
        return;
    }
    if (argument.empty()) {
        files::ShowError("Required parameter missing");
        return;
    }
    // The typed text has the same length and blanks as the argument, so both
    // split at the same place.
    if (typed.size() != argument.size()) {
        typed = argument;
    }
    const std::size_t space = argument.find(' ');
    const std::string name = util::Trim(argument.substr(0, space));
    const std::string_view parameters =
        space == std::string_view::npos ? std::string_view() : typed.substr(space + 1);
    const std::string found = FindProgram(name);
    if (found.empty()) {
        files::ShowError("Bad command or filename");
        return;
    }
    if (!files::ConfirmCommand("EXT " + found + " " + std::string(parameters))) {
        return;
    }
    const std::optional<std::string> program = HostPathOf(found);
    if (!program) {
        files::LastDosError = platform::DosError::FileNotFound;
        files::ShowDosError();
        return;
    }
    platform::ChildRequest request = DirectRequest(*program, BlankSeparatedWords(parameters));
    if (IsBatchFile(found)) {
        // The interpreter runs the same words, each quoted.
        request = InterpreterRequest(ChildCommandLine(request));
    }
    request.CallersProgram = true;
    const std::uint16_t status = RunChild(request, ChildVariant::Ext);
    if (files::LastDosError != 0) {
        files::ShowDosError();
        return;
    }
    link.SetColour(Colour::LightGreen, Colour::Black);
    link.WriteLine("");
    link.WriteLine("Process exit code:  " + std::to_string(status));
}

}  // namespace korax::external
