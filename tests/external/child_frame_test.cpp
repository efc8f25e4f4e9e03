// The child-program frame: its steps per variant (through the recording
// child programs and the recording FOSSIL driver), the time a child took,
// and the helpers that build a child's line: quoting, token filling, the
// existence test.
#include "external/child_frame.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "commands/files/paths.h"
#include "door/door_link.h"
#include "external/shell_output.h"
#include "platform/dos/posix_dos.h"
#include "platform/process/posix_child_programs.h"
#include "platform/system/end_of_run.h"
#include "startup/settings.h"
#include "support/door_sys.h"
#include "support/fake_fossil.h"
#include "support/fakes.h"
#include "support/temp_tree.h"

namespace korax::external {
namespace {

using Trace = std::vector<std::string>;

// The door on COM1 through the recording driver, in a temporary directory.
class ChildFrameTest : public ::testing::Test {
  protected:
    // The members are already built when this body runs, so `saved` holds the settings from before
    // the reset below. The recording driver and the waiter have to be installed ahead of Init, so
    // that the link opens its port through them.
    ChildFrameTest() {
        platform::Installed().Fossil = &driver;
        platform::Installed().Waiter = &waiter;
        directory.File("DOOR.SYS", testing::DoorSysText());
        // The bare name is found because `inDirectory` has made the temporary directory the
        // current one. EXPECT is used since an ASSERT, which returns from its function, cannot
        // stand in a constructor.
        EXPECT_TRUE(link.Init("DOOR.SYS"));
        startup::Settings = startup::ShellSettingsRecord{};
        files::LastDosError = 0;
    }
    // The settings are a global that outlives the fixture, so a watchdog switched on in one test
    // would otherwise still be on in the next.
    ~ChildFrameTest() override { startup::Settings = saved; }

    // The frame's steps as the driver saw them, with the child's run and the
    // call before the status line in their places.
    Trace RunAndTrace(ChildVariant variant) {
        // Init and earlier runs in the same test have left calls behind. They must go, because
        // `seen` starts at 0 and would count them as steps of this run.
        driver.Calls.clear();
        Trace trace;
        // Index of the first driver call not yet turned into a step. Each `take` translates the
        // calls made since the one before, which places "child" and "before status line" correctly
        // between the driver's calls.
        std::size_t seen = 0;
        const auto take = [&] {
            for (; seen < driver.Calls.size(); ++seen) {
                const testing::FossilCall& call = driver.Calls[seen];
                // Only the functions that mark a step are translated. Any other call, such as a
                // status read, is passed over, so how often the frame polls the port does not
                // change the trace. 0x1C and 0x04 both activate a port, and either one counts as
                // the same step.
                if (call.Function == 0x08) {
                    trace.push_back("output flushed");
                } else if (call.Function == 0x14) {
                    trace.push_back(call.AL != 0 ? "watchdog on" : "watchdog off");
                } else if (call.Function == 0x1C || call.Function == 0x04) {
                    trace.push_back("port re-activated");
                }
            }
        };
        platform.Children.During = [&](const platform::ChildRequest&) {
            take();
            trace.push_back("child");
        };
        RunChild(platform::ChildRequest{}, variant, [&] {
            take();
            trace.push_back("before status line");
        });
        // Picks up calls made after the callback. Without it a driver step that slipped behind the
        // status line would go unnoticed.
        take();
        return trace;
    }

