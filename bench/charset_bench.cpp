// The translation for a caller whose terminal decodes UTF-8, alone: a
// batch of a CP437 text's lines (60 KiB, as TYPE hands the line one) made
// UTF-8 by the rule for a text's lines, for a menu drawn with double lines
// (nearly half its bytes from 128 up) and for a bulletin of prose (a few).
// The bytes processed are the text's; compare with a copy of the batch.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "util/utf8_text.h"

using namespace korax;

namespace {

constexpr std::size_t BatchBytes = 60 * 1024;

std::string Repeated(const std::string& block) {
    std::string text;
    while (text.size() + block.size() <= BatchBytes) {
        text += block;
    }
    return text;
}

const std::string& Menu() {
    static const std::string text = [] {
        std::string words =
            "\xBA Caf\x82 cr\x8A" "me br\x81l\x82" "e \xB3 \x9C" "3.50 \xB3 Gr\x81\xE1" "e \xB3 na\x8B" "ve";
        words.resize(75, ' ');
        words += "\xBA\n\r";
        return Repeated("\xC9" + std::string(74, '\xCD') + "\xBB\n\r" + words + words);
    }();
    return text;
}

const std::string& Bulletin() {
    static const std::string text = [] {
        std::string block = "\xDA" + std::string(30, '\xC4') + "\xBF\n\r";
        for (int i = 0; i < 10; ++i) {
            block += "The caf\x82 upstairs sells the new disks for \x9C" "3; na\x8B" "ve callers ask.\n\r";
        }
        return Repeated(block);
    }();
    return text;
}

void TextLines(benchmark::State& state, const std::string& text) {
    std::string out(util::Cp437AsUtf8Room(text.size()), '\0');
    for (auto _ : state) {
        bool utf8Lines = false;
        benchmark::DoNotOptimize(util::TextLinesAsUtf8(text, "\n\r", out.data(), utf8Lines));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void CopyOnly(benchmark::State& state, const std::string& text) {
    std::string out(text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), text.data(), text.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void MenuAsUtf8(benchmark::State& state) { TextLines(state, Menu()); }
void BulletinAsUtf8(benchmark::State& state) { TextLines(state, Bulletin()); }
void MenuCopied(benchmark::State& state) { CopyOnly(state, Menu()); }

}  // namespace

BENCHMARK(MenuAsUtf8);
BENCHMARK(BulletinAsUtf8);
BENCHMARK(MenuCopied);
