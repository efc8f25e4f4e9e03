// Keys as callers' terminals send them, on a real line: lines pasted at
// once, keys typed before the terminal answers the cursor question, and the
// key forms of today's terminals (ESC [ n ~, ESC O A, ESC [ 1 ; m X) beside
// the written ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/caller_session.h"

namespace korax::e2e {
namespace {

// The index of the first transcript line that holds the text, or -1.
int LineOf(const std::vector<std::string>& lines, const std::string& text) {
    const auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
    return found == lines.end() ? -1 : static_cast<int>(found - lines.begin());
}

TEST(E2eTypedKeys, ThreeCommandLinesPastedAtOnceAllRun) {
    TempDir node;
    CallerSession caller(node);
    ASSERT_NE(caller.WaitForPrompt(), 0) << caller.ScreenText();
    caller.Type("VOL\rFOO\rVER\r");
    ASSERT_TRUE(caller.WaitUntil([&] {
        const std::vector<std::string> lines = caller.Transcript();
        const int bad = LineOf(lines, "Bad command or filename");
        return bad >= 0 && LineOf(std::vector(lines.begin() + bad, lines.end()), "KORAX v1.2") >= 0;
    })) << caller.ScreenText();
    const std::vector<std::string> lines = caller.Transcript();
    const int vol = LineOf(lines, ">VOL");
    const int foo = LineOf(lines, ">FOO");
    const int ver = LineOf(lines, ">VER");
    ASSERT_GE(vol, 0) << caller.ScreenText();
    EXPECT_LT(vol, LineOf(lines, "Volume in drive C"));
    EXPECT_LT(vol, foo);
    EXPECT_LT(foo, LineOf(lines, "Bad command or filename"));
    EXPECT_LT(foo, ver);
    EXPECT_NE(caller.WaitForPrompt(), 0) << "the door is back at its prompt";
}

TEST(E2eTypedKeys, KeysTypedBeforeALateCursorAnswerAreKept) {
    TempDir node;
    CallerSession caller(node);
    caller.StopAnsweringCursorQuestions();
    const int row = caller.WaitForPrompt();
    ASSERT_NE(row, 0) << caller.ScreenText();
    const std::string prompt = caller.Row(row);
    const std::string answer =
        "\x1b[" + std::to_string(row) + ";" + std::to_string(prompt.size() + 1) + "R";
    // Keys, the terminal's answer among them, then the rest of the line.
    caller.SendRaw("V" + answer + "OL\r");
    ASSERT_TRUE(caller.WaitForText("Volume in drive C")) << caller.ScreenText();
    EXPECT_GE(LineOf(caller.Transcript(), prompt + "VOL"), 0) << caller.ScreenText();
}

TEST(E2eTypedKeys, TodaysKeyFormsEditTheLineAndTheWrittenOnesKeepTheirCodes) {
    struct Case {
        const char* What;
        std::string Keys;  // typed after "ABC"
        std::string Line;  // what the line then shows
        int Cursor;        // characters before the cursor
    };
    const std::string Left = "\x1b[D";
    const std::vector<Case> cases = {
        {"Up with no line run yet does nothing", "\x1b[A\x1bOA", "ABC", 3},
        {"Home, ESC [ 1 ~", "\x1b[1~X", "XBC", 1},
        {"Home, ESC [ 7 ~", "\x1b[7~X", "XBC", 1},
        {"End, ESC [ 4 ~", Left + Left + "\x1b[4~D", "ABCD", 4},
        {"End, ESC [ 8 ~", Left + Left + "\x1b[8~D", "ABCD", 4},
        {"End, ESC [ F", Left + Left + "\x1b[FD", "ABCD", 4},
        {"Delete, ESC [ 3 ~", Left + "\x1b[3~", "AB", 2},
        {"Insert, ESC [ 2 ~, twice", Left + "\x1b[2~X\x1b[2~", "ABXC", 3},
        {"F5, ESC [ 1 5 ~, does nothing", "\x1b[15~", "ABC", 3},
        {"Home, ESC O H", "\x1bOHX", "XBC", 1},
        {"End, ESC O F", Left + Left + "\x1bOFD", "ABCD", 4},
        {"Left, ESC O D", "\x1bODX", "ABX", 3},
        {"Left with Shift, ESC [ 1 ; 2 D", "\x1b[1;2DX", "ABX", 3},
        {"Ctrl-Left, ESC [ 1 ; 5 D, does nothing", "\x1b[1;5D", "ABC", 3},
        {"written Home, ESC [ H", "\x1b[HX", "XBC", 1},
        {"written End, ESC [ K", Left + Left + "\x1b[KD", "ABCD", 4},
        {"written Delete, DEL", Left + "\x7f", "AB", 2},
        {"written Insert, Ctrl-V, twice", Left + "\x16X\x16", "ABXC", 3},
        {"written F5, ESC O t, does nothing", "\x1bOt", "ABC", 3},
    };
    // Each case on a line of its own; a fresh door before the caller's
    // screen would scroll.
    std::unique_ptr<TempDir> node;
    std::unique_ptr<CallerSession> caller;
    int row = 0;
    std::string start;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (caller == nullptr || row > 20) {
            caller.reset();
            node = std::make_unique<TempDir>();
            caller = std::make_unique<CallerSession>(*node);
            row = caller->WaitForPrompt();
            ASSERT_NE(row, 0) << caller->ScreenText();
            start = caller->Row(row);
        }
        caller->Type("ABC" + c.Keys);
        ASSERT_TRUE(caller->WaitUntil([&] {
            return caller->Row(row) == start + c.Line &&
                   caller->CursorColumn() == static_cast<int>(start.size()) + c.Cursor + 1;
        })) << "row "
            << row << ": \"" << caller->Row(row) << "\", cursor in column "
            << caller->CursorColumn();
        // Esc ends this line with a backslash and starts a fresh one in column 1.
        caller->Type("\x1b");
        ASSERT_TRUE(caller->WaitUntil([&] {
            return caller->Row(row).ends_with("\\") && caller->CursorColumn() == 1;
        })) << caller->ScreenText();
        row = caller->CursorRow();
        start.clear();
    }
}

}  // namespace
}  // namespace korax::e2e