    // The order of these members matters: the driver borrows the platform's clock, the waiter
    // borrows both, and `inDirectory` needs the directory to exist. Destruction runs in reverse,
    // so no borrower outlives what it uses.
    testing::TestPlatform platform;
    testing::RecordingFossilDriver driver{&platform.Clock};
    testing::LineWaiter waiter{platform.Clock, driver};
    testing::TempTree directory;
    testing::CurrentDirectoryScope inDirectory{directory.Root()};
    door::DoorLink& link = door::Link();
    startup::ShellSettingsRecord saved = startup::Settings;
};

TEST_F(ChildFrameTest, EachVariantTakesItsStepsInOrder) {
    struct Case {
        ChildVariant Variant;
        bool Watchdog;
        Trace Expected;
    };
    // The watchdog is on only around an EXT child, and goes off after the port is active again.
    // Send is run with the setting on to show that it ignores it. Archive leaves both port and
    // watchdog alone, which is why its trace has just the flush, the child and the callback.
    const std::vector<Case> cases = {
        {ChildVariant::Ext,
         true,
         {"output flushed", "watchdog on", "child", "port re-activated", "watchdog off",
          "before status line"}},
        {ChildVariant::Ext,
         false,
         {"output flushed", "child", "port re-activated", "before status line"}},
        {ChildVariant::Send,
         true,
         {"output flushed", "child", "port re-activated", "before status line"}},
        {ChildVariant::Archive, true, {"output flushed", "child", "before status line"}},
    };
    for (const Case& c : cases) {
        startup::Settings.WatchdogEnabled = c.Watchdog;
        EXPECT_EQ(RunAndTrace(c.Variant), c.Expected)
            << static_cast<int>(c.Variant) << " watchdog " << c.Watchdog;
    }
}

TEST_F(ChildFrameTest, TheChildFindsAScreenCleanedOrLeftAsItWasAndTheFrameRestoresIt) {
    for (const ChildVariant variant :
         {ChildVariant::Ext, ChildVariant::Send, ChildVariant::Archive}) {
        // A colour and a line of text make the screen differ from a blank one. Otherwise a frame
        // that never cleaned or never restored it would pass as well.
        link.SetColour(14, 1);
        link.WriteLine("before the child");
        // A full copy, taken anew in each round because every round writes one more line.
        const platform::CellScreen before = platform.Screen;
        platform::CellScreen during;
        platform.Children.During = [&](const platform::ChildRequest&) { during = platform.Screen; };
        RunChild(platform::ChildRequest{}, variant);

        if (variant == ChildVariant::Archive) {
            EXPECT_EQ(during, before);
        } else {
            platform::CellScreen clean;  // every cell a light grey blank, the cursor home
            EXPECT_EQ(during, clean) << during.Dump();
            // The child gets all 25 rows. Once it has ended the window is back to 24, which keeps
            // row 25 for the status line.
            EXPECT_EQ(during.CurrentWindow(), (platform::Window{1, 1, 80, 25}));
        }
        EXPECT_EQ(platform.Screen, before) << platform.Screen.Dump();
        EXPECT_EQ(platform.Screen.CurrentWindow(), (platform::Window{1, 1, 80, 24}));
    }
}

// A view that notes when it lets go of the terminal and takes it back.
class RecordingView final : public platform::ScreenView {
  public:
    explicit RecordingView(Trace& trace) : trace_(trace) {}
    // Draws nothing and only clears the change marks, so the trace holds nothing but the handing
    // over of the terminal.
    void Present(platform::CellScreen& screen) override { screen.ClearChangeMarks(); }
    void StepAside() override { trace_.push_back("view steps aside"); }
    void ComeBack() override { trace_.push_back("view comes back"); }

