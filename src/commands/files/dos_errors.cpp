// DOS errors in words, and the cached current drive and directory.
#include <array>

#include "commands/files/paths.h"
#include "door/colours.h"
#include "door/door_link.h"
#include "door/session_log.h"
#include "platform/system/services.h"
#include "util/text.h"

namespace korax::files {

namespace Colour = door::Colour;

// These two cache what DOS reports and are what relative paths are built on. Call
// RefreshCurrentDirectory after anything that changes the drive or directory, or they go stale.
char CurrentDrive = 'C';
std::string CurrentDirectory = "\\";
// 0 means success. Each search, deletion or directory call overwrites it, so read it before making
// the next one.
std::int16_t LastDosError = 0;

namespace {

struct DosMessage {
    int Code;
    std::string_view Text;
};

// Codes 2 and 18 share a text. The size must follow the rows: too many do not compile, too few
// leave entries with code 0 and an empty text.
constexpr std::array<DosMessage, 23> DosMessages = {{
    {2, "File not found"},
    {18, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "Access denied"},
    {6, "Invalid handle"},
    {8, "Not enough memory"},
    {10, "Invalid environment"},
    {11, "Invalid format"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {150, "Disk is write-protected"},
    {152, "Drive not ready"},
    {154, "CRC error in data"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector Not Found"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
}};

}  // namespace

// Drive 0 asks for the current drive. "C:\GAMES" splits into 'C' and "\GAMES"; an empty answer
// falls back to 'C' and the root.
void RefreshCurrentDirectory() {
    const std::string full = platform::Dos().CurrentDirectoryOf(0);
    CurrentDrive = full.empty() ? 'C' : full.front();
    // A directory longer than DOS shows is kept whole: cutting it would make
    // the prompt and relative paths name another directory.
    CurrentDirectory = full.size() > 2 ? full.substr(2) : std::string("\\");
}

std::string DosErrorMessage(int code) {
    for (const DosMessage& message : DosMessages) {
        if (message.Code == code) {
            return std::string(message.Text);
        }
    }
    // A code without a row still gets a message, such as "I/O Error 12".
    return "I/O Error " + std::to_string(code);
}

void ShowDosError() {
    ShowError(DosErrorMessage(LastDosError));
}

// Leaves light red on black set, so a caller that writes on must choose its own colour.
void ShowError(std::string_view message) {
    door::DoorLink& link = door::Link();
    link.SetColour(Colour::LightRed, Colour::Black);
    link.WriteLine(message);
    door::Log().ErrorShown(message);
}

}  // namespace korax::files
