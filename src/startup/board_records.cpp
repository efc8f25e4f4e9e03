/*
 * Converts between raw board records and their in-memory structs, one record per call, without
 * touching a file. The decoders pull text through ReadTextField and turn flag bytes into bools;
 * the encoders start from a zeroed array and fill it through WriteTextField. Both directions take
 * offsets from the same layout constants and cap text at Capacity, so a record whose texts fit
 * decodes back equal to what was encoded.
 */
#include "startup/board_records.h"

#include <algorithm>

namespace korax::startup {

namespace {

// The cap keeps the length within its one byte: a 300-character DataDir is stored as length 255 at
// offset 2 and characters at 3 to 257. Bytes after the text are not touched, so the caller must
// pass a zeroed record.
void WriteTextField(std::span<std::uint8_t> record, const TextField& field, std::string_view text) {
    const std::size_t length = std::min(text.size(), Capacity(field));
    record[field.Offset] = static_cast<std::uint8_t>(length);
    std::copy_n(text.begin(), length,
                record.begin() + static_cast<std::ptrdiff_t>(field.Offset + 1));
}

}  // namespace

std::uint8_t StoredLength(std::span<const std::uint8_t> record, const TextField& field) {
    return record[field.Offset];
}

std::string ReadTextField(std::span<const std::uint8_t> record, const TextField& field) {
    // A stored length of 200 in Extension, whose capacity is 54, yields the bytes at offsets 2 to
    // 55 and stops short of AddCommand at 56.
    const std::size_t length = std::min<std::size_t>(StoredLength(record, field), Capacity(field));
    const auto first = record.begin() + static_cast<std::ptrdiff_t>(field.Offset + 1);
    return std::string(first, first + static_cast<std::ptrdiff_t>(length));
}

HostConfigRecord DecodeHostConfig(
    std::span<const std::uint8_t, HostConfigLayout::RecordSize> bytes) {
    using namespace HostConfigLayout;
    // Values go to members by position, so this list must follow the declaration order in
    // HostConfigRecord. Any nonzero byte reads as true but is encoded back as 1.
    return HostConfigRecord{ReadTextField(bytes, DataDir), ReadTextField(bytes, ArchiverDir),
                            ReadTextField(bytes, ProtocolDir), bytes[BiosVideo] != 0,
                            bytes[SnowCheck] != 0};
}

ProtocolRecord DecodeProtocol(std::span<const std::uint8_t, ProtocolLayout::RecordSize> bytes) {
    using namespace ProtocolLayout;
    return ProtocolRecord{ReadTextField(bytes, Name), bytes[Active] != 0,
                          ReadTextField(bytes, SendCommand)};
}

ArchiveRecord DecodeArchive(std::span<const std::uint8_t, ArchiveLayout::RecordSize> bytes) {
    using namespace ArchiveLayout;
    return ArchiveRecord{bytes[Active] != 0, ReadTextField(bytes, Extension),
                         ReadTextField(bytes, AddCommand), ReadTextField(bytes, ExtractCommand),
                         ReadTextField(bytes, ListCommand)};
}

std::array<std::uint8_t, HostConfigLayout::RecordSize> EncodeHostConfig(
    const HostConfigRecord& record) {
    using namespace HostConfigLayout;
    std::array<std::uint8_t, RecordSize> bytes{};
    WriteTextField(bytes, DataDir, record.DataDir);
    WriteTextField(bytes, ArchiverDir, record.ArchiverDir);
    WriteTextField(bytes, ProtocolDir, record.ProtocolDir);
    bytes[BiosVideo] = record.BiosVideo ? 1 : 0;
    bytes[SnowCheck] = record.SnowCheck ? 1 : 0;
    return bytes;
}

std::array<std::uint8_t, ProtocolLayout::RecordSize> EncodeProtocol(const ProtocolRecord& record) {
    using namespace ProtocolLayout;
    // Zeroing first leaves offsets 27 to 129, between Active and SendCommand, as zeros.
    std::array<std::uint8_t, RecordSize> bytes{};
    WriteTextField(bytes, Name, record.Name);
    bytes[Active] = record.Active ? 1 : 0;
    WriteTextField(bytes, SendCommand, record.SendCommand);
    return bytes;
}

std::array<std::uint8_t, ArchiveLayout::RecordSize> EncodeArchive(const ArchiveRecord& record) {
    using namespace ArchiveLayout;
    std::array<std::uint8_t, RecordSize> bytes{};
    bytes[Active] = record.Active ? 1 : 0;
    WriteTextField(bytes, Extension, record.Extension);
    WriteTextField(bytes, AddCommand, record.AddCommand);
    WriteTextField(bytes, ExtractCommand, record.ExtractCommand);
    WriteTextField(bytes, ListCommand, record.ListCommand);
    return bytes;
}

}  // namespace korax::startup
