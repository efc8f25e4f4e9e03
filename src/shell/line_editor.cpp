// The command-line editor: the line the caller types after the prompt.
//
// For a caller with ANSI it is a small editor in the manner of the DOS
// prompt (cursor keys, insert and overwrite, Delete, the F1/F3 template keys
// copying from the previous line, Up and Down recalling the session's
// lines as the DOS prompt's command recall does). It keeps the caller's cursor and the local
// cursor on the same cell: absolute cursor positions go to the remote only,
// the local cursor is placed directly, and the redraw texts go to both. Rows
// may differ between the two screens (the caller's may have scrolled
// differently), so the caller's terminal is asked where its cursor is;
// columns are taken to be the same. Positions are 1-based.
//
// For a caller without ANSI it is a plain line reader with a one-character
// echo.
#include "shell/line_editor.h"

#include <algorithm>
#include <deque>
#include <optional>

#include "door/ansi_sequences.h"
#include "door/cursor_question.h"
#include "door/door_link.h"
#include "door/session_log.h"
#include "platform/system/services.h"

namespace korax::shell {

std::string PreviousLine;
std::deque<std::string> CommandHistory;

namespace {

// The history keeps this many of the session's lines.
constexpr std::size_t HistoryLength = 20;

// Keys build lines of at most this many characters; F1 and F3 may go further.
constexpr std::size_t LongestTypedLine = 128;
constexpr std::size_t LongestLine = 255;
constexpr int ScreenWidth = 80;

constexpr std::uint8_t EscapeKey = 27;
constexpr std::uint8_t BackspaceKey = 8;
constexpr std::uint8_t EnterKey = 13;

// Second codes of the extended keys the editor acts on.
constexpr std::uint8_t F1Key = 59;
constexpr std::uint8_t F3Key = 61;
constexpr std::uint8_t LeftKey = 75;
constexpr std::uint8_t RightKey = 77;
constexpr std::uint8_t HomeKey = 71;
constexpr std::uint8_t EndKey = 79;
constexpr std::uint8_t DelKey = 83;
constexpr std::uint8_t InsKey = 82;
constexpr std::uint8_t AltXKey = 45;
constexpr std::uint8_t UpKey = 72;
constexpr std::uint8_t DownKey = 80;

struct Editor {
    std::string Line;
    std::size_t Pos = 1;  // 1 .. length + 1
    bool Insert = false;
    int StartColumn = 1;
    int StartRow = 1;
    int RemoteRow = 1;
    bool Changed = false;
    bool RedrawAll = false;
    bool Cancelled = false;
    // The Pos at which a display without a change last left both screens;
    // 0 when something was written since. The same display again would
    // change nothing on either screen, so it is left out: a paste that
    // runs on past the full line costs nothing per key.
    std::size_t ShownPos = 0;
    // How far back in the history the line shown was recalled from: 1 for
    // the newest line; 0 while the caller's own line is shown.
    std::size_t HistoryPos = 0;
    // Set when a line was recalled, to the length of the line it replaced
    // (whose rest must be blanked); cleared by the display.
    std::optional<std::size_t> Replaced;
};

std::uint8_t Byte(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// The row of "ESC [ row ; column R": after ESC and "[", the ";" and the five
// characters from it are removed; what is left is the row, 0 when it is not
// a number.
int RowFromAnswer(std::string answer) {
    answer.erase(0, 2);
    const std::size_t semicolon = answer.find(';');
    if (semicolon != std::string::npos) {
        answer.erase(semicolon, 5);
    }
    if (answer.empty() ||
        !std::all_of(answer.begin(), answer.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    return static_cast<int>(std::min<std::size_t>(std::stoul(answer.substr(0, 4)), 255));
}

// Asks the caller's terminal for its cursor row; without an answer in time
// the remote row is taken to be the local row.
int AskRemoteRow(door::DoorLink& link, int localRow) {
    const std::optional<std::string> answer = door::AskCursorPosition(link, "\x1b[6n");
    return answer ? RowFromAnswer(*answer) : localRow;
}

// Overwrite or insert one character at Pos (a typed key).
void PutCharacter(Editor& editor, char character) {
    if (editor.Line.size() >= LongestTypedLine) {
        return;
    }
    if (editor.Insert) {
        editor.Line.insert(editor.Pos - 1, 1, character);
    } else if (editor.Pos > editor.Line.size()) {
        editor.Line.push_back(character);
    } else {
        editor.Line[editor.Pos - 1] = character;
    }
    ++editor.Pos;
    editor.Changed = true;
}

// Replaces the line shown by the history's line `back` places back (0: an
// empty line), with the cursor at its end.
void Recall(Editor& editor, std::size_t back) {
    editor.Replaced = std::max(editor.Replaced.value_or(0), editor.Line.size());
    editor.HistoryPos = back;
    editor.Line = back == 0 ? std::string() : CommandHistory[CommandHistory.size() - back];
    editor.Pos = editor.Line.size() + 1;
}

void ExtendedKey(Editor& editor, door::DoorLink& link, std::uint8_t code) {
    std::string& line = editor.Line;
    switch (code) {
        case F1Key:
            if ((editor.Pos > line.size() || editor.Insert) && PreviousLine.size() >= editor.Pos &&
                line.size() < LongestLine) {
                const char character = PreviousLine[editor.Pos - 1];
                if (editor.Insert) {
                    line.insert(editor.Pos - 1, 1, character);
                } else {
                    line.push_back(character);
                }
                ++editor.Pos;
                editor.Changed = true;
            }
            break;
        case F3Key:
            if (editor.Pos > line.size() && PreviousLine.size() >= editor.Pos) {
                line += PreviousLine.substr(editor.Pos - 1);
                editor.Pos = line.size() + 1;
                editor.RedrawAll = true;
            }
            break;
        case LeftKey:
            if (editor.Pos > 1) {
                --editor.Pos;
            }
            break;
        case RightKey:
            if (editor.Pos <= line.size()) {
                ++editor.Pos;
            }
            break;
        case HomeKey:
            editor.Pos = 1;
            break;
        case EndKey:
            editor.Pos = line.size() + 1;
            break;
        case DelKey:
            if (editor.Pos <= line.size()) {
                line.erase(editor.Pos - 1, 1);
                editor.Changed = true;
            }
            break;
        case InsKey:
            editor.Insert = !editor.Insert;
            break;
        case UpKey:
            if (editor.HistoryPos < CommandHistory.size()) {
                Recall(editor, editor.HistoryPos + 1);
            }
            break;
        case DownKey:
            if (editor.HistoryPos > 0) {
                Recall(editor, editor.HistoryPos - 1);
            }
            break;
        case AltXKey:
            door::Log().NoteEndReason(door::EndReason::AltX);
            link.Leave();
        default:
            // Keys the editor has no use for do nothing, as at the DOS prompt.
            break;
    }
}

// An ordinary key (and, for a caller without ANSI, each half of an
// extended key).
void OrdinaryKey(Editor& editor, std::uint8_t key) {
    switch (key) {
        case EscapeKey:
            editor.Line.push_back('\\');
            editor.Pos = editor.Line.size() + 1;
            editor.Changed = true;
            editor.Cancelled = true;
            break;
        case BackspaceKey:
            if (editor.Pos > 1) {
                editor.Line.erase(editor.Pos - 2, 1);
                --editor.Pos;
                editor.Changed = true;
            }
            break;
        default:
            PutCharacter(editor, static_cast<char>(key));
            break;
    }
}

void PlaceCursors(door::DoorLink& link, int remoteRow, int localRow, int column) {
    link.Send(door::CursorPositionSequence(Byte(remoteRow), Byte(column)));
    platform::Screen().GotoXY(column, localRow);
}

void Display(Editor& editor, door::DoorLink& link) {
    if (!link.AnsiEnabled) {
        if (editor.Changed && editor.Pos > 1) {
            link.Write(std::string(1, editor.Line[editor.Pos - 2]));
        }
        return;
    }
    // The cursor cell; a line running past column 80 wraps once.
    int localRow = editor.StartRow;
    int rowOnRemote = editor.RemoteRow;
    int column = editor.StartColumn + static_cast<int>(editor.Pos) - 1;
    if (column > ScreenWidth) {
        ++localRow;
        ++rowOnRemote;
        column -= ScreenWidth;
    }
    if (editor.Changed) {
        if (editor.Pos >= 2) {
            // Redraw from the character before the cursor, then step right.
            PlaceCursors(link, rowOnRemote, localRow, column - 1);
            link.Write("\x1b[s" + editor.Line.substr(editor.Pos - 2) + "\x1b[K\x1b[u\x1b[C");
        } else if (!editor.Line.empty()) {
            PlaceCursors(link, rowOnRemote, localRow, column);
            link.Write("\x1b[s" + editor.Line + "\x1b[K\x1b[u");
        } else {
            PlaceCursors(link, rowOnRemote, localRow, column);
            link.Write("\x1b[K");
        }
        editor.ShownPos = 0;
        return;
    }
    if (editor.ShownPos == editor.Pos && !editor.Replaced) {
        return;
    }
    if (editor.RedrawAll || editor.Replaced) {
        // The whole line again; blanks over what is left of a longer line
        // that a recalled one replaced, which may have run on to the next row.
        std::string text = editor.Line;
        text.append(editor.Replaced.value_or(0) - std::min(editor.Replaced.value_or(0), text.size()),
                    ' ');
        editor.Replaced.reset();
        PlaceCursors(link, editor.RemoteRow, editor.StartRow, editor.StartColumn);
        link.Write(text + "\x1b[K");
    }
    PlaceCursors(link, rowOnRemote, localRow, column);
    editor.ShownPos = editor.Pos;
}

// After Esc: a fresh, empty line from column 1 of the next row.
void StartOver(Editor& editor, door::DoorLink& link) {
    link.WriteLine("");
    editor.Line.clear();
    editor.Cancelled = false;
    const int newRow = platform::Screen().CursorRow();
    editor.RemoteRow = std::clamp(editor.RemoteRow + (newRow - editor.StartRow), 0, 255);
    editor.StartRow = newRow;
    editor.StartColumn = 1;
    editor.Pos = 1;
    editor.ShownPos = 0;
}

}  // namespace

void RememberRunLine(const std::string& line) {
    if (line.find_first_not_of(' ') == std::string::npos) {
        return;
    }
    CommandHistory.push_back(line);
    if (CommandHistory.size() > HistoryLength) {
        CommandHistory.pop_front();
    }
}

std::string ReadCommandLine() {
    door::DoorLink& link = door::Link();
    const platform::CellScreen& screen = platform::Screen();
    Editor editor;
    editor.StartColumn = screen.CursorColumn();
    editor.StartRow = screen.CursorRow();
    editor.RemoteRow = link.AnsiEnabled && link.PortNumber() < 16
                           ? AskRemoteRow(link, editor.StartRow)
                           : editor.StartRow;
    for (;;) {
        editor.Changed = false;
        const std::uint8_t key = link.ReadKey();
        if (link.AnsiEnabled && key == 0) {
            ExtendedKey(editor, link, link.ReadKey());
        } else if (key == EnterKey) {
            link.WriteLine("");
            return editor.Line;
        } else {
            OrdinaryKey(editor, key);
        }
        Display(editor, link);
        if (editor.Cancelled) {
            StartOver(editor, link);
        }
    }
}

}  // namespace korax::shell
