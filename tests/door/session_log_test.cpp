// The session log's events as lines, the end with its reason, and the events
// the door and the shell log as they happen.
#include "door/session_log.h"

#include <gtest/gtest.h>

#include "commands/files/directory_commands.h"
#include "commands/files/paths.h"
#include "platform/system/end_of_run.h"
#include "shell/line_editor.h"
#include "shell/shell.h"
#include "support/local_door.h"
#include "support/temp_tree.h"

namespace korax::door {
namespace {

// Drives the session log through a recorder and compares the text it writes. The fixture puts its
// recorder into the installed platform, so whatever the session log, the link or the shell reports
// lands in memory, and Lines() strips the fixed prefix before a test compares. The early tests
// call the log's methods directly; the later ones provoke an event through the link, the prompt or
// a command line and look for its trace. A session has to be started before its end is written,
// and the log's state outlasts a single Start and End, so a test that runs several sessions resets
// it between them.
constexpr std::string_view Stamp = "2026-12-22T10:00:00+01:00 node=1 ";

class SessionLogTest : public ::testing::Test {
  protected:
    // The body runs after both members are constructed, so the pointer refers to a finished
    // recorder and is set after the door's own setup.
    SessionLogTest() { platform::Installed().Log = &log; }

    // The lines logged, without the time stamp and node every line begins with.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const std::string& line : log.Lines) {
            EXPECT_TRUE(line.starts_with(Stamp)) << line;
            EXPECT_TRUE(line.ends_with('\n')) << line;
            // The extra 1 drops the line feed. The checks above don't stop the test, so a line
            // shorter than the stamp makes substr throw std::out_of_range.
            lines.push_back(line.substr(Stamp.size(), line.size() - Stamp.size() - 1));
        }
        return lines;
    }

    // Runs until the door leaves.
    template <typename Action>
    void UntilTheDoorEnds(Action action) {
        // Leaving the door surfaces here as an exception, so the test goes on and can read what
        // was logged on the way out.
        EXPECT_THROW(action(), platform::ProgramEnded);
    }

    testing::LocalDoor door;
    testing::RecordingLog log;
};

TEST_F(SessionLogTest, EachEventIsOneLine) {
    SessionLog& session = Log();
    session.Start(door.Link);
    session.CommandLine("COPY A.TXT B.TXT");
    session.ErrorShown("File not found");
    session.FileChanged(FileChange::Deleted, "C:\\A.TXT");
    session.FileChanged(FileChange::Copied, "C:\\A.TXT", "C:\\B.TXT");
    session.FileChanged(FileChange::Moved, "C:\\A.TXT", "D:\\A.TXT");
    session.FileChanged(FileChange::Renamed, "C:\\A.TXT", "C:\\B.TXT");
    session.FileChanged(FileChange::Made, "C:\\NEW");
    session.FileChanged(FileChange::Removed, "C:\\OLD");
    session.FileSent('Z', "C:\\FILES\\GAME.ZIP", 0);
    session.ChildRun("sh -c 'ls'", 256);
    // A nonzero third argument is logged as error=2 in place of the status. The command has no
    // space, so it's written without double quotes, unlike the one before it.
    session.ChildRun("'/srv/bin/gone'", 0, 2);
    session.End(door.Link);
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "event=start caller=\"Test Caller\" speed=38400 minutes=60 line=local "
                           "charset=cp437",
                           "event=command line=\"COPY A.TXT B.TXT\"",
                           "event=error text=\"File not found\"",
                           "event=file change=deleted path=C:\\A.TXT",
                           "event=file change=copied path=C:\\A.TXT to=C:\\B.TXT",
                           "event=file change=moved path=C:\\A.TXT to=D:\\A.TXT",
                           "event=file change=renamed path=C:\\A.TXT to=C:\\B.TXT",
                           "event=file change=made path=C:\\NEW",
                           "event=file change=removed path=C:\\OLD",
                           "event=send protocol=Z path=C:\\FILES\\GAME.ZIP status=0",
                           "event=child command=\"sh -c 'ls'\" status=256",
                           "event=child command='/srv/bin/gone' error=2",
                           "event=end reason=exit minutes=60",
                       }));
}

