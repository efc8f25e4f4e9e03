// The child-program frame shared by EXT, SEND and the archive commands, and
// the helpers that build what a child is given.
//
// A line for the command interpreter is built from quoted pieces: every host
// path and every piece of caller-typed text goes through ShellQuote, so that
// nothing of it can act as shell syntax; only the board's own template text
// (which the sysop wrote) stays shell text. Template tokens are filled by
// SubstituteTokens in one pass over the template's own text.
//
// Use from a command:
//
//   ChildRequest request = InterpreterRequest(filledTemplate);   // sh -c line
//   request.OutputFile = *HostPathOf(tempName);                  // archives
//   request.Line = &handOver;                                    // SEND
//   const std::uint16_t status = RunChild(request, ChildVariant::Archive);
//   if (files::LastDosError != 0) { files::ShowDosError(); ... }
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/child_programs.h"

namespace korax::external {

// Which steps of the frame a command takes: EXT the watchdog, the clean
// screen and the port re-activation; SEND the clean screen and the port;
// the archive commands neither.
enum class ChildVariant { Ext, Send, Archive };

// The text as one single-quoted shell word: every byte in it stands for
// itself ('\'' for a quote).
std::string ShellQuote(std::string_view text);
// Each word quoted so, blanks between them.
std::string ShellQuoteWords(std::span<const std::string> words);

// The words of a text the caller typed: split at blanks, where a run of
// blanks separates and is no word.
std::vector<std::string> BlankSeparatedWords(std::string_view text);

// The template with the first occurrence of the token replaced by the
// value; unchanged when the token does not occur. Nothing is cut: a cut
// command line would run something else.
std::string SubstituteToken(std::string_view templateText, std::string_view token,
                            std::string_view value);

struct TokenValue {
    std::string_view Token;
    std::string_view Value;
};

// Several tokens filled in one pass: each token's first occurrence in the
// template's own text is replaced, and a value put in is never searched for
// tokens (an archive named ~AI.ZIP pulls nothing into the line).
std::string SubstituteTokens(std::string_view templateText, std::span<const TokenValue> values);

// True when DOS reports attributes for the name and it is neither a
// directory nor a volume label. A name with wildcards exists when it
// matches at least one file.
bool FileExists(std::string_view name);

// The program file a name stands for, as the DOS search found it ("ARJ.EXE"
// in the current directory, "C:\UTIL\ARJ.EXE" from the PATH), or the empty
// text. Eight candidates in order: the name, .COM, .EXE and .BAT as written;
// then for each of the same four, as written and in every directory of
// SavedPath. A name with wildcards names no program.
std::string FindProgram(std::string_view name);

// The host path of the command interpreter: COMSPEC, or /bin/sh.
std::string CommandInterpreter();

// The host directory of the current DOS directory; empty when it lies on
// no drive (the child then runs in the door's own).
std::string CurrentHostDirectory();

// The host path a DOS path names, or nullopt when it lies on no drive.
std::optional<std::string> HostPathOf(std::string_view dosPath);

// The host path of a DOS directory ("C:\OUT\" is "/srv/out"), or nullopt
// when it lies on no drive.
std::optional<std::string> HostDirectoryOf(std::string_view dosDirectory);

// A board's program directory (ArchiverDir, ProtocolDir) as the start of a
// shell line: its host path, quoted, with a separator, so that
// "'/opt/arc/'unzip" is one word; empty when the setting is empty (the
// program is found along the host PATH); nullopt when it lies on no drive.
std::optional<std::string> ProgramDirectoryPrefix(std::string_view dosDirectory);

// A program run directly, without any shell: its host path and its words.
platform::ChildRequest DirectRequest(std::string hostProgram, std::vector<std::string> words);
// A line run through the command interpreter ("/C line").
platform::ChildRequest InterpreterRequest(std::string line);

// The program and its arguments as one shell line, each word quoted: what
// the session log keeps of a child.
std::string ChildCommandLine(const platform::ChildRequest& request);

// The frame: watchdog on (EXT, when WatchdogEnabled), the local screen
// saved, a clean screen (EXT, SEND), the child run in the current
// directory, the port re-activated (EXT, SEND), watchdog off, the screen
// restored, beforeStatusLine (SEND gives the line back there), the status
// line redrawn.
//
// LastDosError is 0, or the DOS code when the program could not be
// started. Returns the exit status word. When the door was asked to end or
// the call was lost on the watchdog while the child ran, the child has been
// ended and the door ends through Leave after the frame's last step.
std::uint16_t RunChild(const platform::ChildRequest& request, ChildVariant variant,
                       const std::function<void()>& beforeStatusLine = {});

}  // namespace korax::external
