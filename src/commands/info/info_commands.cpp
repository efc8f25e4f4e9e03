// HELP shows the version block and the command words; VER the banner and the
// environment; CLS clears both screens.
#include "commands/info/info_commands.h"

#include <array>
#include <string>

#include "door/colours.h"
#include "door/door_link.h"
#include "platform/system/services.h"
#include "shell/command_table.h"
#include "util/text.h"
#include "util/windows.h"

namespace korax::info {

namespace Colour = door::Colour;

namespace {

// Nine words of eight columns fill 72 columns, which leaves a row short of the edge of an
// 80-column screen.
constexpr std::size_t WordsPerRow = 9;
constexpr std::size_t WordWidth = 8;

// The per-command help of VER and CLS: the name in white, one cyan line.
void ShowCommandHelp(std::string_view name, std::string_view description) {
    door::DoorLink& link = door::Link();
    link.SetColour(Colour::White, Colour::Black);
    link.WriteLine("");
    link.WriteLine(name);
    link.WriteLine("");
    link.SetForeground(Colour::Cyan);
    link.WriteLine(description);
}

}  // namespace

void VerCommand(std::string_view argument) {
    if (util::Contains(argument, "/?")) {
        ShowCommandHelp("VER",
                        "Display KORAX version and copyright information and environment "
                        "information");
        return;
    }
    door::DoorLink& link = door::Link();
    const platform::DosVersion version = platform::Dos().Version();
    // Only the foreground is set, so the block keeps whatever background is in force.
    link.SetForeground(Colour::Yellow);
    link.WriteLine("");
    link.WriteLine(BannerLine);
    link.WriteLine(CopyrightLine);
    link.WriteLine("");
    // The line is left open here; the Windows test below ends it in both branches, either with the
    // Windows version or with nothing more.
    link.Write("Running under DOS v" + std::to_string(version.Major) + "." +
               std::to_string(version.Minor));
    if (util::WindowsInfo.WindowsRunning) {
        link.WriteLine(", Windows v" + std::to_string(util::WindowsInfo.WindowsMajor) + "." +
                       std::to_string(util::WindowsInfo.WindowsMinor));
    } else {
        link.WriteLine("");
    }
    // The driver's identification is shown only in a remote session.
    if (link.IsRemote()) {
        link.WriteLine(link.DriverId());
    }
}

void HelpCommand() {
    door::DoorLink& link = door::Link();
    // HELP opens with the same block as VER, so a change to VER's output shows up here as well.
    VerCommand("");
    // VER leaves the foreground yellow, so the colour is set again before the help text.
    link.SetColour(Colour::Cyan, Colour::Black);
    link.WriteLine("");
    link.Write("Following is a list of valid KORAX commands.  Type");
    link.SetForeground(Colour::White);
    link.Write(" CMD /? ");
    link.SetForeground(Colour::Cyan);
    link.WriteLine("for help on a");
    link.WriteLine("specific command.");
    link.WriteLine("");
    link.SetForeground(Colour::White);
    for (std::size_t i = 0; i < shell::CommandTable.size(); ++i) {
        link.Write(util::PadRight(shell::CommandTable[i], WordWidth));
        // A row ends after every ninth word and after the last one. Since both cases share one
        // test, a table of exactly 18 words ends with one line break and no empty row.
        if ((i + 1) % WordsPerRow == 0 || i + 1 == shell::CommandTable.size()) {
            link.WriteLine("");
        }
    }
}

// The local window is cleared in every case. The escape sequence that erases the display goes out
// only when ANSI is enabled, since a terminal without it would show the characters as text.
void ClsCommand(std::string_view argument) {
    if (util::Contains(argument, "/?")) {
        ShowCommandHelp("CLS", "Clear the screen.");
        return;
    }
    door::DoorLink& link = door::Link();
    platform::Screen().ClearWindow();
    if (link.AnsiEnabled) {
        link.Send("\x1b[2J");
    }
}

}  // namespace korax::info
