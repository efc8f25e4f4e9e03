// The caller's character set: the probe that finds it, the settings that
// choose it, and what output a UTF-8 caller gets while the local screen
// stays CP437.
#include <gtest/gtest.h>

#include <cstdlib>

#include "door/caller_terminal.h"
#include "door/door_link.h"
#include "platform/system/setting_refusals.h"
#include "support/door_sys.h"
#include "support/fake_fossil.h"
#include "support/fakes.h"
#include "support/temp_tree.h"

namespace korax::door {
namespace {

// Plays the caller's terminal: the driver records what the link sends, and the hook set here
// answers a cursor position request as a real terminal would. Tests set the answer, open the link
// and then let it choose a charset.
class CallerCharsetTest : public ::testing::Test {
protected:
    CallerCharsetTest() {
        platform::Installed().Fossil = &driver;
        platform::Installed().Waiter = &waiter;
        driver.OnSent = [this](std::string_view sent) {
            // An empty answer stands for a terminal that stays silent.
            if (sent.find("\x1b[6n") != std::string_view::npos && !answer.empty()) {
                driver.Arrive(answer, answerAfter);
            }
        };
    }

    void Open(bool ansi = true, const std::string& port = "COM1:") {
        directory.File("DOOR.SYS", testing::DoorSysText({{1, port}, {20, ansi ? "GR" : "NG"}}));
        ASSERT_TRUE(link.Init("DOOR.SYS"));
    }

    std::vector<int> Keys(int count) {
        std::vector<int> keys;
        for (int i = 0; i < count; ++i) {
            keys.push_back(link.ReadKey());
        }
        return keys;
    }

