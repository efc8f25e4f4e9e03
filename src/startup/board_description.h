// The readable description of a board's files that korax-boardfiles turns
// into CONFIG.QX, PROTOCOL.DAT and ARCHIVE.DAT, and the dump that shows
// what the door reads from those files, in the same form.
//
// A description is INI-like text (lines end in CR LF, LF or CR):
//
//   [config]            DataDir, ArchiverDir, ProtocolDir, BiosVideo, SnowCheck
//   [protocol X]        X a letter A-Z: Name, Active, SendCommand
//   [archiver N]        N a slot 0-9: Active, Extension, AddCommand,
//                       ExtractCommand, ListCommand
//
// Lines are "Key = Value"; keys and section words in any case; a line whose
// first non-blank character is ';' or '#' is a comment. A value loses the
// blanks around it; one pair of double quotes around the whole value is
// removed, which keeps blanks at its ends. Yes/no values: yes, no, on, off,
// true, false, 1, 0. Text is taken byte for byte (code page 437).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "startup/board_records.h"

namespace korax::startup {

struct DescriptionError {
    std::size_t Line;  // 1-based
    std::string Message;
};

struct BoardDescription {
    HostConfigRecord Config;
    ProtocolTableRecord Protocols;
    ArchiveTableRecord Archivers;
    // Records to write: up to the last letter or slot described, so that
    // every record keeps its slot.
    std::size_t ProtocolRecords = 0;
    std::size_t ArchiveRecords = 0;
    // What is written all the same but is likely a mistake (a DataDir
    // without its trailing backslash).
    std::vector<DescriptionError> Warnings;
};

// Reads a description; nothing when it has errors, each with its line.
std::optional<BoardDescription> ReadBoardDescription(std::string_view text,
                                                     std::vector<DescriptionError>& errors);

// The three files' contents for a description.
std::vector<std::uint8_t> HostConfigFile(const BoardDescription& board);
std::vector<std::uint8_t> ProtocolFile(const BoardDescription& board);
std::vector<std::uint8_t> ArchiveFile(const BoardDescription& board);

enum class BoardFileKind { HostConfig, Protocols, Archives, Unknown };

// The kind of a board file, by its name (CONFIG.QX, PROTOCOL.DAT,
// ARCHIVE.DAT in any case) or else by its size.
BoardFileKind KindOfBoardFile(std::string_view fileName, std::size_t size);

// What the door reads from a board file, as description text, with
// comments where the file is damaged or holds more than the door reads.
// Bytes outside printable ASCII are shown as \xNN.
std::string DumpBoardFile(BoardFileKind kind, std::span<const std::uint8_t> bytes);

}  // namespace korax::startup
