/*
 * Lists a directory to the caller's screen, one entry per line or in rows of five. DirCommand
 * takes the switches out of the argument, resolves the rest to a drive, directory and mask, and
 * then runs two searches in turn through the same record: one for the volume label, one for the
 * entries. Each listed entry adds to the count and the byte total, and may end the listing through
 * a key press or the page prompt. The totals are written however the loop ended, and LastDosError
 * then tells a normal end from a failed search.
 */
#include "commands/files/dir_command.h"

#include "commands/files/paths.h"
#include "door/colours.h"
#include "door/door_link.h"
#include "door/session_log.h"
#include "platform/system/services.h"
#include "util/calendar.h"
#include "util/text.h"

namespace korax::files {

namespace {

using namespace door::Colour;

constexpr std::uint16_t DirectoriesOnly = 16;
constexpr std::uint8_t PageLines = 23;
constexpr std::int64_t WideColumns = 5;
constexpr std::uint8_t SkippedBits = platform::FileAttribute::Hidden |
                                     platform::FileAttribute::System |
                                     platform::FileAttribute::VolumeLabel;

void ShowDirHelp() {
    door::DoorLink& link = door::Link();
    link.SetColour(White, Black);
    link.WriteLine("");
    link.WriteLine("DIR [drive:][path][filespec] [/P] [/W]");
    link.WriteLine("DIRD [drive:][path] [/P] [/W]");
    link.WriteLine("");
    link.SetForeground(Cyan);
    link.Write("Display a list of files matching ");
    link.SetForeground(White);
    link.Write("filespec");
    link.SetForeground(Cyan);
    link.Write(" in directory ");
    link.SetForeground(White);
    link.Write("path");
    link.SetForeground(Cyan);
    link.Write(" on drive ");
    link.SetForeground(White);
    link.Write("drive:");
    link.SetForeground(Cyan);
    link.WriteLine(".");
    link.WriteLine("If you omit the drive and/or the path, current drive/path is assumed.  If you");
    link.WriteLine("omit the filespec, *.* is assumed.");
    link.WriteLine("");
    link.SetForeground(White);
    link.Write("DIRD");
    link.SetForeground(Cyan);
    link.WriteLine(" displays directories only.");
    link.WriteLine("");
    link.SetForeground(White);
    link.Write("/P");
    link.SetForeground(Cyan);
    link.WriteLine("  Causes DIR to pause after each screenful of information.");
    link.SetForeground(White);
    link.Write("/W");
    link.SetForeground(Cyan);
    link.WriteLine("  Causes a WIDE directory listing -- 5 files per line, no date/time/size.");
}

// Keeps the last two digits and fills with a zero: 7 gives "07", 123 gives "23".
std::string TwoDigits(unsigned value) {
    return std::string{static_cast<char>('0' + value / 10 % 10),
                       static_cast<char>('0' + value % 10)};
}

// The extension comes with its dot, which substr(1) takes off; "." alone leaves the column blank.
// Both the <DIR> text and the size fill 14 columns, so the dates line up.
std::string LongLine(const std::string& base, const std::string& extension,
                     const platform::SearchRecord& entry) {
    std::string line = util::PadRight(base, 8) + " " +
                       util::PadRight(extension.empty() ? "" : extension.substr(1), 3) + " ";
    if (entry.Attribute & platform::FileAttribute::Directory) {
        line += "<DIR>         ";
    } else {
        line += FormatNumber(static_cast<std::int64_t>(entry.Size), 13) + " ";
    }
    const util::DateTime when = util::UnpackDateTime(entry.PackedTime);
    line +=
        TwoDigits(when.Month) + "-" + TwoDigits(when.Day) + "-" + TwoDigits(when.Year % 100) + "  ";
    // Twelve-hour clock: hour 0 becomes 12 with "a", 12 stays 12 with "p", and 15:05 is written "
    // 3:05p".
    const unsigned hour = when.Hour % 12 == 0 ? 12 : when.Hour % 12;
    line += util::PadLeft(std::to_string(hour), 2) + ":" + TwoDigits(when.Min) +
            (when.Hour >= 12 ? "p" : "a");
    return line;
}

}  // namespace

// Groups the digits first, then adds the sign, so a minus never counts as a digit: -123456 becomes
// "-123,456". The padding comes last and so takes in commas and sign.
std::string FormatNumber(std::int64_t value, std::uint8_t width) {
    const bool negative = value < 0;
    // The magnitude as unsigned, so the smallest value has one too.
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    // Works from the right, so an inserted comma never shifts a position still to come: 1234567
    // becomes "1234,567" at 7, then "1,234,567" at 4, and stops at 1.
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    if (negative) {
        digits.insert(0, "-");
    }
    return util::PadLeft(digits, width);
}

void DirCommand(std::string_view argument, std::uint16_t searchAttribute) {
    if (util::Contains(argument, "/?")) {
        ShowDirHelp();
        return;
    }
    door::DoorLink& link = door::Link();
    std::string rest(argument);
    // The switches must go before ResolvePath, which turns every slash into a backslash and would
    // take "/P" for part of the path.
    const bool pause = TakeSwitch(rest, "/P");
    const bool wide = TakeSwitch(rest, "/W");
    ResolvedPath path = ResolvePath(rest);
    const std::string drive(1, path.Drive);

    platform::SearchRecord entry;
    // A failed label search leaves its code in LastDosError, but the search for the entries below
    // overwrites it.
    const std::string volumeLine =
        FindFirst(drive + ":\\*.*", platform::FileAttribute::VolumeLabel, entry) == 0
            ? " Volume in drive " + drive + " is " + entry.Name
            : " Volume in drive " + drive + " has no label";

    if (FindFirst(drive + ":" + path.Directory + path.Mask, searchAttribute, entry) != 0) {
        ShowDosError();
        return;
    }
    // For "DIR SUB" in the root the mask is "SUB"; if that is a directory, the search starts again
    // with directory "\SUB\" and mask "*.*".
    if (entry.Name == path.Mask && (entry.Attribute & platform::FileAttribute::Directory)) {
        // The mask named a directory: list what is in it.
        path.Directory += path.Mask + "\\";
        path.Mask = "*.*";
        if (FindFirst(drive + ":" + path.Directory + path.Mask, searchAttribute, entry) != 0) {
            ShowDosError();
            return;
        }
    }
    // Directory always ends in a backslash, which is dropped for display except in the root, where
    // it is the whole name.
    const std::string shown = path.Directory == "\\"
                                  ? path.Directory
                                  : path.Directory.substr(0, path.Directory.size() - 1);

    link.SetColour(Cyan, Black);
    link.WriteLine("");
    link.WriteLine(volumeLine);
    link.WriteLine(" Directory of " + drive + ":" + shown);
    link.WriteLine("");
    std::int64_t count = 0;
    std::int64_t totalBytes = 0;
    // Starting at 3, the count reaches PageLines after 20 listed lines; after a prompt it starts
    // at 1 for the "(Continuing" line, which leaves 22.
    std::uint8_t lineCounter = 3;
    // Entries that are not listed may take a while to pass over (DIRD in a
    // directory of many files): what is listed so far goes out first.
    bool handedOver = false;
    // A break skips FindNext, so LastDosError is still 0 from the entry just shown and no error
    // follows the totals.
    for (bool more = true; more; more = FindNext(entry) == 0) {
        // A DOS search for directories returns ordinary files as well, so DIRD has to compare the
        // attribute itself.
        if ((entry.Attribute & SkippedBits) ||
            (searchAttribute != AllEntries && entry.Attribute != searchAttribute)) {
            if (!handedOver) {
                link.FlushOutput();
                handedOver = true;
            }
            continue;
        }
        handedOver = false;
        ++count;
        std::string base = entry.Name;
        std::string extension;
        // Searching "." or ".." for a dot would leave an empty base name. The lone "." set here
        // stands for no extension, and both layouts drop it.
        if (entry.Name == "." || entry.Name == "..") {
            extension = ".";
        } else if (const std::size_t dot = entry.Name.find('.'); dot != std::string::npos) {
            base = entry.Name.substr(0, dot);
            extension = entry.Name.substr(dot, 4);
        }
        base = base.substr(0, 8);
        if (wide) {
            std::string text = base + (extension == "." ? "" : extension);
            if (entry.Attribute & platform::FileAttribute::Directory) {
                text = "[" + text + "]";
            }
            // Four names padded to 16 take 64 columns; the fifth, at most 14 with its brackets,
            // ends the line within 80.
            if (count % WideColumns != 0) {
                link.Write(util::PadRight(text, 16));
            } else {
                link.WriteLine(text);
            }
        } else {
            link.WriteLine(LongLine(base, extension, entry));
        }
        totalBytes += static_cast<std::int64_t>(entry.Size);
        // PeekKey leaves the space waiting, so ReadKey below must take it out, or it would reach
        // the next input.
        if (link.PeekKey() == ' ') {
            link.SetForeground(LightRed);
            link.WriteLine("User abort");
            door::Log().ErrorShown("User abort");
            link.SetForeground(Cyan);
            link.ReadKey();
            break;
        }
        // In the wide form a screen line is complete only at each fifth entry, so only then is it
        // counted.
        if (pause && (!wide || count % WideColumns == 0)) {
            ++lineCounter;
            if (lineCounter == PageLines) {
                if (PagePrompt()) {
                    break;
                }
                link.WriteLine("(Continuing " + drive + ":" + shown + ")");
                lineCounter = 1;
            }
        }
    }

    // Ends a row that was left unfinished, such as the second row of seven names.
    if (wide && count % WideColumns != 0) {
        link.WriteLine("");
    }
    std::string countLine = util::PadLeft(std::to_string(count), 10) + " file(s) ";
    if (searchAttribute != DirectoriesOnly) {
        countLine += FormatNumber(totalBytes, 13);
    }
    link.WriteLine(countLine);
    // Drive numbers count from 1 for A, so 'C' (67) gives 3.
    const std::int64_t freeBytes =
        platform::Dos().FreeSpace(static_cast<unsigned char>(path.Drive) - 64);
    // Width 32 is the 10 of the count, the 9 of " file(s) " and the 13 of the total, so both byte
    // figures end in the same column.
    link.WriteLine(FormatNumber(freeBytes, 32) + " bytes free");
    // Code 18 is how a complete listing ends, so it must stay outside this range.
    if (LastDosError >= 1 && LastDosError <= 11) {
        link.WriteLine("");
        ShowDosError();
    }
}

}  // namespace korax::files
