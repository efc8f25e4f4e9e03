// The plain line reader with a one-character echo, for callers without ANSI.
#include "shell/line_editor.h"

#include "door/door_link.h"

namespace korax::shell {

std::string PreviousLine;

namespace {

constexpr std::size_t LongestTypedLine = 128;

}  // namespace

std::string ReadCommandLine() {
    door::DoorLink& link = door::Link();
    std::string line;
    std::size_t pos = 1;
    for (;;) {
        const std::uint8_t key = link.ReadKey();
        bool changed = false;
        if (key == 27) {
            line += '\\';
            pos = line.size() + 1;
            link.Write(std::string(1, line[pos - 2]));
            link.WriteLine("");
            line.clear();
            pos = 1;
            continue;
        }
        if (key == 13) {
            link.WriteLine("");
            return line;
        }
        if (key == 8) {
            if (pos > 1) {
                line.erase(pos - 2, 1);
                --pos;
                changed = true;
            }
        } else if (line.size() < LongestTypedLine) {
            if (pos > line.size()) {
                line.push_back(static_cast<char>(key));
            } else {
                line[pos - 1] = static_cast<char>(key);
            }
            ++pos;
            changed = true;
        }
        if (changed && pos > 1) {
            link.Write(std::string(1, line[pos - 2]));
        }
    }
}

}  // namespace korax::shell
