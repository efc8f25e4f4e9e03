// The text reader on real files against a plain reading of the same bytes,
// one character at a time.
#include "util/text_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/temp_tree.h"
#include "util/text.h"

namespace korax::util {
namespace {

// The lines as the reader must give them: CR LF, LF and CR each end a line,
// a Ctrl-Z ends the text when it is an end mark, lines are cut at 255.
std::vector<std::string> PlainLines(const std::string& content, bool ctrlZEnds) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c == '\x1a' && ctrlZEnds) {
            break;
        }
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') {
                ++i;
            }
            continue;
        }
        if (line.size() < MaxText) {
            line.push_back(c);
        }
        open = true;
    }
    if (open) {
        lines.push_back(line);
    }
    return lines;
}

TEST(TextReaderTest, ReadsEveryLineAsAPlainReadingDoes) {
    // Several buffers' worth of short, long and empty lines with every kind
    // of line end, so that ends fall everywhere in the reader's buffer and
    // in the blocks it searches at a time; a Ctrl-Z here and there; and long
    // runs of CR LF lines, which are taken many at a time.
    testing::TestPlatform platform;
    testing::TempTree directory;
    std::mt19937 random(26);
    const std::string ends[] = {"\r\n", "\n", "\r"};
    for (int round = 0; round < 8; ++round) {
        std::string content;
        while (content.size() < 3 * TextReader::BufferSize) {
            const std::size_t length = random() % 4 == 0 ? random() % 400 : random() % 40;
            for (std::size_t i = 0; i < length; ++i) {
                content.push_back(random() % 200 == 0 ? '\x1a'
                                                      : static_cast<char>('a' + random() % 26));
            }
            // Half the rounds are DOS texts: nearly every line ends in CR LF.
            content += round < 4 || random() % 40 == 0 ? ends[random() % 3] : ends[0];
        }
        if (round % 2 == 1) {
            content.resize(content.size() - 1);  // the last line without its end (or half of it)
        }
        for (const bool ctrlZEnds : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "round " << round << ", Ctrl-Z ends " << ctrlZEnds);
            TextReader reader;
            ASSERT_EQ(
                reader.Open(directory.File("TEXT.TXT", content),
                            ctrlZEnds ? TextReader::EndMark::CtrlZ : TextReader::EndMark::None),
                0);
            std::vector<std::string> lines;
            while (!reader.AtEnd()) {
                lines.push_back(reader.ReadLine());
            }
            const std::vector<std::string> plain = PlainLines(content, ctrlZEnds);
            EXPECT_EQ(lines, plain);

            // The same lines taken many at a time, in batches of any size
            // and count, each line followed by a two-byte line end: added to
            // a text, or taken as the reader has them (from its buffer where
            // they lie whole in it).
            std::string expected;
            for (const std::string& line : plain) {
                expected += line + "\n\r";
            }
            ASSERT_EQ(
                reader.Open(directory.Path("TEXT.TXT"),
                            ctrlZEnds ? TextReader::EndMark::CtrlZ : TextReader::EndMark::None),
                0);
            std::string batches;
            std::size_t count = 0;
            std::string spill;
            while (!reader.AtEnd()) {
                std::string batch;
                const std::size_t size = 1 + random() % 70000;
                const std::size_t most = random() % 2 == 0 ? 1 + random() % 30 : SIZE_MAX;
                std::size_t taken = 0;
                if (random() % 2 == 0) {
                    taken = reader.AppendLines(batch, "\n\r", size, most);
                } else {
                    batch = reader.TakeLines(spill, "\n\r", size, most, taken);
                }
                ASSERT_GE(taken, 1u);
                ASSERT_LE(taken, most);
                // Only its last line may take a batch past its size.
                const std::size_t lastEnd =
                    batch.size() > 2 ? batch.rfind("\n\r", batch.size() - 3) : std::string::npos;
                ASSERT_LT(lastEnd == std::string::npos ? 0 : lastEnd + 2, size);
                count += taken;
                batches += batch;
            }
            EXPECT_TRUE(batches == expected) << "the batches differ from the lines";
            EXPECT_EQ(count, plain.size());
        }
    }
}

}  // namespace
}  // namespace korax::util
