// The parser against the cases a typed line can take.
#include "shell/command_table.h"

#include <gtest/gtest.h>

namespace korax::shell {
namespace {

struct ParseCase {
    const char* Line;
    int Index;
    const char* CommandWord;
    const char* ArgumentText;
};

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, GivesIndexWordAndArgument) {
    const ParseCase& c = GetParam();
    const ParsedLine parsed = ParseCommandLine(c.Line);
    EXPECT_EQ(parsed.Index, c.Index);
    EXPECT_EQ(parsed.CommandWord, c.CommandWord);
    EXPECT_EQ(parsed.ArgumentText, c.ArgumentText);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{"dird", 7, "DIRD", ""}, ParseCase{"dir d", 8, "DIR", "D"},
        ParseCase{"cd..", 1, "CD", ".."}, ParseCase{"cd ..", 1, "CD", ".."},
        ParseCase{"cd\\", 1, "CD", "\\"}, ParseCase{"chdir x", 2, "CHDIR", "X"},
        ParseCase{"rename a b", 16, "RENAME", "A B"}, ParseCase{"ren a b", 15, "REN", "A B"},
        ParseCase{"exitnow", 14, "EXIT", "NOW"}, ParseCase{"typefile.txt", 24, "TYPE", "FILE.TXT"},
        ParseCase{"copy   a  b   ", 11, "COPY", "A  B"},
        ParseCase{"help copy", 11, "COPY", "/?"}, ParseCase{"?copy", 11, "COPY", "/?"},
        ParseCase{"help dir x y", 8, "DIR", "/?"}, ParseCase{"help help", 20, "HELP", ""},
        ParseCase{"help ?", 20, "HELP", ""}, ParseCase{"help", 20, "HELP", ""},
        ParseCase{"help foo", 20, "HELP", ""}, ParseCase{"?", 28, "?", ""},
        ParseCase{"", 0, "", ""}, ParseCase{" dir", 0, "", "DIR"},
        ParseCase{"d: \\path", 0, "D:", "\\PATH"}, ParseCase{"d:\\path", 0, "D:\\PATH", ""}));

}  // namespace
}  // namespace korax::shell
