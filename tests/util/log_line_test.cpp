// The session log's line writer: values bare or quoted, and every text a
// caller could type kept inside its own field on its own line.
#include "util/log_line.h"

#include <gtest/gtest.h>

namespace korax::util {
namespace {

struct ValueCase {
    std::string_view Text;
    std::string_view Written;
};

// Texts as callers and boards may hand them over, and how each is written.
const ValueCase ValueCases[] = {
    {"DIR", "DIR"},
    {"C:\\FILES\\READ.ME", "C:\\FILES\\READ.ME"},
    {"", "\"\""},
    {"DIR /W", "\"DIR /W\""},
    {"a\nb", "\"a\\nb\""},
    {"a\r\nnode=2 event=end reason=exit", "\"a\\r\\nnode=2 event=end reason=exit\""},
    {"say \"hi\"", "\"say \\\"hi\\\"\""},
    {"x\" event=\"forged", "\"x\\\" event=\\\"forged\""},
    {"key=value", "\"key=value\""},
    {"C:\\MY DIR", "\"C:\\\\MY DIR\""},
    {"end\\", "end\\"},
    {"end\\ \"", "\"end\\\\ \\\"\""},
    {"\x1b[2J\x1b]0;owned\x07", "\"\\x1b[2J\\x1b]0;owned\\x07\""},
    {"tab\there", "\"tab\\there\""},
    {std::string_view("nul\0byte", 8), "\"nul\\x00byte\""},
    {"\x7f", "\"\\x7f\""},
    {"J\x94rg", "\"J\\x94rg\""},                         // code page 437
    {"\xc3\xa9t\xc3\xa9", "\"\\xc3\\xa9t\\xc3\\xa9\""},  // UTF-8
    {"\xc3(\xff\xfe", "\"\\xc3(\\xff\\xfe\""},           // not UTF-8
    {"\xe2\x80\xa8", "\"\\xe2\\x80\\xa8\""},             // the Unicode line separator
    {"\xc2\x85", "\"\\xc2\\x85\""},                      // NEL
};

TEST(LogLineTest, ValuesAreBareOrQuotedAndEscaped) {
    for (const ValueCase& value : ValueCases) {
        EXPECT_EQ(LogValue(value.Text), value.Written) << value.Text;
    }
}

TEST(LogLineTest, NoCallerTextLeavesItsFieldOrItsLine) {
    for (const ValueCase& value : ValueCases) {
        const std::string line =
            LogLine("2026-12-22T10:00:00+01:00").Field("line", value.Text).Field("n", 7).Text();
        const std::string expected =
            "2026-12-22T10:00:00+01:00 line=" + std::string(value.Written) + " n=7\n";
        EXPECT_EQ(line, expected);
        // One line of printable ASCII.
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            const auto character = static_cast<unsigned char>(line[i]);
            EXPECT_TRUE(character >= ' ' && character < 0x7F) << value.Text << " at " << i;
        }
    }
}

TEST(LogLineTest, NumbersAreWrittenInDecimal) {
    EXPECT_EQ(LogLine("T").Field("status", -1).Field("minutes", 65535).Text(),
              "T status=-1 minutes=65535\n");
}

}  // namespace
}  // namespace korax::util
