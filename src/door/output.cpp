// Link output: text to the remote, the same text drawn locally by the
// door's ANSI emulation, and the colour operations.
//
// The door's text is code page 437. A caller whose terminal decodes UTF-8
// gets each byte from 128 up as the UTF-8 form of its CP437 character,
// escape sequences and control characters as they are; a text file's line
// that is UTF-8 already goes to it as it stands. The local screen always
// shows CP437.
#include <cstring>

#include "door/ansi_sequences.h"
#include "door/door_link.h"
#include "platform/system/services.h"
#include "util/local_keys.h"
#include "util/utf8_text.h"

namespace korax::door {

namespace {

constexpr char Escape = '\x1b';

bool IsParameterCharacter(char character) {
    return (character >= '0' && character <= '9') || character == ';';
}

// A foreground with any of bits 4 to 7 set is its colour blinking.
void SetLocalForeground(platform::CellScreen& screen, std::uint8_t foreground) {
    const std::uint8_t colour = foreground & 0x0F;
    const std::uint8_t blink = (foreground & 0xF0) ? 0x80 : 0x00;
    screen.SetTextAttribute(
        static_cast<std::uint8_t>((screen.TextAttribute() & 0x70) | colour | blink));
}

void SetLocalBackground(platform::CellScreen& screen, std::uint8_t background) {
    screen.SetTextAttribute(
        static_cast<std::uint8_t>((screen.TextAttribute() & 0x8F) | (background & 0x07) << 4));
}

// Moves by N cells, the rows read as one line of 80-cell rows.
void MoveByCells(platform::CellScreen& screen, long cells) {
    const long index = (screen.CursorRow() - 1L) * 80 + (screen.CursorColumn() - 1L) + cells;
    if (index < 0) {
        return;
    }
    screen.GotoXY(static_cast<int>(index % 80 + 1), static_cast<int>(index / 80 + 1));
}

// Carries out one final character; false when it is not one of ours.
bool CarryOut(platform::CellScreen& screen, CursorPosition& savedCursor, char final,
              std::string_view parameters) {
    const long n = parameters.empty() ? 1 : ParameterValue(parameters);
    const int column = screen.CursorColumn();
    const int row = screen.CursorRow();
    switch (final) {
        case 'H':
        case 'f': {
            if (parameters.empty()) {
                screen.GotoXY(1, 1);
                return true;
            }
            long targetRow = 0;
            long targetColumn = 0;
            ParseNumberPair(parameters, targetRow, targetColumn);
            if (targetRow <= platform::ScreenRows && targetColumn <= platform::ScreenColumns) {
                screen.GotoXY(static_cast<int>(targetColumn), static_cast<int>(targetRow));
            }
            return true;
        }
        case 'A':
            if (n <= row) {
                screen.GotoXY(column, static_cast<int>(row - n));
            }
            return true;
        case 'B':
            if (n <= platform::ScreenRows) {
                screen.GotoXY(column, static_cast<int>(row + n));
            }
            return true;
        case 'C':
            MoveByCells(screen, n);
            return true;
        case 'D':
            MoveByCells(screen, -n);
            return true;
        case 's':
            savedCursor =
                CursorPosition{static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row)};
            return true;
        case 'u':
            screen.GotoXY(savedCursor.Column, savedCursor.Row);
            return true;
        case 'J':
            screen.ClearWindow();
            return true;
        case 'K':
            screen.ClearToEndOfLine();
            return true;
        case 'm': {
            std::uint8_t foreground = 0;
            std::uint8_t background = 0;
            ParseSgr(parameters, screen.TextAttribute(), foreground, background);
            SetLocalForeground(screen, foreground);
            SetLocalBackground(screen, background);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

void EmulateAnsi(platform::CellScreen& screen, CursorPosition& savedCursor, std::string_view text) {
    for (;;) {
        const auto escape = text.find(Escape);
        if (escape == std::string_view::npos) {
            break;
        }
        screen.WriteText(text.substr(0, escape));
        // The character after ESC is taken unseen; it is normally '['.
        text.remove_prefix(std::min(text.size(), escape + 2));
        std::size_t length = 0;
        while (length < text.size() && IsParameterCharacter(text[length])) {
            ++length;
        }
        if (length == text.size()) {
            break;
        }
        if (CarryOut(screen, savedCursor, text[length], text.substr(0, length))) {
            text.remove_prefix(length + 1);
        }
    }
    screen.WriteText(text);
}

CursorPosition LocalCursor() {
    const platform::CellScreen& screen = platform::Screen();
    return CursorPosition{static_cast<std::uint8_t>(screen.CursorColumn()),
                          static_cast<std::uint8_t>(screen.CursorRow())};
}

void DoorLink::ShowLocally(std::string_view text) {
    EmulateAnsi(platform::Screen(), SavedCursor, text);
    platform::View().PresentIfDue(platform::Screen());
}

void DoorLink::EndIfTimeOrToldTo() {
    if (CheckTime()) {
        Leave();
    }
    // A long listing must not keep a door running that was told to end.
    if (platform::Waiter().EndRequested()) {
        Leave();
    }
}

std::string_view DoorLink::ForRemote(std::string_view text) {
    if (CallerCharset != Charset::Utf8 || !util::HasHighBytes(text)) {
        return text;
    }
    remoteText_.clear();
    util::AppendCp437AsUtf8(remoteText_, text);
    return remoteText_;
}

void DoorLink::Write(std::string_view text) {
    Send(ForRemote(text));
    ShowLocally(text);
    EndIfTimeOrToldTo();
}

void DoorLink::WriteLine(std::string_view text) {
    Write(text);
    Send(LineEnd);
    platform::Screen().WriteText("\r\n");
}

void DoorLink::WriteLines(std::string_view lines) {
    Send(ForRemote(lines));
    ShowLines(lines);
}

void DoorLink::WriteTextLine(std::string_view line) {
    if (CallerCharset != Charset::Utf8 || !util::HasHighBytes(line)) {
        WriteLine(line);
        return;
    }
    std::string lines(line);
    lines.append(LineEnd);
    WriteTextLines(lines);
}

void DoorLink::WriteTextLines(std::string_view lines) {
    if (CallerCharset != Charset::Utf8 || !util::HasHighBytes(lines)) {
        WriteLines(lines);
        return;
    }
    // Each line by the rule for a text's lines, written into a buffer kept
    // from one batch to the next; the local screen shows a line that is
    // UTF-8 in CP437, and every other line as it is.
    const std::size_t room = util::Cp437AsUtf8Room(lines.size());
    if (remoteText_.size() < room) {
        remoteText_.resize(room);
    }
    bool utf8Lines = false;
    const char* const sent = util::TextLinesAsUtf8(lines, LineEnd, remoteText_.data(), utf8Lines);
    Send(std::string_view(remoteText_.data(), static_cast<std::size_t>(sent - remoteText_.data())));
    if (!utf8Lines) {
        ShowLines(lines);
        return;
    }
    std::string local;
    for (std::string_view rest = lines; !rest.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        const std::size_t utf8 = util::HasHighBytes(line) ? util::Utf8LineLength(line) : 0;
        if (utf8 != 0) {
            util::AppendUtf8AsCp437(local, line.substr(0, utf8));
        } else {
            local.append(line);
        }
        local.append(rest.substr(end, LineEnd.size()));
        rest.remove_prefix(end + std::min(rest.size() - end, LineEnd.size()));
    }
    ShowLines(local);
}

void DoorLink::ShowLines(std::string_view lines) {
    platform::CellScreen& screen = platform::Screen();
    if (lines.find(Escape) == std::string_view::npos) {
        screen.WriteText(lines);  // LF CR ends a line on the screen as CR LF does
    } else {
        // Each line through the emulation on its own, as WriteLine draws
        // it: a sequence cut off at a line's end is dropped with the line.
        for (std::size_t end = lines.find(LineEnd); end != std::string_view::npos;
             end = lines.find(LineEnd)) {
            EmulateAnsi(screen, SavedCursor, lines.substr(0, end));
            screen.WriteText("\r\n");
            lines.remove_prefix(end + LineEnd.size());
        }
    }
    platform::View().PresentIfDue(screen);
    EndIfTimeOrToldTo();
}

void DoorLink::SetColour(std::uint8_t foreground, std::uint8_t background) {
    if (!AnsiEnabled) {
        return;
    }
    SetLocalForeground(platform::Screen(), foreground);
    SetLocalBackground(platform::Screen(), background);
    Send(ColourSequence(foreground, background));
}

void DoorLink::SetForeground(std::uint8_t foreground) {
    if (!AnsiEnabled) {
        return;
    }
    SetLocalForeground(platform::Screen(), foreground);
    std::uint8_t current = 0;
    std::uint8_t background = 0;
    util::GetTextColours(current, background);
    Send(ColourSequence(current, background));
}

void DoorLink::SetBackground(std::uint8_t background) {
    if (!AnsiEnabled) {
        return;
    }
    SetLocalBackground(platform::Screen(), background);
    std::uint8_t foreground = 0;
    std::uint8_t current = 0;
    util::GetTextColours(foreground, current);
    Send(ColourSequence(foreground, current));
}

}  // namespace korax::door