TEST_F(SessionLogTest, NothingIsWrittenWithoutALog) {
    // Undoes the fixture's installation; the recorder still exists, so its staying empty shows
    // that nothing reached it.
    platform::Installed().Log = nullptr;
    Log().Start(door.Link);
    Log().CommandLine("DIR");
    Log().End(door.Link);
    EXPECT_TRUE(log.Lines.empty());
}

TEST_F(SessionLogTest, TheEndIsLoggedOnceAndOnlyAfterTheStart) {
    // An end before any start writes nothing and doesn't use up the one end allowed: the later
    // Start and first End still give two lines, and the second End adds none.
    Log().End(door.Link);
    EXPECT_TRUE(log.Lines.empty());
    Log().Start(door.Link);
    Log().End(door.Link);
    Log().End(door.Link);
    EXPECT_EQ(Lines().size(), 2u);
}

TEST_F(SessionLogTest, TheFirstReasonNotedStands) {
    struct ReasonCase {
        std::vector<EndReason> Noted;
        std::string_view Logged;
    };
    const ReasonCase cases[] = {
        {{}, "reason=exit"},
        {{EndReason::AltX}, "reason=alt-x"},
        {{EndReason::OutOfTime, EndReason::LostCall}, "reason=out-of-time"},
        {{EndReason::OutputOverflow}, "reason=output-overflow"},
        {{EndReason::LostCall, EndReason::OutOfTime}, "reason=lost-call"},
        {{EndReason::Failure}, "reason=failure"},
    };
    for (const ReasonCase& reason : cases) {
        log.Lines.clear();
        // Forgets the previous case's reason and its logged end; otherwise the first reason noted
        // would carry over into the next case.
        Log().Reset();
        Log().Start(door.Link);
        for (const EndReason noted : reason.Noted) {
            Log().NoteEndReason(noted);
        }
        Log().End(door.Link);
        // Stops the test here if the end line is absent, since index 1 below would be out of
        // range.
        ASSERT_EQ(log.Lines.size(), 2u);
        EXPECT_EQ(Lines()[1], "event=end " + std::string(reason.Logged) + " minutes=60");
    }
}

TEST_F(SessionLogTest, RunningOutOfTimeEndsTheSessionForThatReason) {
    Log().Start(door.Link);
    // Changed after the start, so minutes=0 in the last line shows that the end reads the time
    // left at that moment.
    door.Link.MinutesLeft = 0;
    UntilTheDoorEnds([&] { door.Link.Write("x"); });
    EXPECT_EQ(Lines().back(), "event=end reason=out-of-time minutes=0");
}

TEST_F(SessionLogTest, AltXAtThePromptEndsTheSessionForThatReason) {
    Log().Start(door.Link);
    door.Platform.Keyboard.Extended(45);
    UntilTheDoorEnds([] { shell::ReadCommandLine(); });
    EXPECT_EQ(Lines().back(), "event=end reason=alt-x minutes=60");
}

TEST_F(SessionLogTest, TheShellLogsCommandLinesErrorsAndDirectoriesMadeAndRemoved) {
    testing::TempTree directory;
    testing::CurrentDirectoryScope inside(directory.Root());
    // Must follow the change of directory, because the expected paths below are built from
    // files::CurrentDirectory, which has no drive letter.
    files::RefreshCurrentDirectory();
    const std::string here = std::string("C:") + files::CurrentDirectory;
    shell::ExecuteLine("MD NEW");
    shell::ExecuteLine("RD NEW");
    // The directory is already gone, so this logs the command and an error but no file change.
    shell::ExecuteLine("RD NEW");
    shell::ExecuteLine("");
    shell::ExecuteLine("FROB \"x\"");
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "event=command line=\"MD NEW\"",
                           "event=file change=made path=" + here + "\\NEW",
                           "event=command line=\"RD NEW\"",
                           "event=file change=removed path=" + here + "\\NEW",
                           "event=command line=\"RD NEW\"",
                           "event=error text=\"Path not found\"",
                           "event=command line=\"\"",
                           "event=error text=\"Bad command or filename\"",
                           "event=command line=\"FROB \\\"x\\\"\"",
                           "event=error text=\"Bad command or filename\"",
                       }));
}

}  // namespace
}  // namespace korax::door
