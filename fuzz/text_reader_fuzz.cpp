// Fuzzes the text reader: whatever the bytes, the lines it gives many at a
// time (the way TYPE takes them, in batches of any size and count, added to
// a text or taken from the reader's own buffer) are the lines it gives one
// at a time, each followed by the line end asked for.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz_platform.h"
#include "util/text_reader.h"

using namespace korax;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::FuzzPlatform harness("text-reader-fuzz");
    if (size < 3) {
        return 0;
    }
    // The first bytes choose the end mark, the way of taking the batches and
    // their sizes and counts.
    const bool ctrlZEnds = (data[0] & 1) != 0;
    const std::size_t batchSize = 1 + data[1] * 7u;
    const std::size_t batchLines = data[2] == 0 ? SIZE_MAX : data[2];
    const std::string file = harness.Directory + "TEXT.TXT";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 3), static_cast<std::streamsize>(size - 3));
    const auto mark =
        ctrlZEnds ? util::TextReader::EndMark::CtrlZ : util::TextReader::EndMark::None;

    util::TextReader reader;
    if (reader.Open(file, mark) != 0) {
        std::abort();
    }
    std::string oneByOne;
    std::size_t lines = 0;
    while (!reader.AtEnd()) {
        oneByOne += reader.ReadLine() + "\n\r";
        ++lines;
    }
    if (reader.Open(file, mark) != 0) {
        std::abort();
    }
    std::string batches;
    std::size_t taken = 0;
    std::string spill;
    while (!reader.AtEnd()) {
        std::size_t count = 0;
        if ((data[0] & 2) != 0) {
            batches += reader.TakeLines(spill, "\n\r", batchSize, batchLines, count);
        } else {
            count = reader.AppendLines(batches, "\n\r", batches.size() + batchSize, batchLines);
        }
        if (count == 0 || count > batchLines) {
            std::abort();
        }
        taken += count;
    }
    if (batches != oneByOne || taken != lines) {
        std::abort();
    }
    return 0;
}
