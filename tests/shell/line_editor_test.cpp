// ReadCommandLine: the full editor for a caller with ANSI and the plain
// reader for one without, with keys from the remote line and the local
// keyboard, what each side is shown, and the cursor-position question.
#include "shell/line_editor.h"

#include <gtest/gtest.h>

#include "door/door_link.h"
#include "platform/system/end_of_run.h"
#include "support/door_sys.h"
#include "support/fake_fossil.h"
#include "support/fakes.h"
#include "support/temp_tree.h"

namespace korax::shell {
namespace {

const std::string Esc = "\x1b";
const std::string Up = "\x1b[A";
const std::string Left = "\x1b[D";
const std::string Right = "\x1b[C";
const std::string Home = "\x1b[H";
const std::string End = "\x1b[K";
const std::string F1 = "\x1bOP";
const std::string F2 = "\x1bOQ";
const std::string F3 = "\x1bOw";
const std::string Ins = "\x16";
const std::string Del = "\x7f";
const std::string Down = "\x1b[B";

class LineEditorTest : public ::testing::Test {
protected:
    LineEditorTest() {
        platform::Installed().Fossil = &driver;
        platform::Installed().Waiter = &waiter;
        driver.OnSent = [this](std::string_view sent) {
            if (sent.find("\x1b[6n") != std::string_view::npos && !cursorAnswer.empty()) {
                driver.Arrive(cursorAnswer, 30);
            }
        };
        PreviousLine = "DIR /W";
        CommandHistory.clear();
    }

    // Starts the call and shows the prompt "C:\>" (the line starts in column 5).
    void Open(bool ansi, const std::string& port = "COM1:") {
        directory.File("DOOR.SYS", testing::DoorSysText({{1, port}, {20, ansi ? "GR" : "NG"}}));
        ASSERT_TRUE(door::Link().Init("DOOR.SYS"));
        door::Link().Write("C:\\>");
        driver.Sent.clear();
    }

    // The keys come from the caller, one after another, then Enter.
    std::string Type(const std::string& keys) {
        driver.Arrive(keys + "\r", 100);
        return ReadCommandLine();
    }

