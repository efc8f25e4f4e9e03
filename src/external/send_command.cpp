#include "external/send_command.h"

#include <array>
#include <cstdio>
#include <memory>
#include <optional>

#include "commands/files/help_text.h"
#include "commands/files/paths.h"
#include "door/ansi_sequences.h"
#include "door/colours.h"
#include "door/door_link.h"
#include "door/session_log.h"
#include "external/child_frame.h"
#include "platform/line/fossil_driver.h"
#include "platform/line/line_handover.h"
#include "platform/system/services.h"
#include "startup/host_files.h"
#include "startup/settings.h"
#include "util/text.h"

namespace korax::external {

namespace {

using namespace door::Colour;
using files::LastDosError;

// Every directory entry is searched for; those SEND passes over are skipped
// in the loop.
using files::AllEntries;
using files::PassedOver;
constexpr std::uint8_t FirstRemotePortLimit = 16;  // ports from 16 on mean local mode
// What the command interpreter answers for a program it cannot find or run.
constexpr std::uint16_t InterpreterNotFound = 127;
constexpr std::uint16_t InterpreterCannotRun = 126;

void ShowSendHelp() {
    files::ShowUsage({"SEND [drive:][path]filespec"});
    files::WriteHighlighted({"Transmit all files matching ", "filespec", " in directory ", "path",
                             " on drive ", "drive:", ".  If you"});
    door::DoorLink& link = door::Link();
    link.WriteLine("omit the drive and/or directory, current drive/directory is assumed.  SEND");
    link.WriteLine(
        "will allow you to choose from any of the active protocols defined by Palisade.");
}

const startup::ProtocolRecord* Slot(char letter) {
    if (letter < 'A' || letter > 'Z') {
        return nullptr;
    }
    return &startup::ProtocolTable[static_cast<std::size_t>(letter - 'A')];
}

bool AnyActive() {
    for (const startup::ProtocolRecord& slot : startup::ProtocolTable) {
        if (slot.Active) {
            return true;
        }
    }
    return false;
}

void ShowMenu() {
    door::DoorLink& link = door::Link();
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (Slot(letter)->Active) {
            link.WriteLine(ProtocolMenuLine(letter, Slot(letter)->Name));
        }
    }
}

// Asks until the caller picks an active protocol; its letter.
char ChooseProtocol() {
    door::DoorLink& link = door::Link();
    files::AllowedKeys letters;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        letters.set(static_cast<unsigned char>(letter));
    }
    // The board may write the letter in either case; the slots are upper case.
    const char preset = util::UpperCase(std::string(1, door::DefaultProtocol)).front();
    const std::string defaultAnswer = preset == '\0' ? std::string() : std::string(1, preset);
    for (;;) {
        link.SetColour(Cyan, Black);
        link.Write("Select protocol ");
        const char letter = files::AskChoice(letters, defaultAnswer, nullptr);
        link.WriteLine("");
        const startup::ProtocolRecord* slot = Slot(letter);
        if (slot != nullptr && slot->Active) {
            return letter;
        }
        files::ShowError("That protocol isn't active");
        link.WriteLine("");
    }
}

// Runs the filled command line with the caller's line as the program's
// standard input and output; false, with LastDosError set, when it could
// not be run. The program's exit status goes into `status`.
bool RunProtocol(const std::string& line, std::uint16_t& status) {
    door::DoorLink& link = door::Link();
    link.FlushOutput();
    std::unique_ptr<platform::LineHandover> handover =
        platform::Fossil().HandOverLine(link.PortNumber());
    if (!handover) {
        link.RefreshStatus();
        if (link.CallLost()) {
            link.Leave();
        }
        LastDosError = platform::DosError::GeneralFailure;
        return false;
    }
    platform::ChildRequest request = InterpreterRequest(line);
    request.Line = handover.get();
    // The handover goes before the frame's last step, which leaves the
    // door (and closes the line) when the call was lost meanwhile.
    status = RunChild(request, ChildVariant::Send, [&handover] { handover.reset(); });
    if (LastDosError != 0) {
        return false;
    }
    // The shell ran but found no program to run: nothing was sent.
    if (status == InterpreterNotFound || status == InterpreterCannotRun) {
        LastDosError = status == InterpreterNotFound ? platform::DosError::FileNotFound
                                                     : platform::DosError::AccessDenied;
        return false;
    }
    return true;
}