    // The driver and the waiter use the clock of this platform, so it must be declared before
    // them.
    testing::TestPlatform platform;
    testing::RecordingFossilDriver driver{&platform.Clock};
    testing::LineWaiter waiter{platform.Clock, driver};
    testing::TempTree directory;
    testing::CurrentDirectoryScope inDirectory{directory.Root()};
    DoorLink link;
    std::string answer;
    std::int64_t answerAfter = 30;
};

// The probe sends two accented letters as four UTF-8 bytes from column 1 and asks for the cursor
// position. A UTF-8 terminal has moved two columns and reports column 3; a CP437 terminal shows
// four glyphs and reports column 5.
TEST_F(CallerCharsetTest, TheProbeAnswerTellsTheCharset) {
    struct Case {
        const char* What;
        std::string Answer;
        std::int64_t After;
        Charset Found;
        std::vector<int> KeysAfter;  // what came around the answer, as keys
    };
    const Case cases[] = {
        {"the cursor two columns on: UTF-8", "\x1b[3;3R", 30, Charset::Utf8, {}},
        {"four columns on: CP437", "\x1b[3;5R", 30, Charset::Cp437, {}},
        {"a column the probe cannot give", "\x1b[1;1R", 30, Charset::Cp437, {}},
        {"keys around the answer are kept", "di\x1b[3;3Rr", 30, Charset::Utf8, {'d', 'i', 'r'}},
        // No answer in time: CP437, and the bytes are keys as ever (a
        // sequence the door does not know is one Esc).
        {"a malformed answer", "\x1b[3;3x", 30, Charset::Cp437, {27}},
        {"an answer after the wait", "\x1b[3;3R", 2000, Charset::Cp437, {27}},
        {"no answer at all", "", 0, Charset::Cp437, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        answer = c.Answer;
        answerAfter = c.After;
        Open();
        // Anything sent while opening is dropped, so the comparison below sees the probe alone.
        driver.Sent.clear();
        link.ChooseCharset();
        EXPECT_EQ(link.CallerCharset, c.Found);
        // The last carriage return and the clear to the end of the line remove the probe letters
        // from the caller's screen.
        EXPECT_EQ(driver.Sent, "\r\xC3\xA9\xC3\xA9\x1b[6n\r\x1b[K");
        // Reads just as many keys as expected; the check for a drained driver then proves that no
        // byte is left over.
        EXPECT_EQ(Keys(static_cast<int>(c.KeysAfter.size())), c.KeysAfter);
        EXPECT_TRUE(driver.Drained());
        EXPECT_EQ(platform.Screen.RowText(1), std::string(80, ' ')) << "nothing shown locally";
    }
}

TEST_F(CallerCharsetTest, OnlyAnAnsiCallerOnARemoteLineIsAskedAndOnlyForAuto) {
    struct Case {
        const char* What;
        bool Ansi;
        std::string Port;
        CharsetSetting Choice;
        Charset Found;
    };
    // With this answer ready, a probe sent by mistake would turn the last two cases into UTF-8.
    answer = "\x1b[3;3R";  // a UTF-8 terminal, if asked
    const Case cases[] = {
        {"chosen UTF-8", true, "COM1:", CharsetSetting::Utf8, Charset::Utf8},
        {"chosen UTF-8 without ANSI", false, "COM1:", CharsetSetting::Utf8, Charset::Utf8},
        {"chosen CP437", true, "COM1:", CharsetSetting::Cp437, Charset::Cp437},
        {"auto without ANSI", false, "COM1:", CharsetSetting::Auto, Charset::Cp437},
        {"auto in local mode", true, "COM0:", CharsetSetting::Auto, Charset::Cp437},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Open(c.Ansi, c.Port);
        driver.Sent.clear();
        link.CharsetChoice = c.Choice;
        link.ChooseCharset();
        EXPECT_EQ(link.CallerCharset, c.Found);
        EXPECT_EQ(driver.Sent, "");
    }
}

TEST_F(CallerCharsetTest, AUtf8CallerGetsUtf8AndTheLocalScreenStaysCp437) {
    Open();
    // The charset is set directly, so this test does not depend on the probe.
    link.CallerCharset = Charset::Utf8;
    driver.Sent.clear();
    link.Write("\x1b[1;33m\xC9\xCD\xBB caf\x82");
    link.WriteLine("\xBA");
    // Box characters and the accented letter are converted to UTF-8, while the colour sequence
    // passes unchanged.
    EXPECT_EQ(driver.Sent, "\x1b[1;33m\u2554\u2550\u2557 caf\u00E9\u2551\n\r");
    EXPECT_EQ(platform.Screen.RowText(1).substr(0, 10), "\xC9\xCD\xBB caf\x82\xBA ");
}

// The charset is judged for each line. The first is valid UTF-8 and goes out untouched; the second
// holds a lone 0x82, cannot be UTF-8, and is converted from CP437. Locally the long dash has no
// CP437 character and shows as an underscore.
TEST_F(CallerCharsetTest, ATextsUtf8LinesGoAsTheyStandAndShowInCp437) {
    Open();
    link.CallerCharset = Charset::Utf8;
    driver.Sent.clear();
    link.WriteTextLines("caf\xC3\xA9 \xE2\x80\x94\n\rcaf\x82\n\rplain\n\r");
    link.WriteTextLine("\xE2\x95\x94");
    EXPECT_EQ(driver.Sent, "caf\xC3\xA9 \xE2\x80\x94\n\rcaf\xC3\xA9\n\rplain\n\r\xE2\x95\x94\n\r");
    EXPECT_EQ(platform.Screen.RowText(1).substr(0, 7), "caf\x82 _ ");
    EXPECT_EQ(platform.Screen.RowText(2).substr(0, 5), "caf\x82 ");
    EXPECT_EQ(platform.Screen.RowText(3).substr(0, 6), "plain ");
    EXPECT_EQ(platform.Screen.RowText(4).substr(0, 2), "\xC9 ");
}

// Nothing is converted for this caller, not even a text line in UTF-8, and the local screen shows
// the same bytes, two glyphs for the accented letter.
TEST_F(CallerCharsetTest, ACp437CallerGetsEveryByteAsItIs) {
    Open();
    driver.Sent.clear();
    link.Write("\xC9\xCD\xBB");
    link.WriteTextLines("caf\xC3\xA9\n\r\x82\n\r");
    link.WriteTextLine("\xE2\x95\x94");
    // The literal is split because c, a and f are hex digits and would otherwise be read as part
    // of the escape before them.
    EXPECT_EQ(driver.Sent, "\xC9\xCD\xBB" "caf\xC3\xA9\n\r\x82\n\r\xE2\x95\x94\n\r");
    EXPECT_EQ(platform.Screen.RowText(1).substr(0, 9), "\xC9\xCD\xBB" "caf\xC3\xA9 ");
}

// An unset variable and an empty one both give the default without complaint. A word that is not
// known, such as "utf-8" with its hyphen, also gives the default but is recorded as a refusal, one
// for each variable.
TEST(CallerTerminalSettingsTest, TheSettingsTakeTheirWordsInAnyCaseAndRefuseOthers) {
    struct Case {
        const char* Charset;
        const char* DelKey;
        CharsetSetting CharsetFound;
        DelKeySetting DelKeyFound;
        int Refusals;
    };
    const Case cases[] = {
        {nullptr, nullptr, CharsetSetting::Auto, DelKeySetting::ByCharset, 0},
        {"", "", CharsetSetting::Auto, DelKeySetting::ByCharset, 0},
        {"auto", "backspace", CharsetSetting::Auto, DelKeySetting::Backspace, 0},
        {"UTF8", "Delete", CharsetSetting::Utf8, DelKeySetting::Delete, 0},
        {"cp437", nullptr, CharsetSetting::Cp437, DelKeySetting::ByCharset, 0},
        {"utf-8", "bs", CharsetSetting::Auto, DelKeySetting::ByCharset, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Charset ? c.Charset : "(unset)");
        c.Charset ? setenv("KORAX_CHARSET", c.Charset, 1) : unsetenv("KORAX_CHARSET");
        c.DelKey ? setenv("KORAX_DEL_KEY", c.DelKey, 1) : unsetenv("KORAX_DEL_KEY");
        platform::SettingRefusals refusals;
        const CallerTerminalSettings settings = CallerTerminalSettingsFromEnvironment(refusals);
        EXPECT_EQ(settings.Charset, c.CharsetFound);
        EXPECT_EQ(settings.DelKey, c.DelKeyFound);
        EXPECT_EQ(static_cast<int>(refusals.Lines().size()), c.Refusals);
    }
    // The environment belongs to the whole process, so the variables are removed for the tests
    // that follow.
    unsetenv("KORAX_CHARSET");
    unsetenv("KORAX_DEL_KEY");
}

}  // namespace
}  // namespace korax::door
