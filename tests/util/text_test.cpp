// Upper-casing and trimming of the door's byte strings.
#include "util/text.h"

#include <gtest/gtest.h>

namespace korax::util {
namespace {

// Table and byte-range checks that Trim strips only the space character, leaving tabs and control
// characters, and that UpperCase changes only ASCII letters.
TEST(TrimTest, RemovesSpacesOnlyAtBothEnds) {
    const std::pair<std::string, std::string> cases[] = {
        {"  a  b  ", "a  b"},
        {"     ", ""},
        {"", ""},
        {"x", "x"},
        {"\ta ", "\ta"},
        {"a\t", "a\t"},
        {" \x01 ", "\x01"},
        {std::string(255, ' ') + "z", "z"},
    };
    for (const auto& [text, trimmed] : cases) {
        EXPECT_EQ(Trim(text), trimmed) << '"' << text << '"';
    }
}

TEST(UpperCaseTest, ChangesOnlyTheLettersAToZ) {
    EXPECT_EQ(UpperCase("cd\\x"), "CD\\X");
    EXPECT_EQ(UpperCase("`az{@AZ["), "`AZ{@AZ[");
    std::string high;
    // The counter is an int because a byte could never pass 0xFF and the loop would not end.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        high.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(UpperCase(high), high);
    // The explicit length keeps the text going past its zero byte.
    EXPECT_EQ(UpperCase(std::string("a\0b", 3)), std::string("A\0B", 3));
}

}  // namespace
}  // namespace korax::util