// Sends each file the search found, from `entry` on, with the protocol in
// slot `letter`; how many were sent. The caller's stop at a pause, or a
// protocol program that could not run, ends the sending.
std::int32_t SendEach(platform::SearchRecord& entry, const std::string& directory, char letter,
                      const std::string& commandTemplate) {
    door::DoorLink& link = door::Link();
    const startup::ProtocolRecord& protocol = *Slot(letter);
    const std::optional<std::int64_t> lineSpeed = EstimateSpeed(
        link.ConnectSpeed, platform::Fossil().LineIsSocket(link.PortNumber()),
        startup::Settings.LineSpeed);
    std::int32_t sent = 0;
    for (platform::DosResult found = 0; found == 0; found = files::FindNext(entry)) {
        if (entry.Attribute & PassedOver) {
            continue;
        }
        const std::string file = directory + entry.Name;
        link.SetColour(LightGreen, Black);
        link.WriteLine("Ready to send " + file + " with " + protocol.Name);
        const std::optional<double> minutes =
            lineSpeed ? TransferMinutes(entry.Size, *lineSpeed) : std::nullopt;
        if (minutes) {
            link.WriteLine("Estimated " + MinutesText(*minutes) + " minutes");
        }
        if (minutes && link.MinutesLeft < *minutes) {
            files::ShowError("Insufficient time to receive file");
            link.SetForeground(LightGreen);
            continue;
        }
        if (files::PagePrompt()) {
            break;
        }
        std::uint16_t status = 0;
        const bool ran =
            RunProtocol(SendCommandLine(commandTemplate, link.ConnectSpeed, link.PortNumber() + 1,
                                        HostPathOf(file).value_or(file)),
                        status);
        if (ran) {
            door::Log().FileSent(letter, file, status);
        }
        if (link.CheckTime()) {
            link.Leave();
        }
        if (!ran) {
            files::ShowDosError();
            break;
        }
        // A program that ended otherwise (the caller cancelled, the
        // receiver never answered, a signal) did not deliver the file.
        if (status == 0) {
            ++sent;
        }
    }
    return sent;
}

}  // namespace

std::optional<std::int64_t> EstimateSpeed(std::int32_t connectSpeed, bool socketLine,
                                          std::optional<std::int64_t> lineSpeed) {
    if (lineSpeed) {
        return lineSpeed;
    }
    // A board writes one speed (38400, 115200) for every telnet caller: on
    // a socket it says nothing of how fast the caller really receives.
    if (socketLine) {
        return std::nullopt;
    }
    return connectSpeed;
}

std::optional<double> TransferMinutes(std::uint64_t size, std::int64_t lineSpeed) {
    const std::int64_t charactersPerSecond = lineSpeed / 10;
    if (charactersPerSecond <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(size) / charactersPerSecond / 60;
}

std::string MinutesText(double minutes) {
    // The largest 64-bit size at one character a second is a number of 18
    // digits; the buffer has room to spare.
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", minutes);
    return text;
}

std::string SendCommandLine(std::string_view commandTemplate, std::int32_t connectSpeed,
                            int comPort, std::string_view hostFile) {
    const std::string speed = std::to_string(connectSpeed);
    const std::string port = std::to_string(comPort);
    const std::string file = ShellQuote(hostFile);
    const std::array<TokenValue, 3> tokens = {TokenValue{"~CB", speed}, TokenValue{"~CP", port},
                                              TokenValue{"~PF", file}};
    return SubstituteTokens(commandTemplate, tokens);
}

std::string ProtocolMenuLine(char letter, std::string_view name) {
    return door::ColourSequence(Cyan, Black) + "[" + "\x1b[1;31m" + letter + "\x1b[0;36m" + "] " +
           std::string(name);
}

void SendFilesCommand(std::string_view argument) {
    if (util::Contains(argument, "/?")) {
        ShowSendHelp();
        return;
    }
    door::DoorLink& link = door::Link();
    if (link.PortNumber() >= FirstRemotePortLimit) {
        files::ShowError("You can not use SEND in local mode");
        return;
    }
    if (argument.empty()) {
        files::ShowError("Required parameter missing");
        return;
    }
    const files::ResolvedPath path = files::ResolvePath(argument);
    const std::string directory = path.DriveAndDirectory();
    platform::SearchRecord entry;
    if (files::FindFirst(directory + path.Mask, AllEntries, entry) != 0) {
        files::ShowDosError();
        return;
    }
    if (!AnyActive()) {
        files::ShowError("No protocol is active");
        return;
    }
    ShowMenu();
    const char letter = ChooseProtocol();
    const startup::ProtocolRecord& protocol = *Slot(letter);
    if (!files::ConfirmCommand("SEND w/" + protocol.Name + " " + directory + path.Mask)) {
        return;
    }

    const std::optional<std::string> prefix =
        ProgramDirectoryPrefix(startup::HostConfig.ProtocolDir);
    std::int32_t sent = 0;
    if (prefix) {
        sent = SendEach(entry, directory, letter, *prefix + protocol.SendCommand);
    } else {
        LastDosError = platform::DosError::PathNotFound;
        files::ShowDosError();
    }
    link.SetColour(LightGreen, Black);
    link.WriteLine("");
    link.WriteLine("Sent " + std::to_string(sent) + " file(s)");
}

}  // namespace korax::external
