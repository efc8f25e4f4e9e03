// Any byte string through the command-line parser: it must never crash, and
// what it gives back must be consistent: a recognised index names its word,
// the argument is trimmed and no longer than the line.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/command_table.h"
#include "util/text.h"

using namespace korax;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const shell::ParsedLine parsed = shell::ParseCommandLine(line);
    if (parsed.Index < 0 || parsed.Index > static_cast<int>(shell::CommandTable.size())) {
        std::abort();
    }
    if (parsed.ArgumentText.size() > line.size() || parsed.CommandWord.size() > line.size()) {
        std::abort();
    }
    if (parsed.Index != shell::CommandIndex::None) {
        if (parsed.CommandWord != shell::CommandTable[parsed.Index - 1] ||
            parsed.ArgumentText != util::Trim(parsed.ArgumentText)) {
            std::abort();
        }
    } else if (!util::UpperCase(line).starts_with(parsed.CommandWord)) {
        std::abort();
    }
    return 0;
}
