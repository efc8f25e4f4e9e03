// The 28 command words and the parser that turns a typed line into a
// command index, the command word and the argument text.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace korax::shell {

// Index 1..28 is the position in this table; 0 means no word matched.
constexpr std::array<std::string_view, 28> CommandTable = {
    "CD",   "CHDIR", "MD",     "MKDIR", "RD",   "RMDIR", "DIRD", "DIR", "DEL",  "ERASE",
    "COPY", "MOVE",  "CLS",    "EXIT",  "REN",  "RENAME", "DATE", "TIME", "VOL", "HELP",
    "VER",  "EXT",   "SEND",   "TYPE",  "IFL",  "ZIP",   "UNZIP", "?",
};

namespace CommandIndex {
constexpr int None = 0;
constexpr int Help = 20;
constexpr int Ext = 22;
constexpr int Question = 28;
}  // namespace CommandIndex

struct ParsedLine {
    int Index = CommandIndex::None;
    std::string CommandWord;
    std::string ArgumentText;
    // The same argument in the case the caller typed it (EXT hands it on;
    // Linux programs and their options are case-sensitive).
    std::string ArgumentAsTyped;
};

ParsedLine ParseCommandLine(std::string_view line);

}  // namespace korax::shell
