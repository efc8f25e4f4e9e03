#include "shell/command_table.h"

#include <algorithm>

#include "util/text.h"

namespace korax::shell {

namespace {

// RENAME (16) is tried before REN (15), so that a longer word always wins
// over a shorter one that is its beginning.
constexpr std::array<int, 28> MatchOrder = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                            11, 12, 13, 14, 16, 15, 17, 18, 19, 20,
                                            21, 22, 23, 24, 25, 26, 27, 28};

std::string_view Word(int index) { return CommandTable[index - 1]; }

int MatchWord(std::string_view text) {
    for (const int index : MatchOrder) {
        if (text.starts_with(Word(index))) {
            return index;
        }
    }
    return CommandIndex::None;
}

bool IsHelpRequest(int index) {
    return index == CommandIndex::Help || index == CommandIndex::Question;
}

}  // namespace

ParsedLine ParseCommandLine(std::string_view line) {
    std::string s = util::UpperCase(line);
    ParsedLine parsed;
    int index = MatchWord(s);
    if (index == CommandIndex::None) {
        const auto blank = s.find(' ');
        if (blank != std::string::npos) {
            parsed.CommandWord = s.substr(0, blank);
            parsed.ArgumentText = s.substr(blank + 1);
            parsed.ArgumentAsTyped = std::string(line.substr(blank + 1));
        } else {
            parsed.CommandWord = s;
        }
        return parsed;
    }
    // Upper-casing keeps every character in its place, so the typed text
    // is cut where the upper-cased one is, unless a help request rewrote it.
    std::string typed(line);
    if (IsHelpRequest(index)) {
        s = util::Trim(std::string_view(s).substr(Word(index).size()));
        typed = util::Trim(std::string_view(typed).substr(Word(index).size()));
        const int asked = s.empty() ? CommandIndex::None : MatchWord(s);
        if (asked != CommandIndex::None && !IsHelpRequest(asked)) {
            index = asked;
            s = std::string(Word(asked)) + " /?";
            typed = s;
        }
    }
    parsed.Index = index;
    parsed.CommandWord = std::string(Word(index));
    // A help request that was not rewritten loses as many characters again
    // here; its argument is never used.
    const std::size_t wordLength = std::min(s.size(), parsed.CommandWord.size());
    parsed.ArgumentText = util::Trim(std::string_view(s).substr(wordLength));
    parsed.ArgumentAsTyped = util::Trim(std::string_view(typed).substr(wordLength));
    return parsed;
}

}  // namespace korax::shell
