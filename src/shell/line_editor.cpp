// The command-line editor: the line the caller types after the prompt.
//
// For a caller with ANSI it is a small editor in the manner of the DOS
// prompt (cursor keys, insert and overwrite, Delete, the F1/F3 template keys
// copying from the previous line). It keeps the caller's cursor and the local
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

#include "door/ansi_sequences.h"
#include "door/door_link.h"
#include "door/session_log.h"
#include "platform/system/services.h"

namespace korax::shell {

std::string PreviousLine;

namespace {

// Keys build lines of at most this many characters; F1 and F3 may go further.
constexpr std::size_t LongestTypedLine = 128;
constexpr std::size_t LongestLine = 255;
constexpr int ScreenWidth = 80;
// The caller's terminal gets this long to answer the cursor question.
constexpr std::int64_t CursorAnswerWaitMilliseconds = 1500;
// A longer "answer" is not one: its characters are keys.
constexpr std::size_t LongestCursorAnswer = 32;
// Keys typed before the answer are kept up to this many; the rest are dropped.
constexpr std::size_t LongestTypedAhead = 4096;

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

enum class AnswerMatch { No, Partial, Complete };

// Whether text that begins with ESC is, or may still become, the answer to
// the cursor question: ESC [ row ; column R.
AnswerMatch MatchCursorAnswer(std::string_view text) {
    if (text.size() > LongestCursorAnswer || (text.size() >= 2 && text[1] != '[')) {
        return AnswerMatch::No;
    }
    bool semicolon = false;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            continue;
        }
        if (c == ';' && !semicolon) {
            semicolon = true;
            continue;
        }
        return c == 'R' && i == text.size() - 1 ? AnswerMatch::Complete : AnswerMatch::No;
    }
    return AnswerMatch::Partial;
}

// Asks the caller's terminal for its cursor row. Keys the caller typed
// before the answer (a paste, a script typing right after the prompt) are
// kept, in order, for the editor to take after it; the answer is picked out
// from among them. Without an answer in time the remote row is taken to be
// the local row.
int AskRemoteRow(door::DoorLink& link, int localRow) {
    platform::Clock& clock = platform::SystemTime();
    const std::int64_t deadline = clock.MonotonicMilliseconds() + CursorAnswerWaitMilliseconds;
    link.Send("\x1b[6n");
    std::string typed;
    std::string candidate;  // from an ESC on: perhaps the answer
    const auto keep = [&](std::string_view keys) {
        typed.append(keys.substr(0, LongestTypedAhead - std::min(typed.size(), LongestTypedAhead)));
    };
    for (;;) {
        while (link.CharAvailable()) {
            const auto character = static_cast<char>(link.ReadChar());
            if (candidate.empty() && character != '\x1b') {
                keep(std::string_view(&character, 1));
                continue;
            }
            candidate.push_back(character);
            switch (MatchCursorAnswer(candidate)) {
                case AnswerMatch::Complete:
                    link.KeepTypedAhead(typed);
                    return RowFromAnswer(candidate);
                case AnswerMatch::Partial:
                    break;
                case AnswerMatch::No:
                    // Keys after all; an ESC that ended them may begin the answer.
                    if (character == '\x1b' && candidate.size() > 1) {
                        candidate.pop_back();
                        keep(candidate);
                        candidate.assign(1, character);
                    } else {
                        keep(candidate);
                        candidate.clear();
                    }
                    break;
            }
        }
        const std::int64_t left = deadline - clock.MonotonicMilliseconds();
        if (left <= 0 || link.CallLost()) {
            keep(candidate);
            link.KeepTypedAhead(typed);
            return localRow;
        }
        platform::Waiter().WaitForLine(left);
    }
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
        case AltXKey:
            door::Log().NoteEndReason(door::EndReason::AltX);
            link.Leave();
        default:
            // Any other extended key adds the character of its second code
            // at the end of the line (Up adds "H", F2 "<").
            if (line.size() < LongestTypedLine) {
                line.push_back(static_cast<char>(code));
                ++editor.Pos;
                editor.Changed = true;
            }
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
    if (editor.ShownPos == editor.Pos) {
        return;
    }
    if (editor.RedrawAll) {
        PlaceCursors(link, editor.RemoteRow, editor.StartRow, editor.StartColumn);
        link.Write(editor.Line + "\x1b[K");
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
