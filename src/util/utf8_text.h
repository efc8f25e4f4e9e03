// Code page 437 text and UTF-8, for a caller whose terminal decodes UTF-8:
// the door's text goes out as the UTF-8 form of each CP437 character, a
// text file's line that is UTF-8 already goes out as it stands, and the
// characters the caller types come back as CP437.
//
// Bytes below 128 (ASCII, the control characters, escape sequences) are
// the same in both and are never changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korax::util {

// Appends `text` with every byte from 128 up as the UTF-8 form of its CP437
// character.
void AppendCp437AsUtf8(std::string& out, std::string_view text);
// The same written at `to`, which has room for Cp437AsUtf8Room(size of
// text) bytes; where the written text ends.
char* Cp437AsUtf8(std::string_view text, char* to);
constexpr std::size_t Cp437AsUtf8Room(std::size_t size) {
    return size * 3 + 1;  // the last form is copied as four bytes
}

// True when any byte of `text` is 128 or above.
bool HasHighBytes(std::string_view text);

// How much of a text file's line is UTF-8 that is not plain ASCII: its
// whole length when it all is; for a line the reader cut at its limit
// (MaxText bytes), the length up to a character cut in two at its end; 0
// when the line is plain ASCII or not UTF-8 (then it is CP437).
std::size_t Utf8LineLength(std::string_view line);

// Appends a text file's line for a UTF-8 caller: as it stands when it is
// UTF-8 (cut at a character's boundary when the reader cut it), else as
// CP437 made UTF-8.
void AppendTextLineAsUtf8(std::string& out, std::string_view line);

// Lines each ended by `lineEnd` (ASCII, beginning with LF) by the rule for
// a text's lines, written at `to` (room for Cp437AsUtf8Room of their
// size); where the written text ends. `utf8Lines` tells whether any line
// was UTF-8 already. The lines that are not are made UTF-8 a run at a time.
char* TextLinesAsUtf8(std::string_view lines, std::string_view lineEnd, char* to,
                      bool& utf8Lines);

// Appends UTF-8 text as CP437: each character as its CP437 byte, `_` where
// code page 437 has none (and for each byte that is not UTF-8).
void AppendUtf8AsCp437(std::string& out, std::string_view text);

// One key typed on a UTF-8 terminal, from the bytes received so far.
enum class Utf8KeyStep {
    Complete,  // `key` is the character in CP437, or `_` where it has none
    NeedMore,  // a character begun, its next byte not here yet
    Bad,       // the first byte begins no character: it is `_`, and the
               // bytes after it are keys of their own
};
// The character typed, from `bytes` (the first one 128 or above). A
// character becomes a CP437 byte from 128 up or `_`, never a control
// character or one of ASCII's wildcards.
Utf8KeyStep DecodeUtf8Key(std::string_view bytes, std::uint8_t& key);

// What a character code page 437 lacks becomes.
constexpr char NoCp437Character = '_';

}  // namespace korax::util
