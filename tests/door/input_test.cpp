// ReadKey and PeekKey: keys from the local keyboard and the remote line, the
// remote key translation, the short wait after a remote ESC, and the clock
// and the line watched while the door waits.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "door/door_link.h"
#include "platform/system/end_of_run.h"
#include "support/door_sys.h"
#include "support/fake_fossil.h"
#include "support/fakes.h"
#include "support/temp_tree.h"

namespace korax::door {
namespace {

// Feeds bytes to a fake remote line and keys to a fake local keyboard, then checks the codes
// ReadKey and PeekKey hand back. Arrive queues bytes with an optional delay in milliseconds, and
// the waiter moves the fake clock while ReadKey waits, so split sequences, minute charges and lost
// calls play out without real sleeping. RemoteKeyTest runs the translation table through this
// fixture, one door per row. SecondWaiter replaces the usual waiter where the exact wake-up times
// matter. A door that ends shows up as ProgramEnded.
class InputTest : public ::testing::Test {
protected:
    InputTest() {
        platform::Installed().Fossil = &driver;
        platform::Installed().Waiter = &waiter;
        directory.File("DOOR.SYS", testing::DoorSysText({{19, "60"}}));
        EXPECT_TRUE(link.Init("DOOR.SYS"));
    }

    // An extended key counts as two reads, 0 and then its code, so count must include both. Asking
    // for more codes than are queued makes ReadKey wait until the minutes run out and throw
    // ProgramEnded.
    std::vector<int> Keys(int count) {
        std::vector<int> keys;
        for (int i = 0; i < count; ++i) {
            keys.push_back(link.ReadKey());
        }
        return keys;
    }

