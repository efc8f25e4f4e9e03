// ResolvePath, ShowDosError, PagePrompt, AskChoice and ConfirmCommand
// through the local screen and the scripted keyboard.
#include "commands/files/paths.h"

#include "commands/files/command_fixture.h"
#include "support/test_names.h"

namespace korax::testing {
namespace {

using files::ResolvedPath;

// One argument and the three parts it must split into. Each expected directory ends in a
// backslash, so that a mask can be appended directly.
struct ResolveCase {
    const char* Argument;
    char Drive;
    const char* Directory;
    const char* Mask;
};

class ResolvePathTest : public FileCommandTest, public ::testing::WithParamInterface<ResolveCase> {
  protected:
    void SetUp() override {
        tree.Directory("d/data");
        // Gives drive D a current directory of its own, which the cases "D:" and "D:X.BAT" must
        // pick up. Drive C stays the current drive in the cache.
        ASSERT_EQ(dos->ChangeDirectory("D:\\DATA"), 0);
        // The cache alone: ResolvePath must not ask DOS about the current drive.
        files::CurrentDrive = 'C';
        // SetUp creates no such directory on C, so the expected results for that drive can come
        // only from the cache.
        files::CurrentDirectory = "\\WORK\\SUB";
    }
};

TEST_P(ResolvePathTest, SplitsDriveDirectoryAndMask) {
    const ResolveCase& c = GetParam();
    const ResolvedPath resolved = files::ResolvePath(c.Argument);
    EXPECT_EQ(resolved.Drive, c.Drive) << c.Argument;
    EXPECT_EQ(resolved.Directory, c.Directory) << c.Argument;
    EXPECT_EQ(resolved.Mask, c.Mask) << c.Argument;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolvePathTest,
    ::testing::Values(
        ResolveCase{"", 'C', "\\WORK\\SUB\\", "*.*"}, ResolveCase{".", 'C', "\\WORK\\SUB\\", "*.*"},
        ResolveCase{"\\", 'C', "\\", "*.*"}, ResolveCase{"*.TXT", 'C', "\\WORK\\SUB\\", "*.TXT"},
        ResolveCase{"OLD\\", 'C', "\\WORK\\SUB\\OLD\\", "*.*"},
        ResolveCase{"OLD", 'C', "\\WORK\\SUB\\", "OLD"}, ResolveCase{"..", 'C', "\\WORK\\", "*.*"},
        ResolveCase{"\\DOS\\*.EXE", 'C', "\\DOS\\", "*.EXE"},
        ResolveCase{"D:", 'D', "\\DATA\\", "*.*"}, ResolveCase{"D:X.BAT", 'D', "\\DATA\\", "X.BAT"},
        ResolveCase{"D:\\X.BAT", 'D', "\\", "X.BAT"},
        ResolveCase{"C:FOO", 'C', "\\WORK\\SUB\\", "FOO"},
        ResolveCase{"E:FOO", 'E', "\\", "FOO"},  // a drive DOS cannot read
        ResolveCase{"1:FOO", '1', "\\", "FOO"},  // not a letter: kept, no drive
        ResolveCase{"..\\..\\..", 'C', "\\WORK\\SUB\\..\\..\\..\\", "*.*"},
        ResolveCase{"OLD\\..", 'C', "\\WORK\\SUB\\", "*.*"},
        ResolveCase{"A\\.\\..", 'C', "\\WORK\\SUB\\A\\.\\..\\", "*.*"},
        ResolveCase{"A\\.\\B", 'C', "\\WORK\\SUB\\A\\.\\", "B"},
        ResolveCase{"SUB/X.TXT", 'C', "\\WORK\\SUB\\SUB\\", "X.TXT"},
        ResolveCase{"/DOS/", 'C', "\\DOS\\", "*.*"}),
    [](const auto& info) { return testing::NamePart(info.param.Argument); });

// At the root there is no part left for ".." to remove, so it is handled like any other name and
// ends up in the mask.
TEST_F(FileCommandTest, DotDotAtTheRootStaysTheMask) {
    files::CurrentDrive = 'C';
    files::CurrentDirectory = "\\";
    const ResolvedPath resolved = files::ResolvePath("..");
    EXPECT_EQ(resolved.Directory, "\\");
    EXPECT_EQ(resolved.Mask, "..");
}

// Codes 2 and 18 share one text. A code outside the table, 0 and negative ones included, falls
// back to the general message with its number.
TEST_F(FileCommandTest, DosErrorMessagesFollowTheTable) {
    struct Case {
        int Code;
        const char* Message;
    };
    for (const Case& c : {Case{2, "File not found"},
                          Case{18, "File not found"},
                          Case{3, "Path not found"},
                          Case{4, "Too many open files"},
                          Case{5, "Access denied"},
                          Case{6, "Invalid handle"},
                          Case{8, "Not enough memory"},
                          Case{10, "Invalid environment"},
                          Case{11, "Invalid format"},
                          Case{15, "Invalid drive number"},
                          Case{16, "Cannot remove current directory"},
                          Case{17, "Cannot rename across drives"},
                          Case{100, "Disk read error"},
                          Case{101, "Disk write error"},
                          Case{150, "Disk is write-protected"},
                          Case{152, "Drive not ready"},
                          Case{154, "CRC error in data"},
                          Case{156, "Disk seek error"},
                          Case{157, "Unknown media type"},
                          Case{158, "Sector Not Found"},
                          Case{160, "Device write fault"},
                          Case{161, "Device read fault"},
                          Case{162, "Hardware failure"},
                          Case{19, "I/O Error 19"},
                          Case{0, "I/O Error 0"},
                          Case{-1, "I/O Error -1"}}) {
        EXPECT_EQ(files::DosErrorMessage(c.Code), c.Message) << c.Code;
    }
}

// The function takes no argument and reads LastDosError, so the code has to be set before each
// call. Each message ends its own line.
TEST_F(FileCommandTest, ShowDosErrorWritesOneLightRedLine) {
    files::LastDosError = 18;
    files::ShowDosError();
    files::LastDosError = 19;
    files::ShowDosError();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"File not found", "I/O Error 19"}));
    EXPECT_EQ(AttributeAt(1, 1), 0x0C);
}

