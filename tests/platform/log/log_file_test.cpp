// The session log's file: lines appended whole to what is there, a file
// that cannot be opened said on standard error, a line cut short by a full
// disk ended before the next, nothing but a regular file taken (the
// children's log alike), the time stamp's form, and two writers sharing one
// file without interleaving.
#include "platform/log/log_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <sstream>

#include "support/temp_tree.h"

namespace korax::platform {
namespace {

TEST(LogFileTest, LinesAreAppendedToWhatIsThere) {
    testing::TempTree directory;
    const std::string path = directory.File("korax.log", "earlier line\n");
    {
        const auto log = AppendLogFile::Open(path);
        ASSERT_NE(log, nullptr);
        log->Append("first\n");
        log->Append("second\n");
    }
    EXPECT_EQ(directory.Read("korax.log"), "earlier line\nfirst\nsecond\n");
}

TEST(LogFileTest, AFileThatCannotBeOpenedIsSaidOnStandardError) {
    testing::TempTree directory;
    ::testing::internal::CaptureStderr();
    const auto log = AppendLogFile::Open(directory.Path("missing/korax.log"));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, nullptr);
    EXPECT_NE(said.find("KORAX_LOG"), std::string::npos) << said;
    EXPECT_NE(said.find("missing/korax.log"), std::string::npos) << said;
}

// What a full disk does to a write: the part that fits is written, the
// rest is refused. A file size limit (RLIMIT_FSIZE) does the same without a
// disk to fill, and raising it again is the sysop freeing space.
TEST(LogFileTest, ALineCutShortByAFullDiskIsEndedBeforeTheNextAndSaidOnce) {
    testing::TempTree directory;
    const std::string path = directory.Path("korax.log");
    // Standard error into a pipe: a file would be cut by the limit too.
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        signal(SIGXFSZ, SIG_IGN);
        dup2(errors[1], STDERR_FILENO);
        const auto log = AppendLogFile::Open(path);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit full = saved;
        full.rlim_cur = 10;
        if (log == nullptr || setrlimit(RLIMIT_FSIZE, &full) != 0) {
            _exit(1);
        }
        log->Append("0123456789 and the rest\n");  // cut after ten bytes
        log->Append("lost entirely\n");            // nothing fits
        setrlimit(RLIMIT_FSIZE, &saved);
        log->Append("after space was freed\n");
        log->Append("and the next\n");
        _exit(0);
    }
    close(errors[1]);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(directory.Read("korax.log"), "0123456789\nafter space was freed\nand the next\n");
    std::string said(4096, '\0');
    said.resize(static_cast<std::size_t>(std::max<ssize_t>(0, read(errors[0], said.data(), said.size()))));
    close(errors[0]);
    EXPECT_NE(said.find("korax: KORAX_LOG: cannot write " + path), std::string::npos) << said;
    EXPECT_EQ(said.find("cannot write", said.find("cannot write") + 1), std::string::npos) << said;
}

// Another local user may put anything at the log's path: nothing but a
// regular file is taken, none is followed or waited on, and what is there
// stays as it was.
TEST(LogFileTest, OnlyARegularFileIsTakenAndNothingIsFollowed) {
    struct Case {
        const char* What;
        const char* Said;
    };
    const Case cases[] = {
        {"link to a file", "is a symbolic link, not a regular file"},
        {"dangling link", "is a symbolic link, not a regular file"},
        {"FIFO without a reader", "is a FIFO, not a regular file"},
        {"FIFO with a reader", "is a FIFO, not a regular file"},
        {"directory", "is a directory, not a regular file"},
        {"character device", "is a character device, not a regular file"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.What);
        testing::TempTree directory;
        const std::string victim = directory.File("victim.txt", "the user's own file\n");
        std::string path = directory.Path("korax.log");
        UniqueFd reader;
        const std::string what = test.What;
        if (what == "link to a file") {
            directory.Link("korax.log", victim);
        } else if (what == "dangling link") {
            directory.Link("korax.log", directory.Path("made-through-the-link"));
        } else if (what.starts_with("FIFO")) {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            if (what == "FIFO with a reader") {
                reader.Reset(open(path.c_str(), O_RDONLY | O_NONBLOCK));
                ASSERT_TRUE(reader.Valid());
            }
        } else if (what == "directory") {
            directory.Directory("korax.log");
        } else {
            path = "/dev/null";
        }
        ::testing::internal::CaptureStderr();
        const auto log = AppendLogFile::Open(path);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, nullptr);
        EXPECT_EQ(said, "korax: KORAX_LOG: " + path + " " + test.Said +
                            "; the session is not logged\n");
        EXPECT_EQ(directory.Read("victim.txt"), "the user's own file\n");
        EXPECT_FALSE(directory.Exists("made-through-the-link"));
    }
}

