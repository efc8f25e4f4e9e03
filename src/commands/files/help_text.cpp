/*
 * Writes the two parts of a command's help, usage lines and highlighted description, and leaves
 * the last colour it used in force.
 */
#include "commands/files/help_text.h"

#include "door/colours.h"
#include "door/door_link.h"

namespace korax::files {

void ShowUsage(std::initializer_list<std::string_view> lines) {
    door::DoorLink& link = door::Link();
    link.SetColour(door::Colour::White, door::Colour::Black);
    link.WriteLine("");
    for (const std::string_view line : lines) {
        link.WriteLine(line);
    }
    link.WriteLine("");
}

// An empty list writes nothing, not even a line end. An empty first piece makes the visible text
// begin in white.
void WriteHighlighted(std::initializer_list<std::string_view> pieces) {
    door::DoorLink& link = door::Link();
    bool white = false;
    // Counts down to find the last piece, which alone ends the line.
    std::size_t left = pieces.size();
    for (const std::string_view piece : pieces) {
        link.SetForeground(white ? door::Colour::White : door::Colour::Cyan);
        if (--left == 0) {
            link.WriteLine(piece);
        } else {
            link.Write(piece);
        }
        white = !white;
    }
}

}  // namespace korax::files