  private:
    Trace& trace_;
};

TEST_F(ChildFrameTest, TheTerminalIsTheChildsOnlyWhenItsOutputGoesThere) {
    Trace trace;
    RecordingView view(trace);
    platform::Installed().View = &view;
    platform.Children.During = [&](const platform::ChildRequest&) { trace.push_back("child"); };
    platform::ChildRequest request;
    RunChild(request, ChildVariant::Send);
    EXPECT_EQ(trace, (Trace{"view steps aside", "child", "view comes back"}));

    trace.clear();
    // Naming an output file is what makes the output captured. The child then never writes to the
    // terminal, so the view need not let go of it and the trace is the child alone.
    request.OutputFile = directory.Path("captured");
    RunChild(request, ChildVariant::Archive);
    EXPECT_EQ(trace, (Trace{"child"}));
}

TEST_F(ChildFrameTest, AStartFailureIsLeftInLastDosErrorAndTheStatusWordIsReturned) {
    platform.Children.Result.StartError = platform::DosError::FileNotFound;
    RunChild(platform::ChildRequest{}, ChildVariant::Ext);
    // FileNotFound is DOS error 2, and a failed start is reported here without an exception.
    EXPECT_EQ(files::LastDosError, 2);

    // A whole new result also clears the start error set above. The second run then shows two
    // things: the status word 0x0103 comes back with both bytes intact, and a good start sets
    // LastDosError from 2 back to 0.
    platform.Children.Result = platform::ChildResult{};
    platform.Children.Result.ExitStatus = 0x0103;
    EXPECT_EQ(RunChild(platform::ChildRequest{}, ChildVariant::Ext), 0x0103);
    EXPECT_EQ(files::LastDosError, 0);
}

TEST_F(ChildFrameTest, AChildEndedForTheDoorsEndIsFollowedByLeave) {
    startup::Settings.WatchdogEnabled = true;
    for (const platform::ChildEnd end :
         {platform::ChildEnd::CallLost, platform::ChildEnd::EndSignalled}) {
        ASSERT_TRUE(link.Init("DOOR.SYS"));  // the last round's Leave let the port go
        platform.Children.Result.End = end;
        driver.Calls.clear();
        EXPECT_THROW(RunChild(platform::ChildRequest{}, ChildVariant::Ext), platform::ProgramEnded);
        // Either function releases the port, so the sum is tested and the choice between them is
        // left open.
        EXPECT_GE(driver.Count(0x1D) + driver.Count(0x05), 1);  // the driver let go by Leave
        EXPECT_NE(platform.Screen.Dump().find("Exiting KORAX"), std::string::npos)
            << platform.Screen.Dump();
        const std::vector<std::uint8_t> functions = driver.Functions();
        // Guards the indexing below: a shorter list ends the test here and is not read past its
        // end.
        ASSERT_GE(functions.size(), 3u);
        EXPECT_EQ(functions[0], 0x08) << "the output flushed first, then its status read";
        EXPECT_EQ(functions[2], 0x14);
        // The end of the door travels as an exception, yet the watchdog must still be switched off
        // on the way out, or it would stay armed after the program has gone.
        EXPECT_EQ(driver.Count(0x14), 2);  // on, and off again before the end
    }
}

// The caller's time running out while the child runs ends the door as at
// the prompt; a disk that reached its reserve only fails the command.
TEST_F(ChildFrameTest, TheCallersTimeIsTheChildsAndItsEndIsTheDoorsEnd) {
    // No real time left is negative, so -1 still standing afterwards would mean that the hook
    // never ran.
    std::chrono::milliseconds given{-1};
    platform.Children.During = [&](const platform::ChildRequest& request) {
        given = request.TimeLeft;
    };
    // The link counts minutes and the request milliseconds, so 3 must arrive as 180000.
    link.MinutesLeft = 3;
    RunChild(platform::ChildRequest{}, ChildVariant::Archive);
    EXPECT_EQ(given, std::chrono::minutes(3));

    // This run returns normally: the caller finds a write fault in LastDosError and the door goes
    // on. OutOfTime below throws ProgramEnded instead.
    platform.Children.Result.End = platform::ChildEnd::DiskFull;
    RunChild(platform::ChildRequest{}, ChildVariant::Archive);
    EXPECT_EQ(files::LastDosError, platform::DosError::WriteFault);

    platform.Children.Result.End = platform::ChildEnd::OutOfTime;
    EXPECT_THROW(RunChild(platform::ChildRequest{}, ChildVariant::Archive), platform::ProgramEnded);
    EXPECT_NE(platform.Screen.Dump().find("OUT OF TIME!"), std::string::npos)
        << platform.Screen.Dump();
    EXPECT_NE(platform.Screen.Dump().find("Exiting KORAX"), std::string::npos);
}

// Where a child writes keeps the disk reserve: its captured output's
// directory, and for EXT every drive the caller may change, never one it
// may only read (a full disc image would end every program at once).
TEST_F(ChildFrameTest, TheDiskReserveIsKeptWhereTheChildMayWrite) {
    const testing::TempTree readOnly;
    platform::DosSettings settings;
    settings.DriveRoots[2] = directory.Root();
    settings.DriveRoots[3] = readOnly.Root();
    // The second drive can be read but not changed, so its root must be missing from what EXT
    // keeps free.
    settings.Access[3] = platform::DriveAccess::Read;
    const std::unique_ptr<platform::DosServices> dos = platform::MakePosixDos(settings);
    platform::Installed().Dos = dos.get();
    std::vector<std::string> kept;
    platform.Children.During = [&](const platform::ChildRequest& request) {
        kept = request.KeptFree;
    };
    RunChild(platform::ChildRequest{}, ChildVariant::Ext);
    EXPECT_EQ(kept, std::vector<std::string>{directory.Root()});
    platform::ChildRequest archiver;
    archiver.OutputFile = readOnly.Root() + "/LISTING";
    // An entry the caller has put in stays first, and the directory of the output file is added
    // behind it: "<root>/LISTING" gives "<root>/". That holds even on the read-only drive, since
    // the capture is written there whatever the caller may do. The writable drive is not added for
    // an archiver.
    archiver.KeptFree = {"/the/destination"};
    RunChild(archiver, ChildVariant::Archive);
    EXPECT_EQ(kept, (std::vector<std::string>{"/the/destination", readOnly.Root() + "/"}));
    // `dos` is destroyed at the end of this test, so the fixture's own services go back in first
    // and no pointer to a dead object stays installed.
    platform::Installed().Dos = platform.Dos.get();
}

TEST_F(ChildFrameTest, TheMinutesAChildTookAreChargedByTheFirstWriteAfterIt) {
    const std::uint16_t before = link.MinutesLeft;
    platform.Children.During = [&](const platform::ChildRequest&) {
        // 190 seconds, which is three whole minutes and ten seconds. Three minutes are charged,
        // and the odd seconds do not count as a fourth.
        platform.Clock.Advance((3 * 60 + 10) * 1000);
    };
    RunChild(platform::ChildRequest{}, ChildVariant::Ext);
    // The frame itself charges nothing. The count drops only with the WriteLine below, which also
    // redraws the time in row 25.
    EXPECT_EQ(link.MinutesLeft, before);
    link.WriteLine("");
    EXPECT_EQ(link.MinutesLeft, before - 3);
    EXPECT_NE(platform.Screen.RowText(25).find("Time Left:  " + std::to_string(before - 3)),
              std::string::npos);
}

TEST_F(ChildFrameTest, RequestsRunInTheCurrentDirectoryThroughComspecOrTheShell) {
    directory.Directory("WORK");
    ASSERT_EQ(platform::Dos().ChangeDirectory("WORK"), 0);
    // A COMSPEC inherited from the environment of the test run would hide the fallback to /bin/sh.
    unsetenv("COMSPEC");
    const platform::ChildRequest line = InterpreterRequest("echo 'a b'");
    EXPECT_EQ(line.Program, "/bin/sh");
    // The line goes to the shell as one argument with its quotes untouched, so splitting it into
    // words is left to the shell.
    EXPECT_EQ(line.Arguments, (std::vector<std::string>{"-c", "echo 'a b'"}));
    EXPECT_EQ(line.WorkingDirectory, directory.Path("WORK"));

    setenv("COMSPEC", "/bin/dash", 1);
    // COMSPEC is read for each request, so a change takes effect without a restart.
    EXPECT_EQ(InterpreterRequest("x").Program, "/bin/dash");
    unsetenv("COMSPEC");

    // No shell is involved here: each word becomes one argument as it stands, and none of them
    // needs quoting.
    const platform::ChildRequest direct = DirectRequest("/bin/echo", {"Mixed", "case"});
    EXPECT_EQ(direct.Program, "/bin/echo");
    EXPECT_EQ(direct.Arguments, (std::vector<std::string>{"Mixed", "case"}));
    EXPECT_EQ(direct.WorkingDirectory, directory.Path("WORK"));
}

TEST(SubstituteToken, ReplacesTheFirstOccurrenceExactlyAndCutsNothing) {
    struct Case {
        std::string Template;
        std::string Token;
        std::string Value;
        std::string Expected;
    };
    // Long enough to show a cut at 255 characters: the filled line must be 304 long, four for "cmd
    // " and 300 for the value.
    const std::string longValue(300, 'v');
    const std::vector<Case> cases = {
        {"PKZIP -a ~AF ~AI", "~AF", "X.ZIP", "PKZIP -a X.ZIP ~AI"},
        {"~AF and ~AF", "~AF", "one", "one and ~AF"},
        {"NO TOKEN HERE", "~AF", "x", "NO TOKEN HERE"},
        {"~AF", "~AF", "whole", "whole"},
        {"lower ~af stays", "~AF", "x", "lower ~af stays"},
        {"~A F is no token", "~AF", "x", "~A F is no token"},
        {"", "~AF", "x", ""},
        {"cmd ~PF", "~PF", longValue, "cmd " + longValue},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SubstituteToken(c.Template, c.Token, c.Value), c.Expected) << c.Template;
    }
}

TEST(SubstituteToken, AValueHoldingATokenIsNeverFilledAgain) {
    struct Case {
        std::string Template;
        std::vector<TokenValue> Values;
        std::string Expected;
    };
    // Filling one token after the other would fail the first case. After ~AF the line reads arc a
    // '/f/~AI.ZIP' ~AI, and the first ~AI is now the one inside the name, so the word would land
    // there, break the quotes and leave the real token unfilled.
    const std::vector<Case> cases = {
        // An archive named like a token, and a caller's word that is one.
        {"arc a ~AF ~AI",
         {{"~AF", "'/f/~AI.ZIP'"}, {"~AI", "'A.TXT'"}},
         "arc a '/f/~AI.ZIP' 'A.TXT'"},
        {"x ~AF ~AI ~AP",
         {{"~AF", "'A'"}, {"~AI", "'~AP'"}, {"~AP", "'/out/'"}},
         "x 'A' '~AP' '/out/'"},
        // The order of the values does not matter; the template's order does.
        {"~AI then ~AF", {{"~AF", "f"}, {"~AI", "i"}}, "i then f"},
        {"send ~PF at ~CB on ~CP",
         {{"~CB", "2400"}, {"~CP", "1"}, {"~PF", "'/a/~CB'"}},
         "send '/a/~CB' at 2400 on 1"},
        // A token missing from the template leaves the rest alone.
        {"only ~AF", {{"~AF", "f"}, {"~AI", "i"}}, "only f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SubstituteTokens(c.Template, c.Values), c.Expected) << c.Template;
    }
}

// Texts that would run something, or come apart, as shell text; a text
// that ran something creates the marker.
std::vector<std::string> HostileTexts(const std::string& marker) {
    // Some of these create the marker if the shell acts on them. Others would be expanded, such as
    // the star, the tilde and $HOME, would unbalance the quotes, or would vanish, as the empty
    // text does when left unquoted.
    return {
        "plain",
        "two words",
        "a;touch " + marker,
        "a|touch " + marker,
        "a&touch " + marker,
        "a&&touch " + marker,
        "$(touch " + marker + ")",
        "`touch " + marker + "`",
        "it's",
        "'",
        "''",
        "\"double\"",
        "'\\''",
        "line\ntouch " + marker,
        "*",
        "-n",
        "--help",
        "$HOME ${PATH} $$",
        "back\\slash",
        "~",
        "> " + marker,
        "",
    };
}

// printf run through a real shell with the quoted text; what it printed.
std::string PrintedByShell(const testing::TempTree& tree, const std::string& quoted) {
    // printf repeats its format for each argument, so the brackets show where one ends: a single
    // "two words" prints [two words], while two arguments would print [two][words].
    return testing::ShellOutput(tree, "printf '[%s]' " + quoted);
}

// The quoting, run through a real shell: each hostile text arrives as one
// literal argument, and nothing else runs.
TEST(ShellQuote, EveryHostileTextArrivesAsOneLiteralArgument) {
    testing::TestPlatform platform;
    testing::TempTree tree;
    for (const std::string& text : HostileTexts(tree.Path("RAN"))) {
        EXPECT_EQ(PrintedByShell(tree, ShellQuote(text)), "[" + text + "]");
        EXPECT_FALSE(tree.Exists("RAN")) << text;
    }
}

// All of them at once: as many arguments as texts, each the text itself.
TEST(ShellQuote, QuotedWordsArriveAsOneArgumentEach) {
    testing::TestPlatform platform;
    testing::TempTree tree;
    const std::vector<std::string> texts = HostileTexts(tree.Path("RAN"));
    std::string expected;
    for (const std::string& text : texts) {
        expected += "[" + text + "]";
    }
    // The empty text is last in the list and must add its own [] here. Run alone it proves less,
    // since printf without any argument prints [] too.
    EXPECT_EQ(PrintedByShell(tree, ShellQuoteWords(texts)), expected);
    EXPECT_FALSE(tree.Exists("RAN"));
    // No words must give no text at all. A pair of quotes would reach the program as one empty
    // argument.
    EXPECT_EQ(ShellQuoteWords({}), "");
}

class FileExistsTest : public ::testing::Test {
  protected:
    testing::TestPlatform platform;
    testing::TempTree tree;
    // Declared after the tree it enters, so the old current directory is back before the tree is
    // removed.
    testing::CurrentDirectoryScope inDirectory{tree.Root()};
};

TEST_F(FileExistsTest, FilesExistDirectoriesDoNotAndWildcardsNeedAMatchingFile) {
    tree.File("ONE.TXT", "1");
    tree.File("TWO.TXT", "2");
    tree.Directory("SUB.DIR");
    // Gives the wildcard something to match that is only a directory, which must not count as a
    // file.
    tree.Directory("ONLYDIRS/INNER");
    struct Case {
        std::string Name;
        bool Exists;
    };
    // Case does not matter in a name, and a missing directory is a plain no. The last case shows
    // that the text is taken as one name and not split at the blank, although both files exist.
    const std::vector<Case> cases = {
        {"ONE.TXT", true},          {"one.txt", true},        {"MISSING.TXT", false},
        {"SUB.DIR", false},         {"*.TXT", true},          {"T?O.TXT", true},
        {"*.DIR", false},           {"ONLYDIRS\\*.*", false}, {"NONE\\*.*", false},
        {"ONE.TXT TWO.TXT", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileExists(c.Name), c.Exists) << c.Name;
    }
}

TEST_F(FileExistsTest, AProgramDirectoryStartsTheLineAsItsQuotedHostPathWithASeparator) {
    tree.Directory("PROT");
    const std::string host = tree.Path("PROT");
    // With no drives mapped, drive C is the host root.
    std::string dos = "C:" + host;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    struct Case {
        std::string Setting;
        std::optional<std::string> Prefix;
    };
    // With or without a trailing separator the prefix ends in exactly one slash, and the root
    // stays "/" without a second. The slash lies inside the quotes, so a program name written
    // straight after it joins into a single shell word. An empty setting gives an empty prefix,
    // which is a value and not nullopt.
    const std::vector<Case> cases = {
        {"", ""},
        {dos + "\\", "'" + host + "/'"},
        {dos, "'" + host + "/'"},
        {"C:" + host + "/", "'" + host + "/'"},
        {"C:\\", "'/'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgramDirectoryPrefix(c.Setting), c.Prefix) << c.Setting;
    }
}

}  // namespace
}  // namespace korax::external
