// TYPE on prepared files: the three line ends, Ctrl-Z, long lines, the
// pause, the space-bar stop, the refusals and the errors.
#include "commands/files/type_command.h"

#include "commands/files/command_fixture.h"
#include "util/text_reader.h"

namespace korax::testing {
namespace {

using files::TypeCommand;
using platform::DosResult;
using platform::FileHandle;
using Lines = std::vector<std::string>;

// The DOS services of the fixture, but for one read that fails: the
// `failing`-th of all reads answers with a disk read error.
class OneReadFails final : public platform::DosServices {
  public:
    // The inner services are held by reference and not owned, so they must outlive this object.
    // `failing` counts from 1.
    OneReadFails(platform::DosServices& inner, int failing) : inner_(inner), failing_(failing) {}

    // Reads are counted over all handles together. With `failing` 2 the first read goes to the
    // inner services, the second is answered here without reaching them, and the third goes
    // through again.
    DosResult ReadFile(FileHandle handle, std::span<std::uint8_t> buffer,
                       std::size_t& count) override {
        // The count goes up before it is compared, which makes the first read number 1. Comparing
        // with == and not >= keeps the fault to a single read.
        if (++reads_ == failing_) {
            // The caller's count is set as well, so that no old value in it can pass for bytes
            // delivered by the failed read.
            count = 0;
            return platform::DosError::ReadFault;
        }
        return inner_.ReadFile(handle, buffer, count);
    }

    // From here on the calls are handed to the inner services unchanged, so that the failing read
    // is the one difference a command can meet.
    char CurrentDrive() override { return inner_.CurrentDrive(); }
    void SelectDrive(char letter) override { inner_.SelectDrive(letter); }
    std::string CurrentDirectoryOf(int driveNumber) override {
        return inner_.CurrentDirectoryOf(driveNumber);
    }
    DosResult ChangeDirectory(std::string_view path) override {
        return inner_.ChangeDirectory(path);
    }
    DosResult MakeDirectory(std::string_view path) override { return inner_.MakeDirectory(path); }
    DosResult RemoveDirectory(std::string_view path) override {
        return inner_.RemoveDirectory(path);
    }
    DosResult FindFirst(std::string_view pattern, std::uint16_t attributes,
                        platform::SearchRecord& record) override {
        return inner_.FindFirst(pattern, attributes, record);
    }
    DosResult FindNext(platform::SearchRecord& record) override { return inner_.FindNext(record); }
    // The handle comes from the inner services, which is why ReadFile can pass it straight back to
    // them.
    DosResult OpenFile(std::string_view path, platform::OpenMode mode,
                       FileHandle& handle) override {
        return inner_.OpenFile(path, mode, handle);
    }
    DosResult CreateFile(std::string_view path, FileHandle& handle) override {
        return inner_.CreateFile(path, handle);
    }
    DosResult WriteFile(FileHandle handle, std::span<const std::uint8_t> data,
                        std::size_t& count) override {
        return inner_.WriteFile(handle, data, count);
    }
    DosResult CloseFile(FileHandle handle) override { return inner_.CloseFile(handle); }
    DosResult DeleteFile(std::string_view path) override { return inner_.DeleteFile(path); }
    DosResult RenameFile(std::string_view from, std::string_view to) override {
        return inner_.RenameFile(from, to);
    }
    DosResult GetAttributes(std::string_view path, std::uint8_t& attributes) override {
        return inner_.GetAttributes(path, attributes);
    }
    platform::PathKind KindOf(std::string_view path) override { return inner_.KindOf(path); }
    DosResult IdentifyFile(std::string_view path, platform::FileIdentity& identity) override {
        return inner_.IdentifyFile(path, identity);
    }
    DosResult IdentifyHandle(FileHandle handle, platform::FileIdentity& identity,
                             std::uint64_t& size) override {
        return inner_.IdentifyHandle(handle, identity, size);
    }
    // Handing this on does not advance reads_: only calls of ReadFile on this object count towards
    // the failing one.
    DosResult CopyFileData(FileHandle from, FileHandle to, std::span<std::uint8_t> buffer,
                           std::size_t length, bool last) override {
        return inner_.CopyFileData(from, to, buffer, length, last);
    }
    DosResult ReplaceFile(std::string_view from, std::string_view to) override {
        return inner_.ReplaceFile(from, to);
    }
    DosResult CreateUniqueFile(std::string_view directory, std::string& fullName,
                               FileHandle& handle) override {
        return inner_.CreateUniqueFile(directory, fullName, handle);
    }
    DosResult CreateTempFile(std::string_view hostDirectory, std::string& hostPath) override {
        return inner_.CreateTempFile(hostDirectory, hostPath);
    }
    DosResult OpenTempFile(std::string_view hostPath, FileHandle& handle) override {
        return inner_.OpenTempFile(hostPath, handle);
    }
    DosResult DeleteTempFile(std::string_view hostPath) override {
        return inner_.DeleteTempFile(hostPath);
    }
    DosResult CreateStagingDirectory(std::string_view dosDirectory,
                                     std::string& hostPath) override {
        return inner_.CreateStagingDirectory(dosDirectory, hostPath);
    }
    DosResult PlaceStagedFiles(std::string_view hostPath,
                               std::vector<platform::LeftOutEntry>& leftOut) override {
        return inner_.PlaceStagedFiles(hostPath, leftOut);
    }
    bool StagingFull(std::string_view hostPath) override { return inner_.StagingFull(hostPath); }
    DosResult RemoveStagingDirectory(std::string_view hostPath) override {
        return inner_.RemoveStagingDirectory(hostPath);
    }
    std::int64_t FreeSpace(int driveNumber) override { return inner_.FreeSpace(driveNumber); }
    std::optional<std::string> DosPathOf(std::string_view hostPath) override {
        return inner_.DosPathOf(hostPath);
    }
    std::vector<platform::DriveRoot> DriveRoots() override { return inner_.DriveRoots(); }
    std::optional<std::string> HostPath(std::string_view dosPath) override {
        return inner_.HostPath(dosPath);
    }
    std::optional<std::string> Environment(std::string_view name) override {
        return inner_.Environment(name);
    }
    platform::DosVersion Version() override { return inner_.Version(); }

