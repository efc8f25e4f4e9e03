// Path resolution, the directory search with LastDosError, the pause between
// screenfuls, one-key questions and the careful-mode confirmation.
#include "commands/files/paths.h"

#include <string>

#include "door/colours.h"
#include "door/door_link.h"
#include "door/session_log.h"
#include "platform/system/services.h"
#include "startup/settings.h"
#include "util/local_keys.h"
#include "util/text.h"

namespace korax::files {

namespace {

using namespace door::Colour;

constexpr std::uint8_t Enter = 13;
constexpr char NoDefault = '\0';

// Changes a to z only; digits, Enter and codes above 127 pass through as they are.
char UpperKey(std::uint8_t key) {
    return static_cast<char>(key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key);
}

// One key from either side. An extended key (0, then its scan code) is
// taken whole, so its scan code can neither answer a question nor reach the
// next input; `extended` tells it was one.
char ReadWholeKey(bool& extended) {
    door::DoorLink& link = door::Link();
    const std::uint8_t key = link.ReadKey();
    extended = key == 0;
    if (extended) {
        link.ReadKey();
    }
    return static_cast<char>(key);
}

}  // namespace

// The first letter of each word is its answer key. Letters must be capitals, because AskChoice
// raises the key before comparing, and must differ within a list. Slot 0 must be filled; other
// empty slots are skipped.
const ChoiceWords YesNoAllWords = {"Yes", "No", "All", "", ""};
const ChoiceWords YesNoWords = {"Yes", "No", "", "", ""};

std::string WithBackslashes(std::string_view text) {
    std::string result(text);
    for (char& character : result) {
        if (character == '/') {
            character = '\\';
        }
    }
    return result;
}

// Removes the first occurrence, wherever it stands, and compares case exactly. The trim closes the
// gap: "*.TXT /P" becomes "*.TXT".
bool TakeSwitch(std::string& argument, std::string_view flag) {
    const std::size_t at = argument.find(flag);
    if (at == std::string::npos) {
        return false;
    }
    argument.erase(at, flag.size());
    argument = util::Trim(argument);
    return true;
}

// Makes the argument absolute, then cuts it at the backslashes; whatever follows the last one is
// the mask. With current directory "\A\B", "X\*.TXT" gives directory "\A\B\X\" and mask "*.TXT".
// Directory always starts and ends with a backslash, which callers rely on when they append a
// name.
ResolvedPath ResolvePath(std::string_view argument) {
    ResolvedPath resolved;
    std::string rest = WithBackslashes(argument);
    resolved.Drive = CurrentDrive;
    std::string directory = CurrentDirectory;
    // A colon counts as a drive mark only as the second character.
    if (rest.find(':') == 1) {
        resolved.Drive = rest.front();
        rest.erase(0, 2);
    }
    // Each drive has a current directory of its own, so a relative path on another drive must
    // start from that one. 'D' (68) asks for drive 4.
    if (resolved.Drive != CurrentDrive) {
        const std::string full =
            platform::Dos().CurrentDirectoryOf(static_cast<unsigned char>(resolved.Drive) - 64);
        directory = full.size() > 2 ? full.substr(2) : std::string("\\");
    }
    if (directory.empty() || directory.back() != '\\') {
        directory += '\\';
    }
    // Must come before the join below, so that "D:" alone means all files in that drive's current
    // directory.
    if (rest.empty() || rest == ".") {
        rest = "*.*";
    }
    if (rest.front() != '\\') {
        rest = directory + rest;
    }
    resolved.Directory = "\\";
    // Directory already holds the leading backslash, so it is taken off here and not added twice.
    rest.erase(0, 1);
    for (std::size_t slash = rest.find('\\'); slash != std::string::npos; slash = rest.find('\\')) {
        resolved.Directory += rest.substr(0, slash + 1);
        rest.erase(0, slash + 1);
    }
    // From "\A\B", ".." arrives as directory "\A\B\" and mask "..": the closing backslash goes,
    // then "B", which leaves "\A\" with mask "*.*".
    if (rest == ".." && resolved.Directory != "\\") {
        resolved.Directory.pop_back();
        const std::size_t lastStart = resolved.Directory.rfind('\\') + 1;
        const std::string last = resolved.Directory.substr(lastStart);
        // From "\A\B", "..\.." gets here with "\A\B\.." and becomes "\A\B\..\..\".
        if (last == "." || last == "..") {
            // Taking away a "." or ".." would name another directory than
            // the one meant: the parent is left for DOS to find instead.
            resolved.Directory += "\\..\\";
        } else {
            resolved.Directory.erase(lastStart);
        }
        rest = "*.*";
    }
    // A path that ends in a backslash has no mask of its own and means everything in that
    // directory.
    if (rest.empty()) {
        rest = "*.*";
    }
    resolved.Mask = rest;
    return resolved;
}

// Commands search through this pair and not through DOS directly, because they test LastDosError
// after their loops to see why the search ended.
platform::DosResult FindFirst(std::string_view pattern, std::uint16_t attributes,
                              platform::SearchRecord& record) {
    const platform::DosResult result = platform::Dos().FindFirst(pattern, attributes, record);
    LastDosError = static_cast<std::int16_t>(result);
    return result;
}

platform::DosResult FindNext(platform::SearchRecord& record) {
    const platform::DosResult result = platform::Dos().FindNext(record);
    LastDosError = static_cast<std::int16_t>(result);
    return result;
}

bool PagePrompt() {
    door::DoorLink& link = door::Link();
    std::uint8_t foreground = 0;
    std::uint8_t background = 0;
    // The listing goes on after the prompt without setting its colours again, so the present ones
    // are kept here and restored below.
    util::GetTextColours(foreground, background);
    link.SetColour(LightRed, Black);
    link.Write("Press ");
    link.SetForeground(White);
    link.Write("N");
    link.SetForeground(LightRed);
    link.Write(" to stop, any other key to continue . . .");
    bool extended = false;
    const char key = ReadWholeKey(extended);
    // The extended test matters for the reader's intent only: an arrow or function key counts as
    // any other key and continues.
    const bool stop = !extended && (key == 'N' || key == 'n');
    link.SetColour(foreground, background);
    link.WriteLine("");
    return stop;
}

// Writes the choices, waits for a permitted key and returns it as a capital. Without words, the
// caller's set decides and must hold a key that can be typed, or the wait never ends. With words,
// the set is rebuilt from their first letters, which is why callers pass an empty one. The set is
// a copy, so the caller's own does not change.
char AskChoice(AllowedKeys allowed, std::string_view defaultAnswer, const ChoiceWords* words) {
    door::DoorLink& link = door::Link();
    link.SetColour(Cyan, Black);
    link.Write(" (");
    link.SetForeground(White);
    if (words == nullptr) {
        // Shows just the lowest and highest permitted printable keys: a set of 1, 2 and 5 reads
        // "1-5", yet 3 and 4 are still refused below.
        int low = 126;
        for (int code = 32; code <= 126; ++code) {
            if (allowed[code]) {
                low = code;
                break;
            }
        }
        int high = low;
        for (int code = 126; code >= low; --code) {
            if (allowed[code]) {
                high = code;
                break;
            }
        }
        link.Write(std::string(1, static_cast<char>(low)));
        link.SetForeground(Cyan);
        link.Write("-");
        link.SetForeground(White);
        link.Write(std::string(1, static_cast<char>(high)));
        link.SetForeground(Cyan);
    } else {
        allowed.reset();
        const ChoiceWords& list = *words;
        allowed.set(static_cast<unsigned char>(list[0].front()));
        link.Write(list[0]);
        link.SetForeground(Cyan);
        for (std::size_t slot = 1; slot < list.size(); ++slot) {
            if (list[slot].empty()) {
                continue;
            }
            link.Write("/");
            link.SetForeground(White);
            link.Write(list[slot]);
            allowed.set(static_cast<unsigned char>(list[slot].front()));
            link.SetForeground(Cyan);
        }
    }
    // Only the first letter of the default counts as its key, so "No" gives 'N'. Enter is added to
    // the set along with it.
    const char defaultKey = defaultAnswer.empty() ? NoDefault : defaultAnswer.front();
    if (defaultKey != NoDefault) {
        link.Write(") [");
        link.SetForeground(LightRed);
        link.Write(defaultAnswer);
        link.SetForeground(Cyan);
        link.Write("] ");
        allowed.set(Enter);
        allowed.set(static_cast<unsigned char>(defaultKey));
    } else {
        link.Write(") ");
    }
    char key = 0;
    for (;;) {
        bool extended = false;
        key = UpperKey(static_cast<std::uint8_t>(ReadWholeKey(extended)));
        // Refused keys are dropped without any output, and the question stays as it is.
        if (!extended && allowed[static_cast<unsigned char>(key)]) {
            break;
        }
    }
    link.SetForeground(LightRed);
    // Enter must be replaced before the words are searched, so that the default's full word is
    // shown and its letter returned.
    if (key == static_cast<char>(Enter)) {
        key = defaultKey;
    }
    if (words == nullptr) {
        link.WriteLine(std::string(1, key));
        return key;
    }
    for (const std::string_view word : *words) {
        if (!word.empty() && word.front() == key) {
            link.WriteLine(word);
            return key;
        }
    }
    link.WriteLine(std::string(1, key));
    return key;
}

// Outside careful mode nothing is asked and the command goes ahead. Enter means Yes here, unlike
// the "No" default for deleting all files. On false the refusal is already shown and logged, so
// callers simply return.
bool ConfirmCommand(std::string_view commandText) {
    if (!startup::Settings.CarefulMode) {
        return true;
    }
    door::DoorLink& link = door::Link();
    link.SetColour(Cyan, Black);
    link.Write("Confirm command:  ");
    link.SetForeground(LightGreen);
    link.Write(std::string(commandText) + " ");
    if (AskChoice(AllowedKeys(), "Yes", &YesNoWords) == 'N') {
        link.SetForeground(LightRed);
        link.WriteLine("User abort");
        door::Log().ErrorShown("User abort");
        return false;
    }
    return true;
}

}  // namespace korax::files
