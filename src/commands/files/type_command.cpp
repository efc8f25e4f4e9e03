// The file's bytes go out as they are, so ANSI sequences in it take effect
// on both screens; only the line ends are the door's own (and, for a caller
// whose terminal decodes UTF-8, the form of the characters from 128 up). CR LF, LF alone
// and CR alone each end a line, and a Ctrl-Z ends the file.
#include "commands/files/type_command.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "commands/files/help_text.h"
#include "commands/files/paths.h"
#include "door/door_link.h"
#include "util/text.h"
#include "util/text_reader.h"

namespace korax::files {

namespace {

constexpr std::uint8_t PageLines = 23;

void ShowTypeHelp() {
    ShowUsage({"TYPE [drive:][path][filespec] [/P]"});
    WriteHighlighted({"Displays file named ", "filespec", " in directory ", "path", " on drive ",
                      "drive:", ".  Wildcards are"});
    door::DoorLink& link = door::Link();
    link.WriteLine("not allowed.");
    link.WriteLine("");
    WriteHighlighted({"", "/P", "  Causes TYPE to pause after each screenful of information."});
}

}  // namespace

void TypeCommand(std::string_view argument) {
    if (util::Contains(argument, "/?")) {
        ShowTypeHelp();
        return;
    }
    door::DoorLink& link = door::Link();
    if (argument.empty()) {
        ShowError("Required parameter missing");
        return;
    }
    std::string rest(argument);
    const bool pause = TakeSwitch(rest, "/P");
    const ResolvedPath path = ResolvePath(rest);
    if (path.Mask.find_first_of("*?") != std::string::npos) {
        ShowError("Bad command or filename");
        return;
    }
    util::TextReader file;
    LastDosError = static_cast<std::int16_t>(
        file.Open(path.DriveAndDirectory() + path.Mask, util::TextReader::EndMark::CtrlZ));
    if (LastDosError != 0) {
        ShowDosError();
        return;
    }
    std::uint8_t lineCounter = 0;
    std::string spill;  // the batches that are not taken from the reader's buffer itself
    while (!file.AtEnd()) {
        // As many lines at a time as the line takes without waiting, so that
        // a long file costs a call on the line per buffer rather than per
        // line, and the space bar is still looked at whenever the door would
        // wait for the line anyway. A space already waiting stops the file
        // after the next line. A page of /P ends a batch.
        const std::size_t room =
            link.PeekKey() == ' ' ? 1 : std::max<std::size_t>(link.OutputRoom(), 1);
        std::size_t taken = 0;
        const std::string_view lines =
            file.TakeLines(spill, door::DoorLink::LineEnd, room,
                           pause ? PageLines - lineCounter : SIZE_MAX, taken);
        if (pause) {
            lineCounter = static_cast<std::uint8_t>(lineCounter + taken);
        }
        link.WriteTextLines(lines);
        if (file.Error() != 0) {
            break;
        }
        if (link.PeekKey() == ' ') {
            ShowError("User abort");
            link.ReadKey();
            return;
        }
        if (pause && lineCounter == PageLines) {
            if (PagePrompt()) {
                return;
            }
            lineCounter = 0;
        }
    }
    // A failed read is told wherever it came to light: within a batch, or in
    // the loop's test for the end when a batch happened to end just before it.
    LastDosError = static_cast<std::int16_t>(file.Error());
    if (LastDosError != 0) {
        ShowDosError();
    }
}

}  // namespace korax::files
