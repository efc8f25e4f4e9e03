// The board's fixed-record files, CONFIG.QX, PROTOCOL.DAT and ARCHIVE.DAT:
// where each field the door reads lies in its record, and the records as
// the door keeps them. The door only decodes; korax-boardfiles encodes too,
// from the same layout, so both always agree on the format.
//
// Conventions: offsets are bytes from the start of a record, counted from
// 0. A text field is a length byte followed by that many characters (code
// page 437); its width is the span up to the next field the door reads.
// The door takes at most width - 1 characters (and never more than 255),
// whatever a damaged length byte says, so no field reads into the next.
// No multi-byte number is stored anywhere; reserved spans are the board's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korax::startup {

struct TextField {
    std::string_view Name;  // as the description and the dump call it
    std::size_t Offset;
    std::size_t Width;  // length byte included
};

// The most characters a field holds.
constexpr std::size_t Capacity(const TextField& field) {
    return field.Width - 1 < 255 ? field.Width - 1 : 255;
}

// CONFIG.QX: one record of 7076 bytes.
namespace HostConfigLayout {
constexpr std::size_t RecordSize = 7076;
constexpr TextField DataDir{"DataDir", 2, 720};
constexpr TextField ArchiverDir{"ArchiverDir", 722, 41};
constexpr TextField ProtocolDir{"ProtocolDir", 763, 577};
constexpr std::size_t BiosVideo = 1340;
constexpr std::size_t SnowCheck = 1341;
}  // namespace HostConfigLayout

// PROTOCOL.DAT: records of 330 bytes, the first for letter A.
namespace ProtocolLayout {
constexpr std::size_t RecordSize = 330;
constexpr std::size_t Slots = 26;
constexpr TextField Name{"Name", 0, 26};
constexpr std::size_t Active = 26;
constexpr TextField SendCommand{"SendCommand", 130, 200};
}  // namespace ProtocolLayout

// ARCHIVE.DAT: records of 347 bytes, the first for slot 0.
namespace ArchiveLayout {
constexpr std::size_t RecordSize = 347;
constexpr std::size_t Slots = 10;
constexpr std::size_t Active = 0;
constexpr TextField Extension{"Extension", 1, 55};
constexpr TextField AddCommand{"AddCommand", 56, 51};
constexpr TextField ExtractCommand{"ExtractCommand", 107, 102};
constexpr TextField ListCommand{"ListCommand", 209, 138};
}  // namespace ArchiveLayout

struct HostConfigRecord {
    std::string DataDir;      // the board's data files; ends with its backslash
    std::string ArchiverDir;  // put in front of every archiver command line
    std::string ProtocolDir;  // put in front of every protocol command line
    bool BiosVideo = false;   // nonzero: the screen is written through the BIOS
    bool SnowCheck = false;   // nonzero: direct writes wait for the retrace
    bool operator==(const HostConfigRecord&) const = default;
};

struct ProtocolRecord {
    std::string Name;
    bool Active = false;
    std::string SendCommand;  // with the tokens ~CB, ~CP and ~PF
    bool operator==(const ProtocolRecord&) const = default;
};

struct ArchiveRecord {
    bool Active = false;
    std::string Extension;       // without the dot
    std::string AddCommand;      // ~AF, ~AI
    std::string ExtractCommand;  // ~AF, ~AI, ~AP
    std::string ListCommand;     // ~AF
    bool operator==(const ArchiveRecord&) const = default;
};

using ProtocolTableRecord = std::array<ProtocolRecord, ProtocolLayout::Slots>;
using ArchiveTableRecord = std::array<ArchiveRecord, ArchiveLayout::Slots>;

// A text field as the door reads it: the length byte, cut to the capacity.
std::string ReadTextField(std::span<const std::uint8_t> record, const TextField& field);
// The length byte as stored, for showing a damaged field.
std::uint8_t StoredLength(std::span<const std::uint8_t> record, const TextField& field);

// Decoding: each span must hold exactly one whole record.
HostConfigRecord DecodeHostConfig(
    std::span<const std::uint8_t, HostConfigLayout::RecordSize> bytes);
ProtocolRecord DecodeProtocol(std::span<const std::uint8_t, ProtocolLayout::RecordSize> bytes);
ArchiveRecord DecodeArchive(std::span<const std::uint8_t, ArchiveLayout::RecordSize> bytes);

// Encoding, for korax-boardfiles: every byte the door does not read is zero,
// and a text longer than its field is cut (the description reader refuses
// such texts before they get here).
std::array<std::uint8_t, HostConfigLayout::RecordSize> EncodeHostConfig(
    const HostConfigRecord& record);
std::array<std::uint8_t, ProtocolLayout::RecordSize> EncodeProtocol(const ProtocolRecord& record);
std::array<std::uint8_t, ArchiveLayout::RecordSize> EncodeArchive(const ArchiveRecord& record);

}  // namespace korax::startup
