// The 8.3 view of host names and the FCB wildcard rule, without a disk.
#include "platform/dos/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include "support/test_names.h"

namespace korax::platform {
namespace {

struct WildcardCase {
    const char* Pattern;
    const char* Name;
    bool Matches;
};

class WildcardTest : public ::testing::TestWithParam<WildcardCase> {};

TEST_P(WildcardTest, MatchesAsTheFcbDoes) {
    const WildcardCase& c = GetParam();
    EXPECT_EQ(WildcardPattern(c.Pattern).Matches(c.Name), c.Matches) << c.Pattern << " " << c.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WildcardTest,
    ::testing::Values(
        WildcardCase{"*.*", "README.TXT", true}, WildcardCase{"*.*", "README", true},
        WildcardCase{"*", "README.TXT", true}, WildcardCase{"*", "README", true},
        WildcardCase{"*.", "README", true}, WildcardCase{"*.", "README.TXT", false},
        WildcardCase{"A*B.TXT", "A.TXT", true}, WildcardCase{"A*B.TXT", "AXYZ.TXT", true},
        WildcardCase{"A*B.TXT", "AB", false}, WildcardCase{"A*B.TXT", "B.TXT", false},
        WildcardCase{"A?.TXT", "A.TXT", true}, WildcardCase{"A?.TXT", "AB.TXT", true},
        WildcardCase{"A?.TXT", "ABC.TXT", false}, WildcardCase{"A?.TXT", "AB", false},
        WildcardCase{"A*", "ABC.TXT", true}, WildcardCase{"A*", "ABC", true},
        WildcardCase{"A*B", "ABC", true}, WildcardCase{"A*B", "ABC.TXT", false},
        WildcardCase{"README", "README", true}, WildcardCase{"README", "README.TXT", false},
        WildcardCase{"*.T?T", "A.TXT", true}, WildcardCase{"*.T?T", "A.TX", false},
        WildcardCase{"*.TX?", "A.TX", true}, WildcardCase{"????????.???", "LONGNAME.EXT", true},
        WildcardCase{"*.*", ".", true}, WildcardCase{"*.*", "..", true},
        WildcardCase{"*.", "..", true}, WildcardCase{"*.TXT", ".", false},
        WildcardCase{"*.txt", "A.TXT", true}),
    [](const auto& info) {
        return testing::NamePart(info.param.Pattern) + "_" + testing::NamePart(info.param.Name);
    });

struct ViewCase {
    std::vector<std::string> HostNames;
    std::vector<std::string> DosNames;
};

class DirectoryViewTest : public ::testing::TestWithParam<ViewCase> {};

TEST_P(DirectoryViewTest, GivesEachEntryItsDosName) {
    const ViewCase& c = GetParam();
    EXPECT_EQ(DirectoryView(c.HostNames), c.DosNames);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectoryViewTest,
    ::testing::Values(
        // Valid names show upper-cased; the case collision: the upper-case
        // name sorts first and keeps the plain name.
        ViewCase{{"readme.txt", "README.TXT", "Makefile"},
                 {"README~1.TXT", "README.TXT", "MAKEFILE"}},
        // Long names, numbered in sorted host-name order.
        ViewCase{{"longfilename2.txt", "longfilename.txt", "LongFileName3.txt"},
                 {"LONGFI~2.TXT", "LONGFI~1.TXT", "LONGFI~3.TXT"}},
        // Several dots, spaces, characters DOS does not allow, dotfiles.
        ViewCase{{"archive.tar.gz", "my notes.doc", "a+b=c.txt", ".bashrc", "x."},
                 {"ARCHIV~1.GZ", "MY_NOT~1.DOC", "A_B_C~1.TXT", "BASHRC~1", "X~1"}},
        // Code page 437 shows e-acute; it cannot show CJK or a bare 0xFF byte.
        ViewCase{{"caf\xc3\xa9.txt", "\xe6\x97\xa5.txt", "bad\xff.txt"},
                 {"CAF\x82.TXT", "_~1.TXT", "BAD_~1.TXT"}},
        // Control characters, newlines and terminal escapes never show.
        ViewCase{{"a\x01"
                  "b",
                  "x\ny.txt", "\x1b[2J"},
                 {"A_B~1", "X_Y~1.TXT", "__2J~1"}},
        // An alias never takes a name that a real file already shows.
        ViewCase{{"longfi~1.txt", "longfilename.txt"}, {"LONGFI~1.TXT", "LONGFI~2.TXT"}},
        // Past nine the base gives way to the number.
        ViewCase{{"abcdefghij1", "abcdefghij2", "abcdefghij3", "abcdefghij4", "abcdefghij5",
                  "abcdefghij6", "abcdefghij7", "abcdefghij8", "abcdefghij9", "abcdefghij10"},
                 {"ABCDEF~1", "ABCDEF~3", "ABCDEF~4", "ABCDEF~5", "ABCDEF~6", "ABCDEF~7",
                  "ABCDEF~8", "ABCDEF~9", "ABCDE~10", "ABCDEF~2"}}),
    // Each case by its first host name.
    [](const auto& info) { return testing::NamePart(info.param.HostNames.front()); });

TEST(DirectoryView, AliasesAreTheSameEveryTime) {
    const std::vector<std::string> names = {"zeta long name", "alpha long name",
                                            "alpha long name 2"};
    std::vector<std::string> reversed(names.rbegin(), names.rend());
    const std::vector<std::string> views = DirectoryView(names);
    std::vector<std::string> reversedViews = DirectoryView(reversed);
    std::reverse(reversedViews.begin(), reversedViews.end());
    EXPECT_EQ(views, reversedViews);
}

// The compact list keeps every name whole, the longest a host allows too,
// across the blocks it lies in.
TEST(HostNameList, GivesBackEveryNameAsAdded) {
    std::vector<std::string> added;
    for (int i = 0; i < 3000; ++i) {
        added.push_back(std::to_string(i) + std::string(static_cast<std::size_t>(i % 256), 'n'));
    }
    added.push_back(std::string(255, 'x'));
    HostNameList names;
    for (const std::string& name : added) {
        names.Add(name);
    }
    ASSERT_EQ(names.Size(), added.size());
    for (std::size_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(names[i], added[i].substr(0, 255)) << i;
    }
}

// The sort by chunks of eight upper-cased bytes gives the order of
// HostNameBefore: names that share long prefixes, differ only in case (a
// byte before or after the chunk's end), end at a chunk's end or go on past
// it, and bytes above 'z'.
TEST(SortedOrder, OrdersAsHostNameBeforeDoes) {
    std::mt19937 random(20);
    const std::string letters = "aAbBzZ_.~\x7f\xc3\xa9";
    for (int round = 0; round < 200; ++round) {
        const std::string prefix(static_cast<std::size_t>(random() % 20), 'p');
        HostNameList names;
        std::vector<std::string> added;
        const int count = 1 + static_cast<int>(random() % 60);
        for (int i = 0; i < count; ++i) {
            std::string name = prefix.substr(0, random() % (prefix.size() + 1));
            const std::size_t length = random() % 20;
            for (std::size_t j = 0; j < length; ++j) {
                name += letters[random() % letters.size()];
            }
            if (name.empty() || std::find(added.begin(), added.end(), name) != added.end()) {
                continue;
            }
            added.push_back(name);
            names.Add(name);
        }
        std::vector<std::string> expected = added;
        std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
            return HostNameBefore(a, b);
        });
        std::vector<std::string> sorted;
        for (const std::uint32_t index : SortedOrder(names)) {
            sorted.push_back(added[index]);
        }
        ASSERT_EQ(sorted, expected) << "round " << round;
    }
}

