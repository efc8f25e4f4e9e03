// What every file command shares: the caller's present drive and directory,
// the last DOS result, path resolution, DOS errors in words, the pause
// between screenfuls, one-key questions and the careful-mode confirmation.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_services.h"

namespace korax::files {

// The cached current drive letter and its directory without the drive prefix,
// beginning with a backslash ("\" for the root). Refreshed at start-up, after
// a drive change and by CD.
extern char CurrentDrive;
extern std::string CurrentDirectory;

// The result code of the last DOS operation; 0 for success.
extern std::int16_t LastDosError;

// The search attribute that finds every kind of entry.
constexpr std::uint16_t AllEntries = 63;
// What the file commands pass over in silence among the entries found: the
// label, directories, and hidden and system files.
constexpr std::uint8_t PassedOver =
    platform::FileAttribute::VolumeLabel | platform::FileAttribute::Directory |
    platform::FileAttribute::Hidden | platform::FileAttribute::System;

// Asks DOS for the current directory of the current drive and caches it.
void RefreshCurrentDirectory();

struct ResolvedPath {
    char Drive = 'C';
    std::string Directory;  // begins and ends with a backslash
    std::string Mask;       // the last component

    // "C:\WORK\": the drive and the directory, for a name to follow.
    std::string DriveAndDirectory() const { return std::string(1, Drive) + ":" + Directory; }
};

// Splits a drive/path/filespec argument; never fails. "/" separates like
// "\", as the DOS services take it.
ResolvedPath ResolvePath(std::string_view argument);

// Takes the first occurrence of a switch ("/P") out of the argument and
// trims the rest; true when it was there.
bool TakeSwitch(std::string& argument, std::string_view flag);

// The argument with every "/" read as "\".
std::string WithBackslashes(std::string_view text);

// The directory search of DOS; both store their result in LastDosError.
platform::DosResult FindFirst(std::string_view pattern, std::uint16_t attributes,
                              platform::SearchRecord& record);
platform::DosResult FindNext(platform::SearchRecord& record);

// Writes the message for LastDosError as one line, in light red.
void ShowDosError();
// An error or refusal on a line of its own, light red on black; the session
// log keeps it.
void ShowError(std::string_view message);
// The message text for a DOS result code.
std::string DosErrorMessage(int code);

// The pause between screenfuls; true when the caller chose to stop.
bool PagePrompt();

using ChoiceWords = std::array<std::string_view, 5>;
extern const ChoiceWords YesNoAllWords;
extern const ChoiceWords YesNoWords;
using AllowedKeys = std::bitset<256>;

// Writes the answers after a question and waits for an allowed key; Words
// may be null. Returns the chosen key in upper case.
char AskChoice(AllowedKeys allowed, std::string_view defaultAnswer, const ChoiceWords* words);

// The careful-mode question; true to go ahead.
bool ConfirmCommand(std::string_view commandText);

}  // namespace korax::files
