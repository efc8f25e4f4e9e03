// The main loop: lines that are neither commands nor drive changes, drive
// changes and their error, the exit test, and the prompt between commands.
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "commands/files/paths.h"
#include "platform/system/end_of_run.h"
#include "platform/system/services.h"
#include "shell/line_editor.h"
#include "support/local_door.h"
#include "support/screens.h"
#include "support/temp_tree.h"

namespace korax::shell {
namespace {

using testing::RowText;

// The current directory as the DOS services report it: "C:\\...".
std::string CurrentDosDirectory() {
    // Drive number 0 is the DOS convention for the default drive, so the answer follows whatever
    // directory is current at the time of the call.
    return platform::Dos().CurrentDirectoryOf(0);
}

class ShellTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so directory must stay declared above inside, which
    // takes its root. The cached directory is refreshed in the body, after inside exists.
    ShellTest() : inside(directory.Root()) { files::RefreshCurrentDirectory(); }

    const platform::CellScreen& Screen() const { return door.Platform.Screen; }
    std::uint8_t AttributeAt(int column, int row) const {
        return Screen().At(column, row).Attribute;
    }

    testing::LocalDoor door;
    testing::TempTree directory;
    testing::CurrentDirectoryScope inside;
};

// A drive change needs a first word of exactly one letter and a colon. "Q: \SOMEWHERE" passes that
// test and fails on the drive, while "1:", "::" and "c:\windows" are treated as unknown commands.
// The leading space in " dir" is not skipped, and an empty line gets the error too.
TEST_F(ShellTest, LinesThatAreNoCommandAnswerInLightRed) {
    const struct {
        const char* Line;
        const char* Answer;
    } cases[] = {
        {"xyzzy", "Bad command or filename"}, {"", "Bad command or filename"},
        {" dir", "Bad command or filename"},  {"c:\\windows", "Bad command or filename"},
        {"1:", "Bad command or filename"},    {"::", "Bad command or filename"},
        {"d:", "Invalid drive number"},       {"Q: \\SOMEWHERE", "Invalid drive number"},
    };
    for (const auto& c : cases) {
        // Resetting colour and window for each case makes the answer land in row 1, and keeps the
        // light red of the case before from satisfying the attribute check.
        door.Platform.Screen.SetTextAttribute(0x07);
        door.Platform.Screen.ClearWindow();
        EXPECT_FALSE(ExecuteLine(c.Line)) << c.Line;
        EXPECT_EQ(RowText(Screen(), 1), c.Answer) << '"' << c.Line << '"';
        EXPECT_EQ(AttributeAt(1, 1), 0x0C) << c.Line;
        EXPECT_EQ(Screen().CursorRow(), 2) << c.Line;
        EXPECT_EQ(files::CurrentDrive, 'C');
        // The line is remembered even when it is refused, the empty one included.
        EXPECT_EQ(PreviousLine, c.Line);
    }
}

TEST_F(ShellTest, DriveChangeRefreshesTheCurrentDirectory) {
    std::filesystem::create_directory(directory.Path("sub"));
    std::filesystem::current_path(directory.Path("sub"));
    for (const char* line : {"c:", "C: ignored words"}) {
        // A marker that no real directory matches: the comparison below can succeed only if
        // ExecuteLine replaced it.
        files::CurrentDirectory = "\\STALE";
        EXPECT_FALSE(ExecuteLine(line));
        EXPECT_EQ(RowText(Screen(), 1), "") << line;
        EXPECT_EQ(std::string(1, files::CurrentDrive) + ":" + files::CurrentDirectory,
                  CurrentDosDirectory())
            << line;
    }
    // A drive that does not exist refreshes the cache as well.
    files::CurrentDirectory = "\\STALE";
    ExecuteLine("z:");
    // Only the last path component is compared. It comes back in capitals although the directory
    // was created as "sub".
    EXPECT_EQ(files::CurrentDirectory.substr(files::CurrentDirectory.rfind('\\')), "\\SUB");
}

// The match ignores case and looks at the start of the line alone, so "exitnow" leaves as well,
// but a leading space defeats it.
TEST_F(ShellTest, ExitIsAnyLineBeginningWithExit) {
    EXPECT_TRUE(ExecuteLine("exit"));
    EXPECT_TRUE(ExecuteLine("EXIT"));
    EXPECT_TRUE(ExecuteLine("exitnow"));
    EXPECT_FALSE(ExecuteLine(" exit"));
    EXPECT_FALSE(ExecuteLine("ver"));
}

TEST_F(ShellTest, RunShellPromptsInLightGreyAfterEveryCommandAndLeavesOnExit) {
    // Both lines are queued before the shell starts, and the second must end the loop, because
    // RunShell leaves by throwing ProgramEnded and not by returning.
    door.Platform.Keyboard.Type("xyzzy\rexit\r");
    EXPECT_THROW(RunShell(), platform::ProgramEnded);

    // Taken after the run, which is sound here because neither typed line changes the directory.
    const std::string prompt = CurrentDosDirectory() + ">";
    const platform::CellScreen& screen = Screen();
    // Start-up: the screen cleared, then the banner in yellow.
    EXPECT_EQ(RowText(screen, 1), "");
    EXPECT_EQ(RowText(screen, 2), "KORAX v1.2 -- command shell door for Palisade");
    EXPECT_EQ(AttributeAt(1, 2), 0x0E);
    EXPECT_EQ(RowText(screen, 5), "Running under DOS v5.0");
    // Each prompt after one empty line, light grey on black.
    EXPECT_EQ(RowText(screen, 6), "");
    EXPECT_EQ(RowText(screen, 7), prompt + "xyzzy");
    EXPECT_EQ(AttributeAt(1, 7), 0x07);
    EXPECT_EQ(RowText(screen, 8), "Bad command or filename");
    EXPECT_EQ(AttributeAt(1, 8), 0x0C);
    EXPECT_EQ(RowText(screen, 9), "");
    EXPECT_EQ(RowText(screen, 10), prompt + "exit");
    EXPECT_EQ(AttributeAt(1, 10), 0x07);
    // After the loop: an empty line, then the goodbye.
    EXPECT_EQ(RowText(screen, 11), "");
    EXPECT_EQ(RowText(screen, 13), "Exiting KORAX. . .");
    // An empty queue shows that the shell consumed both lines, including the last carriage return.
    EXPECT_TRUE(door.Platform.Keyboard.Empty());
}

}  // namespace
}  // namespace korax::shell