TEST(LogFileTest, TheChildrensLogIsOpenedTheSameWay) {
    testing::TempTree directory;
    const std::string victim = directory.File("victim.txt", "the user's own file\n");
    directory.Link("children.log", victim);
    setenv("KORAX_CHILD_LOG", directory.Path("children.log").c_str(), 1);
    ::testing::internal::CaptureStderr();
    const UniqueFd refused = OpenChildLogFile();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(refused.Valid());
    EXPECT_EQ(said, "korax: KORAX_CHILD_LOG: " + directory.Path("children.log") +
                        " is a symbolic link, not a regular file; the programs' messages go to "
                        "/dev/null\n");

    setenv("KORAX_CHILD_LOG", directory.Path("fresh.log").c_str(), 1);
    const UniqueFd taken = OpenChildLogFile();
    unsetenv("KORAX_CHILD_LOG");
    ASSERT_TRUE(taken.Valid());
    ASSERT_EQ(write(taken.Get(), "sz: 100%\n", 9), 9);
    EXPECT_EQ(directory.Read("fresh.log"), "sz: 100%\n");
    EXPECT_EQ(directory.Read("victim.txt"), "the user's own file\n");
}

TEST(LogFileTest, TheTimeIsLocalTimeWithItsOffset) {
    testing::TempTree directory;
    const auto log = AppendLogFile::Open(directory.Path("korax.log"));
    ASSERT_NE(log, nullptr);
    const std::string stamp = log->Timestamp();
    EXPECT_TRUE(
        std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
        << stamp;
}

TEST(LogFileTest, TwoWritersOnOneFileNeverInterleaveALine) {
    testing::TempTree directory;
    const std::string path = directory.Path("shared.log");
    constexpr int Lines = 2000;
    // Long lines, so that a line written in pieces would show.
    const auto lineOf = [](char writer, int number) {
        return std::string(1, writer) + std::to_string(number) + std::string(3000, writer) + "\n";
    };
    pid_t writers[2];
    for (int i = 0; i < 2; ++i) {
        writers[i] = fork();
        ASSERT_GE(writers[i], 0);
        if (writers[i] == 0) {
            const auto log = AppendLogFile::Open(path);
            const char writer = i == 0 ? 'a' : 'b';
            for (int number = 0; number < Lines && log != nullptr; ++number) {
                log->Append(lineOf(writer, number));
            }
            _exit(log != nullptr ? 0 : 1);
        }
    }
    for (const pid_t writer : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::istringstream text(directory.Read("shared.log"));
    int next[2] = {0, 0};
    std::string line;
    while (std::getline(text, line)) {
        ASSERT_FALSE(line.empty());
        const int writer = line.front() == 'a' ? 0 : 1;
        ASSERT_EQ(line + "\n", lineOf(line.front(), next[writer])) << "a line was interleaved";
        ++next[writer];
    }
    EXPECT_EQ(next[0], Lines);
    EXPECT_EQ(next[1], Lines);
}

}  // namespace
}  // namespace korax::platform