    testing::TestPlatform platform;
    testing::RecordingFossilDriver driver{&platform.Clock};
    testing::LineWaiter waiter{platform.Clock, driver};
    testing::TempTree directory;
    testing::CurrentDirectoryScope inDirectory{directory.Root()};
    DoorLink link;
};

struct RemoteKeyCase {
    // Becomes the test name's suffix, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* Name;
    // A std::string and not a char pointer, so that a row can contain a NUL byte.
    std::string Received;
    // Every code ReadKey must return, in order; Up is {0, 72}, and a plain letter is one entry.
    std::vector<int> Keys;
    // Decides how high bytes are read: for Utf8, E2 95 90 becomes the single CP437 code 0xCD,
    // while for Cp437 the bytes C3 A9 82 come through as three keys.
    Charset CallerCharset = Charset::Cp437;
    // ByCharset makes byte 7F the Delete key {0, 83} for a Cp437 caller and Backspace {8} for a
    // Utf8 one; the other two settings override the character set.
    DelKeySetting DelKey = DelKeySetting::ByCharset;
};

constexpr Charset Utf8 = Charset::Utf8;
constexpr Charset Cp437 = Charset::Cp437;

// In xterm's modified forms the number after the semicolon is 1 plus bits: shift 1, alt 2, ctrl 4,
// meta 8. So 5 is ctrl, 7 is ctrl with alt and counts as alt, 9 is meta and also counts as alt,
// and 17 is out of range. A sequence that is not recognised gives one 27, and the rest of it is
// swallowed. When adding rows, mind that a C++ hex escape runs on through any following hex digit,
// so a letter from a to f straight after one would become part of the byte.
const RemoteKeyCase RemoteKeys[] = {
    {"letter", "a", {'a'}},
    {"up", "\x1b[A", {0, 72}},
    {"down", "\x1b[B", {0, 80}},
    {"right", "\x1b[C", {0, 77}},
    {"left", "\x1b[D", {0, 75}},
    {"home", "\x1b[H", {0, 71}},
    {"end", "\x1b[K", {0, 79}},
    {"f1", "\x1bOP", {0, 59}},
    {"f3", "\x1bOw", {0, 61}},
    {"f9_wins_over_f10", "\x1bOp", {0, 67}},
    {"shift_f1", "\x1bOR", {0, 84}},
    {"shift_f8_wins_over_shift_f10", "\x1bOM", {0, 91}},
    {"ctrl_v_is_ins", "\x16", {0, 82}},
    {"del", "\x7f", {0, 83}},
    // DEL for each character set and each setting: Backspace on today's
    // terminals, the written Delete on a board's terminal.
    {"del_for_a_utf8_caller_is_backspace", "\x7f", {8}, Utf8},
    {"del_forced_to_backspace", "\x7f", {8}, Cp437, DelKeySetting::Backspace},
    {"del_forced_to_delete_for_a_utf8_caller", "\x7f", {0, 83}, Utf8, DelKeySetting::Delete},
    {"del_forced_to_delete", "\x7f", {0, 83}, Cp437, DelKeySetting::Delete},
    {"del_forced_to_backspace_for_a_utf8_caller", "\x7f", {8}, Utf8, DelKeySetting::Backspace},
    {"numbered_del_for_a_utf8_caller", "\x1b[3~", {0, 83}, Utf8},
    {"backspace_for_a_utf8_caller", "\x08", {8}, Utf8},
    {"backspace", "\x08", {8}},
    {"lone_esc", "\x1b", {27}},
    {"numbered_home", "\x1b[1~", {0, 71}},
    {"numbered_ins", "\x1b[2~", {0, 82}},
    {"numbered_del", "\x1b[3~", {0, 83}},
    {"numbered_end", "\x1b[4~", {0, 79}},
    {"numbered_page_up", "\x1b[5~", {0, 73}},
    {"numbered_page_down", "\x1b[6~", {0, 81}},
    {"numbered_home_7", "\x1b[7~", {0, 71}},
    {"numbered_end_8", "\x1b[8~", {0, 79}},
    {"numbered_f1", "\x1b[11~", {0, 59}},
    {"numbered_f5", "\x1b[15~", {0, 63}},
    {"numbered_f6", "\x1b[17~", {0, 64}},
    {"numbered_f10", "\x1b[21~", {0, 68}},
    {"numbered_f11", "\x1b[23~", {0, 133}},
    {"numbered_f12", "\x1b[24~", {0, 134}},
    {"end_of_todays_terminals", "\x1b[F", {0, 79}},
    // Application mode's cursor keys, which the written tables do not have.
    {"application_up", "\x1bOA", {0, 72}},
    {"application_down", "\x1bOB", {0, 80}},
    {"application_right", "\x1bOC", {0, 77}},
    {"application_left", "\x1bOD", {0, 75}},
    {"application_home", "\x1bOH", {0, 71}},
    {"application_end", "\x1bOF", {0, 79}},
    // The written ESC O forms keep their meaning.
    {"written_f2", "\x1bOQ", {0, 60}},
    {"written_shift_f1_not_f3", "\x1bOR", {0, 84}},
    {"written_shift_f2_not_f4", "\x1bOS", {0, 85}},
    {"written_f4", "\x1bOx", {0, 62}},
    // xterm's forms with a modifier: the PC keyboard's code for the key
    // with that modifier.
    {"shift_up_is_up", "\x1b[1;2A", {0, 72}},
    {"ctrl_left", "\x1b[1;5D", {0, 115}},
    {"ctrl_right", "\x1b[1;5C", {0, 116}},
    {"alt_right", "\x1b[1;3C", {0, 157}},
    {"ctrl_home", "\x1b[1;5H", {0, 119}},
    {"ctrl_end", "\x1b[1;5F", {0, 117}},
    {"meta_home_is_alt_home", "\x1b[1;9H", {0, 151}},
    {"ctrl_alt_down_is_alt_down", "\x1b[1;7B", {0, 160}},
    {"modified_shift_f1", "\x1b[1;2P", {0, 84}},
    {"ctrl_f3", "\x1b[1;5R", {0, 96}},
    {"alt_f4", "\x1b[1;3S", {0, 107}},
    {"ctrl_del", "\x1b[3;5~", {0, 147}},
    {"shift_f5", "\x1b[15;2~", {0, 88}},
    {"alt_f12", "\x1b[24;3~", {0, 140}},
    {"shift_page_up", "\x1b[5;2~", {0, 73}},
    {"modifier_one_is_none", "\x1b[1;1A", {0, 72}},
    {"modifier_too_large_is_one_esc", "\x1b[1;17A", {27}},
    {"modifier_on_a_number_other_than_one_is_one_esc", "\x1b[2;5A", {27}},
    {"numbered_key_then_a_letter", "\x1b[3~x", {0, 83, 'x'}},
    {"unknown_number_is_one_esc", "\x1b[16~", {27}},
    {"unknown_number_with_a_modifier_is_one_esc", "\x1b[16;5~", {27}},
    {"number_too_long_is_one_esc", "\x1b[015~", {27}},
    {"unknown_three_character_sequence", "\x1b[Z", {27}},
    {"characters_right_behind_a_sequence_are_collected_with_it", "\x1b[9~abc", {27}},
    {"nul_looks_like_an_extended_key", std::string(1, '\0'), {0}},
    {"keys_in_a_row", "ab\x1b[Dc", {'a', 'b', 0, 75, 'c'}},
    // Characters typed on a UTF-8 terminal become CP437; every byte that
    // begins none is one "_", and the keys after it stay keys.
    {"utf8_e_acute", "\xC3\xA9", {130}, Utf8},
    {"utf8_box_character", "\xE2\x95\x90", {0xCD}, Utf8},
    {"utf8_character_cp437_lacks", "\xE2\x82\xACx", {'_', 'x'}, Utf8},
    {"utf8_smiley_is_no_control_character", "\xE2\x98\xBA", {'_'}, Utf8},
    {"utf8_lone_continuation_bytes", "\xA9\x80x", {'_', '_', 'x'}, Utf8},
    {"utf8_overlong", "\xC0\xAFx", {'_', '_', 'x'}, Utf8},
    {"utf8_surrogate", "\xED\xA0\x80x", {'_', '_', '_', 'x'}, Utf8},
    {"utf8_broken_off_by_a_letter", "\xE2\x95x", {'_', '_', 'x'}, Utf8},
    {"utf8_broken_off_by_a_key_sequence", "\xC3\x1b[A", {'_', 0, 72}, Utf8},
    {"utf8_broken_off_by_enter", "\xC3\r", {'_', '\r'}, Utf8},
    {"cp437_caller_high_bytes_as_they_are", "\xC3\xA9\x82", {0xC3, 0xA9, 0x82}},
};

// InputTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RemoteKeyTest : public InputTest, public ::testing::WithParamInterface<RemoteKeyCase> {};

TEST_P(RemoteKeyTest, TranslatesTheRemoteKey) {
    // Set after the fixture's Init and before the first ReadKey, so the row's choices are the ones
    // in force when its bytes are translated.
    link.CallerCharset = GetParam().CallerCharset;
    link.DelKeyChoice = GetParam().DelKey;
    driver.Arrive(GetParam().Received);
    EXPECT_EQ(Keys(static_cast<int>(GetParam().Keys.size())), GetParam().Keys);
    // Catches a translation that returns the right codes but leaves bytes behind, which would turn
    // into stray keys on later reads.
    EXPECT_TRUE(driver.Drained());
}

INSTANTIATE_TEST_SUITE_P(Keys, RemoteKeyTest, ::testing::ValuesIn(RemoteKeys),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(InputTest, ASequenceWhoseThirdCharacterHasNotArrivedIsEsc) {
    driver.Arrive("\x1b[");
    // At 500 ms the wait after ESC has already ended. Together with the split-packet tests, where
    // bytes delayed by 20 and 40 ms still join, this brackets how long that wait may be.
    driver.Arrive("A", 500);
    EXPECT_EQ(link.ReadKey(), 27);
    EXPECT_EQ(link.ReadKey(), 'A');  // the "[" is lost, the A is an ordinary key
}

TEST_F(InputTest, AKeyAfterTheLineFellQuietIsOrdinaryAgain) {
    driver.Arrive("\x1b[9~");
    // Characters directly behind an unknown sequence are swallowed with it, as the table's "abc"
    // row shows; one that comes after a pause must not be.
    driver.Arrive("x", 500);
    EXPECT_EQ(Keys(2), (std::vector<int>{27, 'x'}));
}

TEST_F(InputTest, ASequenceSplitAcrossPacketsIsStillOneKey) {
    driver.Arrive("\x1b");
    driver.Arrive("[", 20);
    driver.Arrive("A", 40);
    EXPECT_EQ(Keys(2), (std::vector<int>{0, 72}));
}

TEST_F(InputTest, AUtf8CharacterSplitAcrossPacketsIsStillOneKey) {
    link.CallerCharset = Charset::Utf8;
    driver.Arrive("\xE2");
    driver.Arrive("\x95", 20);
    driver.Arrive("\x90", 40);
    EXPECT_EQ(link.ReadKey(), 0xCD);
}

// Unlike the "[" of a broken ESC sequence, nothing vanishes here: the lone lead byte becomes "_"
// and the late x is still read.
TEST_F(InputTest, AUtf8CharacterTheLineBreaksOffIsAnUnderscoreAndTheNextKeyStays) {
    link.CallerCharset = Charset::Utf8;
    driver.Arrive("\xC3");
    driver.Arrive("x", 500);
    EXPECT_EQ(Keys(2), (std::vector<int>{'_', 'x'}));
}

TEST_F(InputTest, TheLocalF1IsTheSameAsTheRemoteOne) {
    platform.Keyboard.Extended(59);
    EXPECT_EQ(Keys(2), (std::vector<int>{0, 59}));
    // Function 0x02 fetches a received character from the driver; a local key must be answered
    // without it.
    EXPECT_TRUE(driver.Calls.empty() || driver.Count(0x02) == 0);
}

TEST_F(InputTest, TheLocalKeyboardIsAskedFirst) {
    // The remote key is queued first, yet the local one must win: the order of asking decides, not
    // the order of arrival.
    driver.Arrive("r");
    platform.Keyboard.Type("l");
    EXPECT_EQ(Keys(2), (std::vector<int>{'l', 'r'}));
}

TEST_F(InputTest, APendingSecondCodeComesBeforeEverythingElse) {
    driver.Arrive("\x1b[A");
    EXPECT_EQ(link.ReadKey(), 0);
    // By now 0 has been returned and 72 is owed. If a new key from either side slipped in between,
    // the caller would take it for the extended code.
    platform.Keyboard.Type("l");
    driver.Arrive("r");
    EXPECT_EQ(Keys(3), (std::vector<int>{72, 'l', 'r'}));
}

TEST_F(InputTest, PeekKeyLeavesTheKeyWaiting) {
    EXPECT_EQ(link.PeekKey(), 0);
    driver.Arrive("q");
    EXPECT_EQ(link.PeekKey(), 'q');
    EXPECT_EQ(link.PeekKey(), 'q');
    EXPECT_EQ(link.ReadKey(), 'q');
    platform.Keyboard.Extended(59);
    // The 0 here is the first half of F1, the same value PeekKey gave above when nothing was
    // waiting, so the result alone does not tell the two apart.
    EXPECT_EQ(link.PeekKey(), 0);
    EXPECT_EQ(Keys(2), (std::vector<int>{0, 59}));
    platform.Keyboard.Type("k");
    driver.Arrive("r");
    EXPECT_EQ(link.PeekKey(), 'k');
}

TEST_F(InputTest, WaitingSleepsUntilTheKeyComes) {
    driver.Arrive("z", 5000);
    EXPECT_EQ(link.ReadKey(), 'z');
    // A loop that polled in short steps would need far more waits to cover the 5 seconds.
    EXPECT_LE(waiter.Waits(), 6);
}

TEST_F(InputTest, MinutesRunDownWhileWaitingAndThenTheDoorEnds) {
    // No key is ever queued, so each wait moves the clock until both minutes are charged and
    // ReadKey gives up.
    link.MinutesLeft = 2;
    EXPECT_THROW(link.ReadKey(), platform::ProgramEnded);
    EXPECT_EQ(link.MinutesLeft, 0);
    const std::string screen = platform.Screen.Dump();
    EXPECT_NE(screen.find("OUT OF TIME!"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Exiting KORAX. . ."), std::string::npos) << screen;
    EXPECT_NE(driver.Sent.find("\n\rOUT OF TIME!\n\r"), std::string::npos);
}

// Sleeps as the host's waiter does: until the line's next byte or the second
// the door asked for, whichever comes first. Each wait is noted as the clock
// reading, the minutes left and the seconds asked for.
class SecondWaiter final : public platform::InputWait {
public:
    SecondWaiter(testing::FakeClock& clock, const testing::RecordingFossilDriver& line,
                 const DoorLink& link)
        : clock_(clock), line_(line), link_(link) {}

    void WaitForInput(std::int64_t timeoutMilliseconds) override {
        const std::int64_t next = line_.NextArrival();
        // A negative next means nothing is queued, so the whole timeout passes; otherwise the
        // clock stops at the arrival and does not run past it.
        clock_.Advance(next >= 0 ? std::min(next, timeoutMilliseconds) : timeoutMilliseconds);
    }

    void WaitForInputUntil(const platform::ClockReading& reading, int seconds) override {
        const platform::ClockReading now = clock_.Now();
        char note[64];
        std::snprintf(note, sizeof note, "%02d:%02d:%02d %d +%d", now.Hour, now.Minute, now.Second,
                      link_.MinutesLeft, seconds);
        Waits.emplace_back(note);
        // If minutes were never charged, ReadKey would wait forever on the fake clock. This ends
        // such a run with an exception other than ProgramEnded, so the test fails; the longest
        // case expects four waits.
        if (Waits.size() > 10) {
            throw std::runtime_error("the minutes were not charged");
        }
        // The tests stay within one day.
        const std::int64_t due = OfDay(reading) + seconds;
        // Readings hold whole seconds, so the part of the current second already gone is taken
        // off. At 10:00:59.999 with 1 second asked for, that is 1000 - 999 = 1 ms, which lands
        // exactly on 10:01:00.
        WaitForInput((due - OfDay(now)) * 1000 - clock_.MonotonicMilliseconds() % 1000);
    }

    std::vector<std::string> Waits;

private:
    // Seconds since midnight: 10:00:30 gives 36030.
    static std::int64_t OfDay(const platform::ClockReading& reading) {
        return reading.Hour * 3600 + reading.Minute * 60 + reading.Second;
    }

    testing::FakeClock& clock_;
    const testing::RecordingFossilDriver& line_;
    const DoorLink& link_;
};

TEST_F(InputTest, TheDoorSleepsUntilTheSecondItsNextMinuteIsCharged) {
    // The reference time is packed to an even second; the minute is charged
    // once the clock is 60 seconds past it, and at no other wake-up.
    struct Case {
        std::uint16_t StartSecond;
        std::int64_t KeyAfterMilliseconds;  // -1: no key
        std::vector<std::string> Waits;
    };
    // Starting at second 7, the reference is 10:00:06, so the first charge is due at 10:01:06, 59
    // s away; charges from then on fall on even seconds and the waits are 60. In the rows with a
    // key, the key ends one wait early and the next covers just the remainder, 30 s or 1 s, so
    // typing never postpones a charge.
    const Case cases[] = {
        {0, -1, {"10:00:00 3 +60", "10:01:00 2 +60", "10:02:00 1 +60"}},
        {7, -1, {"10:00:07 3 +59", "10:01:06 2 +60", "10:02:06 1 +60"}},
        {59, -1, {"10:00:59 3 +59", "10:01:58 2 +60", "10:02:58 1 +60"}},
        {0, 30500, {"10:00:00 3 +60", "10:00:30 3 +30", "10:01:00 2 +60", "10:02:00 1 +60"}},
        {1, 58999, {"10:00:01 3 +59", "10:00:59 3 +1", "10:01:00 2 +60", "10:02:00 1 +60"}},
    };
    for (const Case& test : cases) {
        // Each case is a door of its own: leaving closes the line.
        platform.Clock.Set(2026, 12, 22, 10, 0, test.StartSecond);
        DoorLink door;
        ASSERT_TRUE(door.Init("DOOR.SYS"));
        door.MinutesLeft = 3;
        SecondWaiter sleeper(platform.Clock, driver, door);
        platform::Installed().Waiter = &sleeper;
        if (test.KeyAfterMilliseconds >= 0) {
            driver.Arrive("k", test.KeyAfterMilliseconds);
            EXPECT_EQ(door.ReadKey(), 'k');
        }
        EXPECT_THROW(door.ReadKey(), platform::ProgramEnded);
        EXPECT_EQ(door.MinutesLeft, 0);
        EXPECT_EQ(sleeper.Waits, test.Waits) << "start second " << test.StartSecond;
        // sleeper and door go out of scope with this pass, so the fixture's waiter goes back
        // before the next door is set up.
        platform::Installed().Waiter = &waiter;
    }
}

TEST_F(InputTest, ACarrierThatDropsEndsTheDoor) {
    driver.Arrive("a");
    EXPECT_EQ(link.ReadKey(), 'a');
    // Nothing is left to read and the carrier seen earlier is gone, so the next read ends the door
    // instead of waiting for the minutes to run out.
    driver.Carrier = false;
    EXPECT_THROW(link.ReadKey(), platform::ProgramEnded);
    EXPECT_NE(platform.Screen.Dump().find("Exiting KORAX. . ."), std::string::npos);
    EXPECT_EQ(driver.Count(0x1D), 1);  // the port was closed the normal way
    EXPECT_EQ(driver.Count(0x06), 0);  // without dropping DTR
}

TEST_F(InputTest, KeysReceivedBeforeTheHangUpAreStillRead) {
    driver.Arrive("x");
    // Bytes already received are delivered before the missing carrier counts, so the caller's last
    // keys are not lost.
    driver.Carrier = false;
    EXPECT_EQ(link.ReadKey(), 'x');
}

TEST_F(InputTest, ALineThatNeverShowedCarrierIsNotALostCall) {
    testing::RecordingFossilDriver noCarrier{&platform.Clock};
    // Cleared before Init, so this door never sees a carrier; its absence then means a line
    // without that signal, and ReadKey waits the 3 seconds for the key.
    noCarrier.Carrier = false;
    platform::Installed().Fossil = &noCarrier;
    DoorLink direct;
    ASSERT_TRUE(direct.Init("DOOR.SYS"));
    noCarrier.Arrive("k", 3000);
    EXPECT_EQ(direct.ReadKey(), 'k');
}

}  // namespace
}  // namespace korax::door