  private:
    platform::DosServices& inner_;
    const int failing_;
    // Nothing sets this back to 0, so a test that wants the count to start again needs a new
    // object.
    int reads_ = 0;
};

class TypeTest : public FileCommandTest {
  protected:
    // Types a file of the given bytes and gives what the window shows.
    Lines Typed(const std::string& content, const std::string& switches = "") {
        // The same name is used for each call, so a later call in one test puts its content in
        // place of the earlier one.
        tree.File("c/show.txt", content);
        // The switches are joined to the name as they are, so they have to bring their own leading
        // space, as in " /P".
        return ShownAfter(TypeCommand, "SHOW.TXT" + switches);
    }
};

// A line of 255 x's as the 80-column window shows it, then the lines given.
Lines Rows255(const Lines& then = {}) {
    // 255 characters are three full rows of 80 and a rest of 15.
    Lines rows = {std::string(80, 'x'), std::string(80, 'x'), std::string(80, 'x'),
                  std::string(15, 'x')};
    rows.insert(rows.end(), then.begin(), then.end());
    return rows;
}

TEST_F(TypeTest, EveryLineEndEndsALineAndCtrlZEndsTheFile) {
    // The buffer cases are built from the reader's own size, so they stay on the boundary if it
    // changes. Their expected rows show a line cut at 255 characters, so Buffer - 1 must be at
    // least 255.
    constexpr std::size_t Buffer = util::TextReader::BufferSize;
    struct Case {
        const char* Name;
        std::string Content;
        Lines Shown;
    };
    for (const Case& c : {
             // In the mixed case CR LF is one end, so the LF after it gives an empty line, and the
             // second CR after "two" gives another. Across buffers, Buffer - 1 characters put the
             // CR in the last byte of the first buffer and the LF in the first byte of the second.
             // A reader that forgot the CR would show an empty row before "next".
             Case{"LF", "one\ntwo\n", {"one", "two"}},
             Case{"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
             Case{"CR", "one\rtwo\r", {"one", "two"}},
             Case{"mixed", "one\r\n\ntwo\r\rthree", {"one", "", "two", "", "three"}},
             Case{"no end on the last line", "one\ntwo", {"one", "two"}},
             Case{"Ctrl-Z", "one\ntw\x1Ao\nthree\n", {"one", "tw"}},
             Case{"Ctrl-Z after CR", "one\r\x1A\ntwo", {"one"}},
             Case{"empty", "", {}},
             // Line ends where the reader's buffer ends; 255 of the long
             // line's characters take four rows.
             Case{"CR LF across buffers", std::string(Buffer - 1, 'x') + "\r\nnext",
                  Rows255({"next"})},
             Case{"CR at a buffer's end", std::string(Buffer - 1, 'x') + "\rnext",
                  Rows255({"next"})},
             Case{"Ctrl-Z in the second buffer", std::string(Buffer + 4, 'x') + "\x1A" + "gone",
                  Rows255()},
         }) {
        EXPECT_EQ(Typed(c.Content), c.Shown) << c.Name;
    }
    // The end mark of a DOS text file after its last line brings no empty
    // line after it.
    Typed("one\r\ntwo\r\n\x1A");
    // The cursor tells it: two lines leave it on row 3, and one more empty line would have moved
    // it to row 4.
    EXPECT_EQ(platform.Screen.CursorRow(), 3);
}

TEST_F(TypeTest, ALongLineIsCutAt255Characters) {
    std::string line;
    // The letters run through the alphabet again and again, so a character lost or doubled at a
    // row's end would shift the rest and show up in the comparison.
    for (int i = 0; i < 300; ++i) {
        line.push_back(static_cast<char>('A' + i % 26));
    }
    const Lines shown = Typed(line + "\nnext\n");
    // 255 characters take three full rows of 80 and 15 on the fourth.
    ASSERT_EQ(shown.size(), 5u);
    // The size was asserted first, as these indexes would otherwise run past the end of a shorter
    // list. The last letter kept is number 254 from 0, and 254 % 26 is 20, a U. The other 45
    // characters are dropped and do not open a row of their own, so "next" follows directly.
    EXPECT_EQ(shown[0] + shown[1] + shown[2] + shown[3], line.substr(0, 255));
    EXPECT_EQ(shown[4], "next");
}

TEST_F(TypeTest, TheFilesBytesKeepTheirColours) {
    // An ANSI sequence in the file acts locally, as it does on the caller's screen.
    EXPECT_EQ(Typed("\x1b[1;33mgold\n"), Lines{"gold"});
    // Colour 33 is 0x06 as a PC text attribute and the 1 for bold adds the bright bit 0x08, which
    // gives 0x0E.
    EXPECT_EQ(AttributeAt(1, 1), 0x0E);
}

TEST_F(TypeTest, PausesAfter23LinesUntilTheCallerStops) {
    std::string content;
    // Thirty lines are more than the 23 shown before the pause, yet too few for a second one, so
    // one key is enough.
    for (int n = 1; n <= 30; ++n) {
        content += "line " + std::to_string(n) + "\n";
    }
    platform.Keyboard.Type("n");
    // The prompt's line end scrolls line 1 off the 24-row window.
    Lines expected;
    for (int n = 2; n <= 23; ++n) {
        expected.push_back("line " + std::to_string(n));
    }
    expected.push_back("Press N to stop, any other key to continue . . .");
    EXPECT_EQ(Typed(content, " /P"), expected);
    // The prompt takes its key out of the queue, so the N does not turn up as input for the next
    // command line.
    EXPECT_TRUE(platform.Keyboard.Empty());
}

TEST_F(TypeTest, TheSpaceBarStopsAndOtherKeysWait) {
    // The key is already waiting when the command starts, yet the first line is still shown: the
    // stop takes effect after a line, not before it. The space itself is used up.
    platform.Keyboard.Type(" ");
    EXPECT_EQ(Typed("one\ntwo\nthree\n"), (Lines{"one", "User abort"}));
    EXPECT_EQ(AttributeAt(1, 2), 0x0C);
    EXPECT_TRUE(platform.Keyboard.Empty());
    // The x is ahead of the space and is not taken out, so the space behind it does not stop the
    // command and both lines appear.
    platform.Keyboard.Type("x ");
    EXPECT_EQ(Typed("one\ntwo\n"), (Lines{"one", "two"}));
    EXPECT_FALSE(platform.Keyboard.Empty());  // left for the next command line
}

TEST_F(TypeTest, RefusalsAndErrors) {
    tree.File("c/sub/inner.txt", "inside\n");
    struct Case {
        const char* Argument;
        Lines Shown;
    };
    // A name with wildcards, a lone switch and a name ending in a backslash are refused as bad
    // commands, while SUB without the backslash is treated as a file name and fails as a directory
    // with "Access denied". The last case is no refusal: it shows that the switch may stand before
    // the name.
    for (const Case& c : {
             Case{"", {"Required parameter missing"}},
             Case{"*.TXT", {"Bad command or filename"}},
             Case{"A?.TXT", {"Bad command or filename"}},
             Case{"/P", {"Bad command or filename"}},
             Case{"SUB\\", {"Bad command or filename"}},
             Case{"NOSUCH.TXT", {"File not found"}},
             Case{"NOWHERE\\A.TXT", {"Path not found"}},
             Case{"SUB", {"Access denied"}},
             Case{"/P SUB\\INNER.TXT", {"inside"}},
         }) {
        EXPECT_EQ(ShownAfter(TypeCommand, c.Argument), c.Shown) << c.Argument;
    }
}

TEST_F(TypeTest, AReadThatFailsPartWayShowsItsErrorWhereverItFalls) {
    // The file is read a buffer at a time, the lines shown in batches: a
    // read that fails where a line ends must be told as one inside a line
    // is, whether or not a batch ends there.
    constexpr std::size_t Buffer = util::TextReader::BufferSize;
    // 62 characters and CR LF make 64 bytes, so a buffer ends exactly with a line as long as
    // BufferSize is a multiple of 64. The first two cases depend on that.
    const std::string line64 = std::string(62, 'x') + "\r\n";
    std::string lines64;
    // Three buffers of content make sure that the second and the third read still fall inside the
    // file.
    while (lines64.size() < 3 * Buffer) {
        lines64 += line64;
    }
    std::string lines100;
    while (lines100.size() < 3 * Buffer) {
        // These lines are 100 bytes long and end at multiples of 100, so this content suits its
        // case only while BufferSize is not such a multiple.
        lines100 += std::string(98, 'y') + "\r\n";
    }
    struct Case {
        const char* Name;
        // A reference to one of the two strings above, which live until the test ends. A temporary
        // given here would not outlast the loop's list.
        const std::string& Content;
        int FailingRead;
    };
    for (const Case& c : {
             Case{"the first buffer ends with a line", lines64, 2},
             Case{"the second buffer ends with a line", lines64, 3},
             Case{"the first buffer ends inside a line", lines100, 2},
         }) {
        // A new wrapper for each case starts its count at 0, so FailingRead means the same read
        // each time.
        OneReadFails failing(*dos, c.FailingRead);
        platform::Installed().Dos = &failing;
        // Each case ends with the same error code, so without this reset the check below could
        // pass on what the case before it left behind.
        files::LastDosError = 0;
        const Lines shown = Typed(c.Content);
        // The real services go back in before any check. ASSERT_FALSE leaves the test at once when
        // it fails, and `failing` is gone at the end of this round, so the installed pointer would
        // be left pointing at a dead object.
        platform::Installed().Dos = dos.get();
        // back() on an empty list is undefined, so this has to stop the test first.
        ASSERT_FALSE(shown.empty()) << c.Name;
        // Only the last row is compared, since lines read before the fault may stand above the
        // error.
        EXPECT_EQ(shown.back(), "Disk read error") << c.Name;
        EXPECT_EQ(files::LastDosError, platform::DosError::ReadFault) << c.Name;
    }
}

TEST_F(TypeTest, Help) {
    TypeCommand("/?");
    EXPECT_EQ(Shown(), (Lines{"", "TYPE [drive:][path][filespec] [/P]", "",
                              "Displays file named filespec in directory path on drive drive:.  "
                              "Wildcards are",
                              "not allowed.", "",
                              "/P  Causes TYPE to pause after each screenful "
                              "of information."}));
    // Row 7 starts with "/P": column 1 is in the highlighted switch, column 3 is the blank after
    // it.
    EXPECT_EQ(AttributeAt(1, 7), 0x0F);
    EXPECT_EQ(AttributeAt(3, 7), 0x03);
}

}  // namespace
}  // namespace korax::testing
