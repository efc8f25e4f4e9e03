// The record layouts: fields where the board keeps them, damaged length
// bytes cut at the field's end, and nothing but zeros where the door reads
// nothing.
#include "startup/board_records.h"

#include <gtest/gtest.h>

#include <numeric>

namespace korax::startup {
namespace {

TEST(BoardRecordsTest, FieldsSitAtTheBoardsOffsets) {
    HostConfigRecord config{"C:\\QX\\", "C:\\ARC\\", "C:\\PROT\\", true, true};
    const auto bytes = EncodeHostConfig(config);
    // Each text is stored as a length byte followed by its characters: "C:\QX\" has 6, so byte 2
    // holds 6 and the text fills bytes 3 to 8.
    EXPECT_EQ(bytes[2], 6);
    EXPECT_EQ(std::string(bytes.begin() + 3, bytes.begin() + 9), "C:\\QX\\");
    EXPECT_EQ(bytes[722], 7);
    EXPECT_EQ(std::string(bytes.begin() + 723, bytes.begin() + 730), "C:\\ARC\\");
    EXPECT_EQ(bytes[763], 8);
    // ArchiverDir has its length at 722 and 40 bytes of text from 723 to 762, so the next length
    // byte is at 763.
    EXPECT_EQ(bytes[1340], 1);
    EXPECT_EQ(bytes[1341], 1);

    const auto protocol = EncodeProtocol({"ZMODEM", true, "sz ~PF"});
    EXPECT_EQ(protocol[0], 6);
    EXPECT_EQ(protocol[26], 1);
    EXPECT_EQ(protocol[130], 6);
    EXPECT_EQ(std::string(protocol.begin() + 131, protocol.begin() + 137), "sz ~PF");

    const auto archive = EncodeArchive({true, "ZIP", "a", "bb", "ccc"});
    EXPECT_EQ(archive[0], 1);
    EXPECT_EQ(archive[1], 3);
    EXPECT_EQ(archive[56], 1);
    EXPECT_EQ(archive[107], 2);
    EXPECT_EQ(archive[209], 3);
    // The last of the three characters: length byte at 209, text at 210 to 212.
    EXPECT_EQ(archive[212], 'c');
}

TEST(BoardRecordsTest, ReservedSpansAreZero) {
    // 255 is the most that one length byte can express.
    const std::string full(255, 'x');
    const auto config = EncodeHostConfig({full, full, full, true, true});
    // Two reserved bytes, the length byte and 255 characters: the text ends before byte 258, and
    // the gap up to 722 must be zero.
    const std::size_t textEnd = 2 + 1 + 255;
    EXPECT_EQ(config[0], 0);
    EXPECT_EQ(config[1], 0);
    // The bytes are unsigned and summed as int, so nothing can cancel out: a sum of 0 means that
    // each byte in the span is 0.
    EXPECT_EQ(std::accumulate(config.begin() + textEnd, config.begin() + 722, 0), 0);
    EXPECT_EQ(std::accumulate(config.begin() + 1342, config.end(), 0), 0);

    const auto protocol = EncodeProtocol({full, true, full});
    EXPECT_EQ(std::accumulate(protocol.begin() + 27, protocol.begin() + 130, 0), 0);
}

TEST(BoardRecordsTest, TextsLongerThanTheFieldAreCutWhenWritten) {
    const std::string full(255, 'x');
    const auto protocol = EncodeProtocol({full, true, full});
    // The length byte gives the length after the cut, 25 and not 255, so a reader never sees a
    // count larger than the field.
    EXPECT_EQ(protocol[0], 25);
    EXPECT_EQ(protocol[26], 1);  // the name stopped before the Active byte
    EXPECT_EQ(protocol[130], 199);
}

TEST(BoardRecordsTest, DamagedLengthBytesNeverReadIntoTheNextField) {
    std::array<std::uint8_t, ProtocolLayout::RecordSize> protocol{};
    // With every byte a letter, reading too far would show up as extra characters in the text
    // instead of passing unnoticed.
    std::fill(protocol.begin(), protocol.end(), 'n');
    protocol[0] = 255;
    // Name takes bytes 0 to 25, so this is the very next byte, and an overrun would pick it up.
    protocol[26] = 0;  // inactive
    protocol[130] = 255;
    const ProtocolRecord read = DecodeProtocol(protocol);
    EXPECT_EQ(read.Name, std::string(25, 'n'));
    EXPECT_FALSE(read.Active);
    EXPECT_EQ(read.SendCommand, std::string(199, 'n'));

    std::array<std::uint8_t, ArchiveLayout::RecordSize> archive{};
    // The 54 characters of Extension occupy bytes 2 to 55.
    archive[1] = 200;     // Extension holds 54
    archive[56] = 'A';    // the first byte of the next field
    archive[209] = 0xFF;  // ListCommand holds 137, up to the record's end
    const ArchiveRecord readArchive = DecodeArchive(archive);
    EXPECT_EQ(readArchive.Extension.size(), 54u);
    EXPECT_EQ(readArchive.Extension.find('A'), std::string::npos);
    // 209 + 1 + 137 = 347, the size of the record, so a longer read would leave the array.
    EXPECT_EQ(readArchive.ListCommand.size(), 137u);

    std::array<std::uint8_t, HostConfigLayout::RecordSize> config{};
    config[722] = 100;  // ArchiverDir holds 40
    config[763] = 'P';
    // The length is cut from 100 to 40, and the P at 763 stays out. Zero bytes are kept as
    // characters; they do not end the text.
    EXPECT_EQ(DecodeHostConfig(config).ArchiverDir, std::string(40, '\0'));
}

TEST(BoardRecordsTest, DecodeReadsBackWhatEncodeWrote) {
    // The long texts fill their fields exactly, the largest size that must survive the trip
    // without being cut.
    const HostConfigRecord config{std::string(255, 'd'), std::string(40, 'a'), "p", false, true};
    EXPECT_EQ(DecodeHostConfig(EncodeHostConfig(config)), config);
    // Bytes above 0x7F must come back unchanged, and so must a false Active.
    const ProtocolRecord protocol{"\x80\xFF name", false, std::string(199, 's')};
    EXPECT_EQ(DecodeProtocol(EncodeProtocol(protocol)), protocol);
    const ArchiveRecord archive{true, std::string(54, 'e'), std::string(50, 'a'),
                                std::string(101, 'x'), std::string(137, 'l')};
    EXPECT_EQ(DecodeArchive(EncodeArchive(archive)), archive);
}

}  // namespace
}  // namespace korax::startup