    testing::TestPlatform platform;
    testing::RecordingFossilDriver driver{&platform.Clock};
    testing::LineWaiter waiter{platform.Clock, driver};
    testing::TempTree directory;
    testing::CurrentDirectoryScope inDirectory{directory.Root()};
    std::string cursorAnswer = "\x1b[7;5R";
};

struct LineCase {
    const char* Name;
    std::string Keys;
    std::string Line;
};

const LineCase AnsiLines[] = {
    {"enter_on_an_empty_line", "", ""},
    {"typed_as_typed", "dir /w", "dir /w"},
    {"f1_at_the_end_copies_one_character", "DI" + F1, "DIR"},
    {"f1_inside_the_line_in_overwrite_does_nothing", "XY" + Home + F1, "XY"},
    {"f1_inside_the_line_in_insert_inserts", "XY" + Home + Ins + F1, "DXY"},
    {"f1_past_the_template_does_nothing", "ABCDEFG" + F1, "ABCDEFG"},
    {"f3_at_the_end_copies_the_rest_from_the_cursor", "ABC" + F3, "ABC /W"},
    {"f3_inside_the_line_does_nothing", "ABC" + Left + F3, "ABC"},
    {"up_without_a_history_and_f2_add_nothing", "a" + Up + F2, "a"},
    {"left_at_the_first_position_stays", Left + Left + "x", "x"},
    {"overwrite_inside_the_line", "abc" + Left + Left + "X", "aXc"},
    {"insert_inside_the_line", "ac" + Left + Ins + "b", "abc"},
    {"del_removes_the_character_at_the_cursor", "abc" + Home + Del, "bc"},
    {"del_at_the_end_does_nothing", "abc" + Del, "abc"},
    {"backspace", "abc\x08", "ab"},
    {"home_and_end", "bc" + Home + Ins + "a" + End + "d", "abcd"},
    {"right_stops_at_the_end", "ab" + Home + Right + Right + Right + "c", "abc"},
    {"tab_is_put_into_the_line", "a\tb", "a\tb"},
    {"esc_starts_a_fresh_line", "abc" + Esc, ""},
    {"esc_then_more", "abc" + Esc + "dir", "dir"},
    {"129th_character_refused", std::string(130, 'a'), std::string(128, 'a')},
    {"overwriting_a_full_line_refused", std::string(128, 'a') + Home + "b", std::string(128, 'a')},
    {"f3_goes_beyond_the_typed_limit", std::string(3, 'x') + F3, "xxx /W"},
};

class AnsiLineTest : public LineEditorTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(AnsiLineTest, ReturnsTheEditedLine) {
    Open(true);
    // Keys one by one, so that a lone ESC is not read as the start of a sequence.
    const std::string& keys = GetParam().Keys;
    std::int64_t at = 100;
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t length = 1;
        if (keys[i] == '\x1b' && i + 2 < keys.size() &&
            (keys[i + 1] == '[' || keys[i + 1] == 'O')) {
            length = 3;
        }
        driver.Arrive(keys.substr(i, length), at);
        at += 200;
        i += length;
    }
    driver.Arrive("\r", at);
    EXPECT_EQ(ReadCommandLine(), GetParam().Line);
}

INSTANTIATE_TEST_SUITE_P(Keys, AnsiLineTest, ::testing::ValuesIn(AnsiLines),
                         [](const auto& info) { return std::string(info.param.Name); });

// The session's lines, newest last, as Up and Down walk them.
const LineCase HistoryLines[] = {
    {"up_recalls_the_newest", Up, "TYPE X"},
    {"up_twice_the_one_before", Up + Up, "VER"},
    {"up_stops_at_the_oldest", Up + Up + Up + Up + Up, "DIR"},
    {"down_walks_back", Up + Up + Up + Down, "VER"},
    {"down_past_the_newest_gives_an_empty_line", Up + Up + Down + Down, ""},
    {"down_on_the_callers_own_line_does_nothing", "AB" + Down, "AB"},
    {"up_replaces_what_was_typed", "CD" + Up, "TYPE X"},
    {"the_recalled_line_is_edited_at_its_end", Up + "\x08Y", "TYPE Y"},
    {"the_recalled_line_is_edited_inside", Up + Home + Ins + "A", "ATYPE X"},
    {"f3_keeps_copying_the_previous_line", "DIR" + F3, "DIR /W"},
    {"f1_keeps_copying_from_the_previous_line", Up + Up + Home + F1, "VER"},
};

class HistoryTest : public LineEditorTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(HistoryTest, RecallsTheSessionsLines) {
    for (const char* line : {"DIR", "VER", "TYPE X"}) {
        RememberRunLine(line);
    }
    Open(true);
    EXPECT_EQ(Type(GetParam().Keys), GetParam().Line);
}

INSTANTIATE_TEST_SUITE_P(Keys, HistoryTest, ::testing::ValuesIn(HistoryLines),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LineEditorTest, TheHistoryKeepsTheLastTwentyLinesThatRan) {
    for (int i = 1; i <= 21; ++i) {
        RememberRunLine("LINE " + std::to_string(i));
    }
    RememberRunLine("");
    RememberRunLine("   ");
    ASSERT_EQ(CommandHistory.size(), 20u);
    EXPECT_EQ(CommandHistory.front(), "LINE 2");
    EXPECT_EQ(CommandHistory.back(), "LINE 21");
}

TEST_F(LineEditorTest, ARecalledLineReplacesALongerOneOnBothScreens) {
    RememberRunLine("VER");
    RememberRunLine("COPY LONGNAME.TXT D:\\ARCHIVE");
    Open(true);
    EXPECT_EQ(Type(Up + Up), "VER");
    // The whole line from its start, blanks over the rest of the longer one.
    EXPECT_NE(driver.Sent.find("\x1b[7;5HVER" + std::string(25, ' ') + "\x1b[K\x1b[7;8H"),
              std::string::npos)
        << driver.Sent;
    EXPECT_EQ(platform.Screen.RowText(1).substr(0, 36), "C:\\>VER" + std::string(29, ' '));
    EXPECT_EQ(platform.Screen.CursorColumn(), 1);  // Enter ended the line
}

TEST_F(LineEditorTest, ATypedCharacterIsRedrawnFromTheCellBeforeTheCursor) {
    Open(true);
    driver.Arrive("a", 100);
    driver.Arrive("\r", 300);
    ReadCommandLine();
    EXPECT_EQ(driver.Sent, "\x1b[6n\x1b[7;5H\x1b[sa\x1b[K\x1b[u\x1b[C\n\r");
    EXPECT_EQ(platform.Screen.RowText(1).substr(0, 6), "C:\\>a ");
}

TEST_F(LineEditorTest, TheRedrawSequencesFollowEachKind) {
    Open(true);
    // "ab", Home, Del, Del, Left (nothing changes), F3 (the template redraws whole).
    PreviousLine = "xyz";
    for (const auto& [key, at] : std::vector<std::pair<std::string, int>>{{"a", 100},
                                                                          {"b", 200},
                                                                          {Home, 300},
                                                                          {Del, 400},
                                                                          {Del, 500},
                                                                          {Left, 600},
                                                                          {F3, 700},
                                                                          {"\r", 800}}) {
        driver.Arrive(key, at);
    }
    EXPECT_EQ(ReadCommandLine(), "xyz");
    EXPECT_EQ(driver.Sent,
              "\x1b[6n"
              "\x1b[7;5H\x1b[sa\x1b[K\x1b[u\x1b[C"  // a
              "\x1b[7;6H\x1b[sb\x1b[K\x1b[u\x1b[C"  // b
              "\x1b[7;5H"                           // Home
              "\x1b[7;5H\x1b[sb\x1b[K\x1b[u"        // Del at the first position, text left
              "\x1b[7;5H\x1b[K"                     // Del, the line now empty
              "\x1b[7;5H"                           // Left at the start
              "\x1b[7;5Hxyz\x1b[K\x1b[7;8H"         // F3: the whole line, then the cursor
              "\n\r");
}

TEST_F(LineEditorTest, EscShowsABackslashAndStartsAtColumnOneOfTheNextRow) {
    Open(true);
    driver.Arrive("ab", 100);
    driver.Arrive(Esc, 300);
    driver.Arrive("c", 600);
    driver.Arrive("\r", 800);
    EXPECT_EQ(ReadCommandLine(), "c");
    EXPECT_EQ(platform.Screen.RowText(1).substr(0, 8), "C:\\>ab\\ ");
    EXPECT_EQ(platform.Screen.RowText(2).substr(0, 2), "c ");
    EXPECT_NE(driver.Sent.find("\x1b[7;7H\x1b[s\\\x1b[K\x1b[u\x1b[C\n\r\x1b[8;1H\x1b[sc"),
              std::string::npos)
        << driver.Sent;
}

TEST_F(LineEditorTest, ALineRunningPastColumn80WrapsOnce) {
    Open(true);
    door::Link().Write(std::string(70, '-'));  // the line now starts in column 75
    driver.Sent.clear();
    driver.Arrive("1234567", 100);
    driver.Arrive("\r", 300);
    EXPECT_EQ(ReadCommandLine(), "1234567");
    // The seventh character ends at column 81: row 8, column 1 on the remote.
    EXPECT_NE(driver.Sent.find("\x1b[8;1H\x1b[s7\x1b[K"), std::string::npos) << driver.Sent;
}

TEST_F(LineEditorTest, KeysTypedBeforeTheCursorAnswerAreKeptInOrder) {
    struct Case {
        const char* What;
        std::string BeforeAndAnswer;  // what arrives while the editor waits for the answer
        std::string Line;             // the line, with "k" and Enter typed afterwards
    };
    const Case cases[] = {
        {"keys, then the answer", "zz\x1b[12;40R", "zzk"},
        {"the answer in the middle of the keys", "z\x1b[12;40Rz", "zzk"},
        {"a cursor key before the answer", "ab" + Left + "\x1b[12;40Rc", "ack"},
        {"an Esc right before the answer", "x\x1b\x1b[12;40R", "k"},
        {"a whole line before the answer", "VOL\r\x1b[12;40R", "VOL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        cursorAnswer = c.BeforeAndAnswer;
        Open(true);
        driver.Arrive("k\r", 200);
        EXPECT_EQ(ReadCommandLine(), c.Line);
        EXPECT_NE(driver.Sent.find("\x1b[12;"), std::string::npos) << "the answer's row is used";
        while (!driver.Drained()) {  // what the line still holds belongs to this case
            door::Link().ReadKey();
        }
    }
}

TEST_F(LineEditorTest, KeysTypedWhenNoAnswerComesAreKept) {
    cursorAnswer = "dir";  // keys, and a terminal that never answers
    Open(true);
    driver.Arrive("k\r", 2000);
    EXPECT_EQ(ReadCommandLine(), "dirk");
    EXPECT_NE(driver.Sent.find("\x1b[1;5H\x1b[sd"), std::string::npos) << driver.Sent;
}

TEST_F(LineEditorTest, WithoutAnAnswerTheRemoteRowIsTheLocalRowAfterOneAndAHalfSeconds) {
    cursorAnswer.clear();
    Open(true);
    const std::int64_t start = platform.Clock.MonotonicMilliseconds();
    driver.Arrive("k\r", 2000);
    EXPECT_EQ(ReadCommandLine(), "k");
    EXPECT_NE(driver.Sent.find("\x1b[1;5H\x1b[sk"), std::string::npos) << driver.Sent;
    EXPECT_GE(platform.Clock.MonotonicMilliseconds() - start, 1500);
}

TEST_F(LineEditorTest, AnAnswerThatIsNoNumberGivesRowZero) {
    cursorAnswer = "\x1b[;40R";
    Open(true);
    driver.Arrive("k\r", 200);
    EXPECT_EQ(ReadCommandLine(), "k");
    EXPECT_NE(driver.Sent.find("\x1b[0;5H\x1b[sk"), std::string::npos) << driver.Sent;
}

TEST_F(LineEditorTest, InLocalModeNoQuestionIsAskedAndTheRowIsTheLocalRow) {
    Open(true, "COM0:");
    platform.Keyboard.Type("ok\r");
    EXPECT_EQ(ReadCommandLine(), "ok");
    EXPECT_TRUE(driver.Calls.empty());
    EXPECT_EQ(platform.Screen.RowText(1).substr(0, 7), "C:\\>ok ");
}

TEST_F(LineEditorTest, LocalKeysEditTheLineToo) {
    Open(true);
    platform.Keyboard.Type("ab");
    platform.Keyboard.Extended(75);  // Left
    platform.Keyboard.Extended(82);  // Ins
    platform.Keyboard.Type("X\r");
    EXPECT_EQ(ReadCommandLine(), "aXb");
}

TEST_F(LineEditorTest, AltXLeavesTheDoor) {
    Open(true);
    platform.Keyboard.Type("ab");
    platform.Keyboard.Extended(45);
    EXPECT_THROW(ReadCommandLine(), platform::ProgramEnded);
    EXPECT_NE(platform.Screen.Dump().find("Exiting KORAX. . ."), std::string::npos);
}

TEST_F(LineEditorTest, ThePlainReaderEchoesOneCharacter) {
    Open(false);
    EXPECT_EQ(Type("ab\x08"
                   "c"),
              "ac");
    // Backspace echoes the character now before the cursor; nothing else is sent.
    EXPECT_EQ(driver.Sent, "abac\n\r");
}

TEST_F(LineEditorTest, ThePlainReaderEchoesABackslashForEscAndStartsOver) {
    Open(false);
    driver.Arrive("ab", 100);
    driver.Arrive(Esc, 300);
    driver.Arrive("c\r", 600);
    EXPECT_EQ(ReadCommandLine(), "c");
    EXPECT_EQ(driver.Sent, "ab\\\n\rc\n\r");
}

TEST_F(LineEditorTest, WithoutAnsiExtendedKeysAreTwoCharacters) {
    Open(false);
    platform.Keyboard.Extended(45);  // Alt-X
    driver.Arrive(Up, 100);
    driver.Arrive("\r", 300);
    EXPECT_EQ(ReadCommandLine(), std::string("\0-\0H", 4));
    EXPECT_EQ(driver.Count(0x1D), 0);  // still in the door
}

TEST_F(LineEditorTest, KeysThatChangeNothingOnAFullLineSendNothingMore) {
    // The same line typed twice, the second time with a flood of keys the
    // full line refuses and cursor keys that cannot move: both screens end
    // the same, and the flood adds one cursor placement, not one per key.
    Open(true);
    EXPECT_EQ(Type(std::string(128, 'x')), std::string(128, 'x'));
    const std::string sent = driver.Sent;
    const platform::CellScreen screen = platform.Screen;

    Open(true);
    EXPECT_EQ(Type(std::string(128, 'x') + std::string(500, 'y') + Right + Right),
              std::string(128, 'x'));
    EXPECT_EQ(platform.Screen, screen) << platform.Screen.Dump();
    const std::string placement = "\x1b[8;53H";  // after the 128th character, wrapped once
    ASSERT_EQ(driver.Sent.size(), sent.size() + placement.size()) << driver.Sent;
    EXPECT_EQ(driver.Sent, sent.substr(0, sent.size() - 2) + placement + "\n\r");
}

TEST_F(LineEditorTest, ThePlainReaderKeepsTheLimit) {
    Open(false);
    EXPECT_EQ(Type(std::string(200, 'q')), std::string(128, 'q'));
}

}  // namespace
}  // namespace korax::shell