// The five prompts share one screen, and each reads a single key. True means stop, so N in either
// case gives true and other keys give false. The colour set first is a check that the prompt's own
// colours do not leak into the text that follows.
TEST_F(FileCommandTest, PagePromptStopsOnNAndRestoresTheColours) {
    door::Link().SetColour(3, 0);
    platform.Keyboard.Type("n");
    EXPECT_TRUE(files::PagePrompt());
    EXPECT_EQ(platform.Screen.TextAttribute(), 0x03);
    platform.Keyboard.Type("\r");
    EXPECT_FALSE(files::PagePrompt());
    // Two keys for two calls: the blank must stay in the buffer for the second prompt, which goes
    // on.
    platform.Keyboard.Type("N ");
    EXPECT_TRUE(files::PagePrompt());
    EXPECT_FALSE(files::PagePrompt());
    platform.Keyboard.Extended(59);  // F1: goes on, and its scan code goes with it
    EXPECT_FALSE(files::PagePrompt());
    // A scan code left behind would answer whatever asks next.
    EXPECT_TRUE(platform.Keyboard.Empty());
    const std::string prompt = "Press N to stop, any other key to continue . . .";
    EXPECT_EQ(Shown(), std::vector<std::string>(5, prompt));
    EXPECT_EQ(AttributeAt(1, 1), 0x0C);
    EXPECT_EQ(AttributeAt(7, 1), 0x0F);  // the N in white
    EXPECT_EQ(AttributeAt(9, 1), 0x0C);
    EXPECT_EQ(platform.Screen.CursorRow(), 6);  // each prompt ends its line
}

