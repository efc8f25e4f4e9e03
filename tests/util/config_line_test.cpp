// The configuration line reader on real files, with every kind of line end.
#include "util/config_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/fakes.h"
#include "support/temp_tree.h"
#include "util/text_reader.h"

namespace korax::util {
namespace {

class ReadConfigLineTest : public ::testing::TestWithParam<const char*> {
  protected:
    // Writes the lines with the line end under test and opens the file.
    void Open(const std::vector<std::string>& lines, bool endLastLine = true) {
        std::string content;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            content += lines[i];
            if (i + 1 < lines.size() || endLastLine) {
                content += GetParam();
            }
        }
        ASSERT_EQ(reader.Open(directory.File("KORAX.CFG", content)), 0);
    }

    testing::TestPlatform platform;
    testing::TempTree directory;
    TextReader reader;
};

TEST_P(ReadConfigLineTest, SkipsCommentsAndCutsThemOff) {
    Open({"; header", "WATCHDOG = on ; comment", "", "   ; note", "  CAREFUL = yes  ", "a ; b ; c",
          "; a", "; b"});
    EXPECT_EQ(ReadConfigLine(reader), "WATCHDOG = on");
    EXPECT_EQ(ReadConfigLine(reader), "");  // the empty line, not skipped
    EXPECT_EQ(ReadConfigLine(reader), "");  // blanks and a comment
    EXPECT_EQ(ReadConfigLine(reader), "CAREFUL = yes");
    EXPECT_EQ(ReadConfigLine(reader), "a");
    EXPECT_FALSE(reader.AtEnd());
    EXPECT_EQ(ReadConfigLine(reader), "");  // only comments are left
    EXPECT_TRUE(reader.AtEnd());
}

TEST_P(ReadConfigLineTest, LongLineIsCutAndItsRestSkipped) {
    const std::string value(300, 'x');
    Open({"LONG = " + value, "NEXT = 1"});
    EXPECT_EQ(ReadConfigLine(reader), "LONG = " + value.substr(0, 255 - 7));
    EXPECT_EQ(ReadConfigLine(reader), "NEXT = 1");
    EXPECT_TRUE(reader.AtEnd());
}

TEST_P(ReadConfigLineTest, LastLineWithoutLineEnd) {
    Open({"FIRST = 1", "LAST = 2"}, false);
    EXPECT_EQ(ReadConfigLine(reader), "FIRST = 1");
    EXPECT_EQ(ReadConfigLine(reader), "LAST = 2");
    EXPECT_TRUE(reader.AtEnd());
}

TEST_P(ReadConfigLineTest, LineEndAcrossTheReadersBuffer) {
    // The first line end falls on the reader's buffer boundary.
    Open({std::string(util::TextReader::BufferSize - 1, ' '), "NEXT = 1", "THEN = 2"});
    EXPECT_EQ(ReadConfigLine(reader), "");
    EXPECT_EQ(ReadConfigLine(reader), "NEXT = 1");
    EXPECT_EQ(ReadConfigLine(reader), "THEN = 2");
}

INSTANTIATE_TEST_SUITE_P(LineEnds, ReadConfigLineTest, ::testing::Values("\r\n", "\n", "\r"),
                         [](const auto& info) {
                             const std::string end = info.param;
                             return end == "\r\n" ? std::string("CrLf")
                                    : end == "\n" ? std::string("Lf")
                                                  : std::string("Cr");
                         });

}  // namespace
}  // namespace korax::util
