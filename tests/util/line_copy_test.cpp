// The line copy on generated host texts: it stops at the first CR or LF,
// at the limit, or past a line longer than the reader keeps; what it copied
// is the line's bytes; it writes nothing past the room it is promised; and
// every width of vector the processor has does the same.
#include "util/line_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "util/text.h"

namespace korax::util {
namespace {

TEST(LineCopyTest, StopsAtTheLineEndAndCopiesTheLineWithEveryVectorWidth) {
    std::mt19937 random(29);
    std::vector<VectorWidth> widths = {VectorWidth::Narrow};
    if (HasWideVectors()) {
        widths.push_back(VectorWidth::Wide);
    }
    constexpr std::size_t Room = MaxText + 33;
    constexpr char Guard = '#';
    for (int round = 0; round < 2000; ++round) {
        // Lines of 0 to 400 characters ending in LF, CR or CR LF, so that
        // ends fall at every place in a block and lines are too long.
        std::string text;
        while (text.size() < 1200) {
            text.append(random() % 401, static_cast<char>('a' + random() % 26));
            const char* const ends[] = {"\n", "\r", "\r\n"};
            text.append(ends[random() % 3]);
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        const std::size_t from = random() % 800;
        const std::size_t limit = from + random() % (text.size() - from + 1);
        const std::size_t end = std::min(text.find_first_of("\r\n", from), limit);
        for (const VectorWidth width : widths) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", from " << from
                                            << ", limit " << limit << ", width "
                                            << static_cast<int>(width));
            std::string line(Room + 64, Guard);
            const std::size_t stop = CopyLine(width, bytes, from, limit, line.data());
            if (end - from <= MaxText) {
                EXPECT_EQ(stop, end);  // the line's end, or the limit
            } else {
                EXPECT_GT(stop - from, MaxText);
                EXPECT_LE(stop, limit);
            }
            const std::size_t copied = std::min(stop, end) - from;
            EXPECT_EQ(line.substr(0, copied), text.substr(from, copied));
            EXPECT_EQ(line.find_first_not_of(Guard, Room), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace korax::util
