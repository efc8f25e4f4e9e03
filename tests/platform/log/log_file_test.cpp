// The session log's file: lines appended whole to what is there, a file
// that cannot be opened said on standard error, the time stamp's form, and
// two writers sharing one file without interleaving.
#include "platform/log/log_file.h"

#include <gtest/gtest.h>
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

TEST(LogFileTest, AFailedWriteIsSaidOnceAndTheDoorGoesOn) {
    const auto log = AppendLogFile::Open("/dev/full");
    ASSERT_NE(log, nullptr);
    ::testing::internal::CaptureStderr();
    log->Append("one\n");
    log->Append("two\n");
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot write /dev/full"), std::string::npos) << said;
    EXPECT_EQ(said.find("cannot write", said.find("cannot write") + 1), std::string::npos) << said;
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
