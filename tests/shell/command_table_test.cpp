// The parser against the cases a typed line can take.
#include "shell/command_table.h"

#include <gtest/gtest.h>
#include "support/test_names.h"

namespace korax::shell {
namespace {

// An Index of 0 means that the line names no known command; the word and argument are then split
// at the first blank.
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

// A longer name wins over a shorter one it starts with: "dird" is DIRD (7), not DIR with "D", and
// "rename" is 16, not REN with "AME". Otherwise a name needs no blank after it, so "exitnow" is
// EXIT with "NOW". Help for a known command becomes that command with "/?", while an unknown word
// leaves plain HELP.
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
        ParseCase{"d: \\path", 0, "D:", "\\PATH"}, ParseCase{"d:\\path", 0, "D:\\PATH", ""}),
    [](const auto& info) { return testing::NamePart(info.param.Line); });

TEST(ParseCommandLine, KeepsTheArgumentAsTypedBesideTheUpperCasedOne) {
    struct Case {
        const char* Line;
        const char* Upper;
        const char* Typed;
    };
    // Upper-casing leaves the bytes \xe4 and \xe9 alone. Both forms lose the blanks around the
    // argument and keep those inside it, and the "/?" put in for help is the same in both.
    const Case cases[] = {
        {"ext Foo -Bar baz", "FOO -BAR BAZ", "Foo -Bar baz"},
        {"EXTls  -la  ", "LS  -LA", "ls  -la"},
        {"Ext MyProg \xe4\xe9 O'Neil", "MYPROG \xe4\xe9 O'NEIL", "MyProg \xe4\xe9 O'Neil"},
        {"help ext", "/?", "/?"},
        {"help  Help  me", "ME", "me"},
        {"d: \\Path", "\\PATH", "\\Path"},
        {"ext", "", ""},
    };
    for (const Case& c : cases) {
        const ParsedLine parsed = ParseCommandLine(c.Line);
        // The failing line is printed because all the cases share one test.
        EXPECT_EQ(parsed.ArgumentText, c.Upper) << c.Line;
        EXPECT_EQ(parsed.ArgumentAsTyped, c.Typed) << c.Line;
    }
}

}  // namespace
}  // namespace korax::shell