TEST(LookUpName, FindsNamesAliasesAndHostNames) {
    const std::vector<std::string> names = {"readme.txt", "README.TXT", "node-one-long", "notes"};
    struct Case {
        const char* Dos;
        std::optional<std::size_t> Index;
        const char* DosName;
    };
    for (const Case& c : {Case{"README.TXT", 1, "README.TXT"}, Case{"readme.txt", 1, "README.TXT"},
                          Case{"README~1.TXT", 0, "README~1.TXT"}, Case{"NOTES", 3, "NOTES"},
                          Case{"NOTES.", 3, "NOTES"}, Case{"NODE-ONE-LONG", 2, "NODE-O~1"},
                          Case{"NODE-O~1", 2, "NODE-O~1"}, Case{"MISSING", std::nullopt, ""}}) {
        const std::optional<NameMatch> match = LookUpName(names, c.Dos);
        ASSERT_EQ(match.has_value(), c.Index.has_value()) << c.Dos;
        if (match) {
            EXPECT_EQ(match->Index, *c.Index) << c.Dos;
            EXPECT_EQ(match->DosName, c.DosName) << c.Dos;
        }
    }
}

TEST(NewHostName, CreatesAsGivenAndRefusesWhatDosRefuses) {
    EXPECT_EQ(NewHostName("README.TXT"), "README.TXT");
    EXPECT_EQ(NewHostName("NODE-ONE-LONG"), "NODE-ONE-LONG");
    EXPECT_EQ(NewHostName("CAF\x82.TXT"), "CAF\xc3\xa9.TXT");
    EXPECT_EQ(NewHostName("FOO."), "FOO");
    for (const char* refused :
         {"", ".", "..", ".HIDDEN", "A*B", "A?B", "A;B", "A|B", "A\"B", "A<B", "A B",
          "A\x1b"
          "B",
          "A:B"}) {
        EXPECT_EQ(NewHostName(refused), std::nullopt) << refused;
    }
    EXPECT_EQ(NewHostName(std::string(300, 'A')), std::nullopt);
}

TEST(IsUsableLabel, TakesWhatDosCanHoldAsALabel) {
    struct Case {
        const char* Setting;
        bool Usable;
    };
    for (const Case c :
         {Case{"", true}, Case{"Korax Files", true}, Case{"FILES_2026", true}, Case{"ÉTÉ", true},
          Case{"TWELVE CHARS", false}, Case{"V1.2", false}, Case{"A*B", false}, Case{"A:B", false},
          Case{"A\tB", false}, Case{"\xFF\xFE", false}, Case{"€URO", false}}) {
        EXPECT_EQ(IsUsableLabel(c.Setting), c.Usable) << c.Setting;
    }
}

}  // namespace
}  // namespace korax::platform
