// The line-end exchange on generated DOS texts: what it takes is exchanged
// exactly, nothing after it changes, its count is the lines it took, and
// every width of vector the processor has does the same.
#include "util/crlf_exchange.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace korax::util {
namespace {

struct Exchanged {
    std::string Bytes;
    std::size_t End = 0;
    std::size_t Count = 0;
    bool operator==(const Exchanged&) const = default;
};

Exchanged Exchange(VectorWidth width, std::string text, std::size_t from, std::size_t limit,
                   std::size_t room, std::size_t most) {
    Exchanged result;
    result.End = ExchangeCrLfLines(width, reinterpret_cast<std::uint8_t*>(text.data()), from, limit,
                                   room, result.Count, most);
    result.Bytes = std::move(text);
    return result;
}

TEST(CrLfExchangeTest, TakesWholeCrLfLinesExactlyWithEveryVectorWidth) {
    std::mt19937 random(13);
    std::vector<VectorWidth> widths = {VectorWidth::Narrow};
    if (HasWideVectors()) {
        widths.push_back(VectorWidth::Wide);
    }
    for (int round = 0; round < 400; ++round) {
        // Mostly CR LF lines of up to 300 characters; now and then a CR or
        // an LF alone, a CR LF across the limit, lines that end at 64-byte
        // bounds.
        std::string text;
        while (text.size() < 4096) {
            const std::size_t length = random() % 8 == 0 ? random() % 300 : random() % 90;
            text.append(length, static_cast<char>('a' + random() % 26));
            const int end = static_cast<int>(random() % 60);
            text += end == 0 ? "\r" : end == 1 ? "\n" : "\r\n";
        }
        const std::size_t from = random() % 200;
        const std::size_t limit = from + random() % (text.size() - from);
        const std::size_t room = 1 + random() % 5000;
        const std::size_t most = random() % 3 == 0 ? random() % 40 : SIZE_MAX;
        SCOPED_TRACE(::testing::Message() << "round " << round);

        const Exchanged narrow = Exchange(VectorWidth::Narrow, text, from, limit, room, most);
        ASSERT_GE(narrow.End, from);
        ASSERT_LE(narrow.End, limit);
        ASSERT_LE(narrow.End - from, room);
        ASSERT_LE(narrow.Count, most);
        // What it took: whole lines, their CR LF now LF CR, each at most 255
        // characters; everything else as it was.
        std::string expected = text;
        std::size_t lines = 0;
        std::size_t lineStart = from;
        for (std::size_t at = from; at < narrow.End; ++at) {
            if (text[at] == '\r' || text[at] == '\n') {
                ASSERT_EQ(text.substr(at, 2), "\r\n") << "a line end that is not a CR LF at " << at;
                ASSERT_LE(at - lineStart, 255u);
                expected[at] = '\n';
                expected[at + 1] = '\r';
                lineStart = at + 2;
                ++at;
                ++lines;
            }
        }
        ASSERT_EQ(lineStart, narrow.End) << "it ends inside a line";
        EXPECT_TRUE(narrow.Bytes == expected);
        EXPECT_EQ(narrow.Count, lines);
        for (const VectorWidth width : widths) {
            EXPECT_TRUE(Exchange(width, text, from, limit, room, most) == narrow)
                << "width " << static_cast<int>(width);
        }
    }
}

TEST(CrLfExchangeTest, TakesADosTextUpToItsLastBlock) {
    // The count holds however the line feeds fall among a vector's sixteen
    // places, also when they all fall on one place (lines of sixteen bytes)
    // or on every other place (empty lines), far more often than a byte
    // counts to.
    const std::string lines[] = {
        "The quick brown fox jumps over the lazy dog; a DOS line of text.\r\n",
        "Sixteen bytes.\r\n",
        "\r\n",
    };
    for (const std::string& line : lines) {
        std::string text;
        while (text.size() < 10000) {
            text += line;
        }
        for (const VectorWidth width : {VectorWidth::Narrow, VectorWidth::Wide}) {
            if (width == VectorWidth::Wide && !HasWideVectors()) {
                continue;
            }
            SCOPED_TRACE(::testing::Message() << "lines of " << line.size() << " bytes, width "
                                              << static_cast<int>(width));
            const Exchanged taken = Exchange(width, text, 0, text.size(), text.size(), SIZE_MAX);
            EXPECT_GT(taken.End + 64 + line.size(), text.size());
            EXPECT_EQ(taken.Count, taken.End / line.size());
        }
    }
}

}  // namespace
}  // namespace korax::util