// The words decide which keys count. With Yes and No alone, "A" and "X" are swallowed and "y"
// answers; with All added, the same "a" is an answer. The result is the upper-case first letter,
// while the screen shows the whole word. Enter stands for the default.
TEST_F(FileCommandTest, AskChoiceWithWordsTakesOnlyTheirFirstLetters) {
    door::DoorLink& link = door::Link();
    link.Write("Continue? ");
    platform.Keyboard.Type("AXy");
    EXPECT_EQ(files::AskChoice({}, "No", &files::YesNoWords), 'Y');
    EXPECT_TRUE(platform.Keyboard.Empty());
    link.Write("Continue? ");
    platform.Keyboard.Type("\r");
    EXPECT_EQ(files::AskChoice({}, "No", &files::YesNoWords), 'N');
    link.Write("Overwrite? ");
    platform.Keyboard.Type("a");
    EXPECT_EQ(files::AskChoice({}, "No", &files::YesNoAllWords), 'A');
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Continue?  (Yes/No) [No] Yes",
                                                 "Continue?  (Yes/No) [No] No",
                                                 "Overwrite?  (Yes/No/All) [No] All"}));
    // The prompt text takes 10 columns and AskChoice adds a blank of its own, so the bracket
    // stands in column 12 and the default word in column 22.
    EXPECT_EQ(AttributeAt(12, 1), 0x03);  // "(" cyan
    EXPECT_EQ(AttributeAt(13, 1), 0x0F);  // "Yes" white
    EXPECT_EQ(AttributeAt(16, 1), 0x03);  // "/" cyan
    EXPECT_EQ(AttributeAt(22, 1), 0x0C);  // the default light red
    EXPECT_EQ(AttributeAt(27, 1), 0x0C);  // the echo light red
}

// Without words the set of allowed keys decides, and its ends are shown as a range. Here "g" lies
// outside the set and Enter finds no usable default, so both are passed over and the wait goes on
// until "c".
TEST_F(FileCommandTest, AskChoiceWithoutWordsShowsTheRangeAndTakesOnlyIt) {
    files::AllowedKeys allowed;
    for (char key = 'A'; key <= 'F'; ++key) {
        allowed.set(static_cast<unsigned char>(key));
    }
    door::Link().Write("Letter?");
    platform.Keyboard.Type("g\r");
    platform.Keyboard.Extended(65);  // F7: its scan code is an 'A', which must not answer
    platform.Keyboard.Type("c");
    EXPECT_EQ(files::AskChoice(allowed, std::string(1, '\0'), nullptr), 'C');
    EXPECT_EQ(Shown(), std::vector<std::string>{"Letter? (A-F) C"});
}

// Outside careful mode the answer is true at once, with nothing written and no key read. In
// careful mode Enter confirms, since the default is Yes. The abort line is written by
// ConfirmCommand itself, so a caller that gets false needs no message of its own.
TEST_F(FileCommandTest, ConfirmCommandAsksOnlyInCarefulMode) {
    EXPECT_TRUE(files::ConfirmCommand("MKDIR C:\\WORK\\NEW"));
    EXPECT_TRUE(Shown().empty());
    startup::Settings.CarefulMode = true;
    platform.Keyboard.Type("n");
    EXPECT_FALSE(files::ConfirmCommand("MKDIR C:\\WORK\\NEW"));
    platform.Keyboard.Type("\r");
    EXPECT_TRUE(files::ConfirmCommand("DEL C:\\*.*"));
    EXPECT_EQ(Shown(), (std::vector<std::string>{
                           "Confirm command:  MKDIR C:\\WORK\\NEW  (Yes/No) [Yes] No", "User abort",
                           "Confirm command:  DEL C:\\*.*  (Yes/No) [Yes] Yes"}));
    EXPECT_EQ(AttributeAt(1, 1), 0x03);
    // "Confirm command:" and two blanks fill 18 columns, so the command text starts in column 19.
    EXPECT_EQ(AttributeAt(19, 1), 0x0A);  // the command text light green
    EXPECT_EQ(AttributeAt(1, 2), 0x0C);
}

}  // namespace
}  // namespace korax::testing
