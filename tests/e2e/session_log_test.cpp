// The session log (KORAX_LOG) of whole sessions: a caller's commands, a
// copy, an external program and a hang-up, line by line; and two doors
// sharing one log file, whose lines never run into each other.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/caller_session.h"

namespace korax::e2e {
namespace {

using Lines = std::vector<std::string>;

// Every line: the local time with its offset, then the node.
const std::regex LineStart(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d (node=\d+ .*))");

// The log file, in a directory of its own.
const std::string LogName = "sessions.log";

// The log's lines without their time stamps; a line not of the log's form
// fails the test. A reader may meet the last line while a door is still
// writing it (one write is one line for other writers, not for a reader), so
// text after the last line end is left for the next look.
Lines LogLines(const TempDir& logs) {
    Lines lines;
    std::string whole = logs.Read(LogName);
    whole.erase(whole.find_last_of('\n') + 1);
    std::istringstream text(whole);
    std::string line;
    while (std::getline(text, line)) {
        std::smatch parts;
        if (!std::regex_match(line, parts, LineStart)) {
            ADD_FAILURE() << "not a log line: " << line;
            continue;
        }
        lines.push_back(parts[1]);
    }
    return lines;
}

Lines OfNode(const Lines& lines, int node) {
    Lines mine;
    const std::string prefix = "node=" + std::to_string(node) + " ";
    for (const std::string& line : lines) {
        if (line.starts_with(prefix)) {
            mine.push_back(line.substr(prefix.size()));
        }
    }
    return mine;
}

CallerOptions Logged(const std::string& log, const std::string& caller, int node,
                     bool ansi = true) {
    CallerOptions options;
    options.DoorSysText = DoorSys("COM1:", caller, 60, ansi, node);
    options.Environment = {{"KORAX_LOG", log}};
    return options;
}

TEST(E2eSessionLog, AScriptedSessionIsLoggedLineByLine) {
    TempDir node;
    TempDir logs;
    const std::string log = logs.Path(LogName);
    node.Write("A.TXT", "some text\r\n");
    node.Write("hello", "#!/bin/sh\necho \"hello $1\"\n");
    ASSERT_EQ(chmod(node.Path("hello").c_str(), 0755), 0);
    CallerSession caller(node, Logged(log, "Log \"Quoted\" Caller", 1));
    ASSERT_NE(caller.WaitForPrompt(), 0);
    caller.Run("VER");
    caller.Run("COPY A.TXT B.TXT");
    caller.Run("DEL NOSUCH.TXT");
    caller.Run("EXT hello world");
    caller.Run("xyzzy \"a=b\"");
    caller.HangUp();
    ASSERT_TRUE(caller.Door().WaitForExit());

    const std::string here = node.DosRoot();
    EXPECT_EQ(OfNode(LogLines(logs), 1),
              (Lines{
                  "event=start caller=\"Log \\\"Quoted\\\" Caller\" speed=38400 minutes=60 "
                  "line=\"inherited descriptor\" charset=cp437",
                  "event=command line=VER",
                  "event=command line=\"COPY A.TXT B.TXT\"",
                  "event=file change=copied path=" + here + "\\A.TXT to=" + here + "\\B.TXT",
                  "event=command line=\"DEL NOSUCH.TXT\"",
                  "event=error text=\"File not found\"",
                  "event=command line=\"EXT hello world\"",
                  "event=child command=\"'" + node.Path("hello") + "' 'world'\" status=0",
                  "event=command line=\"xyzzy \\\"a=b\\\"\"",
                  "event=error text=\"Bad command or filename\"",
                  "event=end reason=lost-call minutes=60",
              }));
}

TEST(E2eSessionLog, TwoDoorsWritingOneLogNeverMixTheirLines) {
    TempDir logs;
    const std::string log = logs.Path(LogName);
    TempDir firstNode;
    TempDir secondNode;
    // Callers without ANSI: no cursor question stands between the lines.
    CallerSession first(firstNode, Logged(log, "First Caller", 1, false));
    CallerSession second(secondNode, Logged(log, "Second Caller", 2, false));
    ASSERT_NE(first.WaitForPrompt(), 0);
    ASSERT_NE(second.WaitForPrompt(), 0);
    // Both callers type long lines at the same time.
    constexpr int Rounds = 40;
    const std::string firstLine = "ECHO " + std::string(100, '1');
    const std::string secondLine = "ECHO " + std::string(100, '2');
    for (int round = 0; round < Rounds; ++round) {
        first.Type(firstLine + "\r");
        second.Type(secondLine + "\r");
    }
    ASSERT_TRUE(
        first.WaitUntil([&] { return OfNode(LogLines(logs), 1).size() >= 1 + 2 * Rounds; }));
    ASSERT_TRUE(
        second.WaitUntil([&] { return OfNode(LogLines(logs), 2).size() >= 1 + 2 * Rounds; }));
    first.Type("EXIT\r");
    second.Type("EXIT\r");
    ASSERT_TRUE(first.Door().WaitForExit());
    ASSERT_TRUE(second.Door().WaitForExit());

    const Lines lines = LogLines(logs);
    for (int node = 1; node <= 2; ++node) {
        const Lines mine = OfNode(lines, node);
        ASSERT_EQ(mine.size(), 3u + 2 * Rounds) << "node " << node;
        const std::string& typed = node == 1 ? firstLine : secondLine;
        for (int round = 0; round < Rounds; ++round) {
            EXPECT_EQ(mine[1 + 2 * round], "event=command line=\"" + typed + "\"");
            EXPECT_EQ(mine[2 + 2 * round], "event=error text=\"Bad command or filename\"");
        }
        EXPECT_EQ(mine[1 + 2 * Rounds], "event=command line=EXIT");
        EXPECT_EQ(mine.back(), "event=end reason=exit minutes=60");
    }
}

}  // namespace
}  // namespace korax::e2e
