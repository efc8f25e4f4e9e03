// The board description korax-boardfiles reads, and the dump it shows:
// what a sysop writes, what is refused and where, and that a dump reads
// back as the records it shows.
#include "startup/board_description.h"

#include <gtest/gtest.h>
#include "support/test_names.h"

namespace korax::startup {
namespace {

// Keeps its own error list, so tests that expect success can leave errorsOut out. The errors are
// copied before the board is returned, whether or not there is one.
std::optional<BoardDescription> Read(std::string_view text,
                                     std::vector<DescriptionError>* errorsOut = nullptr) {
    std::vector<DescriptionError> errors;
    std::optional<BoardDescription> board = ReadBoardDescription(text, errors);
    if (errorsOut != nullptr) {
        *errorsOut = errors;
    }
    return board;
}

// Packs the syntax's special cases into one text: both comment marks, an indented key in lower
// case, blanks after a value, a semicolon inside a command that must not start a comment, quotes
// that protect a trailing blank, and quotes nested in quotes.
constexpr std::string_view Demo =
    "; a board\n"
    "[config]\n"
    "DataDir = C:\\QX\\\n"
    "  archiverdir=C:\\ARC\\  \n"
    "BiosVideo = on\n"
    "\n"
    "# protocols\n"
    "[Protocol z]\n"
    "Name = ZMODEM\n"
    "Active = yes\n"
    "SendCommand = sz --zmodem ~PF; echo done\n"
    "[archiver 1]\n"
    "Active = 1\n"
    "Extension = ZIP\n"
    "AddCommand = \"zip ~AF ~AI \"\n"
    "ListCommand = \"\"unzip -l\" \"~AF\"\"\n";

TEST(BoardDescriptionTest, ReadsEveryKindOfSetting) {
    const std::optional<BoardDescription> board = Read(Demo);
    ASSERT_TRUE(board.has_value());
    // ProtocolDir and SnowCheck do not occur in Demo, so they stay empty and false. The blanks
    // after the archiver directory are gone.
    EXPECT_EQ(board->Config, (HostConfigRecord{"C:\\QX\\", "C:\\ARC\\", "", true, false}));
    // The slot is the letter's distance from A, whatever its case: z is 25.
    EXPECT_EQ(board->Protocols[25], (ProtocolRecord{"ZMODEM", true, "sz --zmodem ~PF; echo done"}));
    // Just the outer pair of quotes is taken off. AddCommand thus keeps its trailing blank, and
    // ListCommand keeps the inner quotes around its two words.
    EXPECT_EQ(board->Archivers[1],
              (ArchiveRecord{true, "ZIP", "zip ~AF ~AI ", "", "\"unzip -l\" \"~AF\""}));
    // These count slots up to the highest one given, not sections: protocol Z alone makes 26
    // records, and archiver 1 makes 2 because slot 0 comes before it.
    EXPECT_EQ(board->ProtocolRecords, 26u);
    EXPECT_EQ(board->ArchiveRecords, 2u);
}

TEST(BoardDescriptionTest, EveryLineEndReadsTheSame) {
    std::string crlf;
    std::string cr;
    for (const char c : Demo) {
        // Each newline becomes the pair CR LF in one copy and a lone CR in the other, with
        // everything else unchanged.
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
    }
    const std::optional<BoardDescription> lf = Read(Demo);
    for (const std::string& text : {crlf, cr}) {
        const std::optional<BoardDescription> other = Read(text);
        ASSERT_TRUE(other.has_value());
        EXPECT_EQ(other->Config, lf->Config);
        EXPECT_EQ(other->Protocols, lf->Protocols);
        EXPECT_EQ(other->Archivers, lf->Archivers);
    }
}

TEST(BoardDescriptionTest, RecordsKeepTheirSlots) {
    // The archiver section holds no keys, yet naming it is enough to make the file reach up to
    // slot 2.
    const std::optional<BoardDescription> board =
        Read("[protocol C]\nName = Third\nActive = yes\n[archiver 2]\n");
    ASSERT_TRUE(board.has_value());
    const std::vector<std::uint8_t> protocols = ProtocolFile(*board);
    ASSERT_EQ(protocols.size(), 3 * ProtocolLayout::RecordSize);
    EXPECT_EQ(protocols[0], 0);                                // A: empty
    // Byte 26 of a protocol record is its Active byte. B was never described, so its record is
    // there just to keep C in third place.
    EXPECT_EQ(protocols[ProtocolLayout::RecordSize + 26], 0);  // B: inactive
    EXPECT_EQ(protocols[2 * ProtocolLayout::RecordSize], 5);   // C: "Third"
    EXPECT_EQ(ArchiveFile(*board).size(), 3 * ArchiveLayout::RecordSize);
    // The configuration is a single record of fixed size, written in full even though this text
    // has no [config] section.
    EXPECT_EQ(HostConfigFile(*board).size(), HostConfigLayout::RecordSize);
    // An empty description is valid, not an error, and yields a protocol file of zero bytes.
    EXPECT_TRUE(Read("")->ProtocolRecords == 0 && ProtocolFile(*Read("")).empty());
}

// Line counts from 1, and Message is the complete text expected, not a fragment of it.
struct RefusalCase {
    const char* Text;
    std::size_t Line;
    const char* Message;
};

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, NamesTheLineAndTheReason) {
    std::vector<DescriptionError> errors;
    EXPECT_FALSE(Read(GetParam().Text, &errors).has_value());
    ASSERT_FALSE(errors.empty());
    // Only the first error is compared, so a case would still pass if further errors followed it.
    EXPECT_EQ(errors.front().Line, GetParam().Line);
    EXPECT_EQ(errors.front().Message, GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(
        RefusalCase{"[protocol A]\nName = 12345678901234567890123456\n", 2,
                    "Name holds at most 25 characters; this one has 26"},
        RefusalCase{"[config]\r\n\r\nArchiverDir = 12345678901234567890123456789012345678901\r\n",
                    3, "ArchiverDir holds at most 40 characters; this one has 41"},
        RefusalCase{
            "[archiver 0]\rAddCommand = zip -q -r -9 -X -D ~AF ~AI with-a-great-deal-more-text\r",
            2, "AddCommand holds at most 50 characters; this one has 54"},
        RefusalCase{"[config]\nDataDir\n", 2,
                    "expected a [section] or Key = Value, found \"DataDir\""},
        RefusalCase{"Name = x\n", 1, "\"Name\" is not inside a valid [section]"},
        RefusalCase{"\n[protocol 1]\n", 2,
                    "unknown section [protocol 1]; the sections are [config], [protocol A] to "
                    "[protocol Z] and "
                    "[archiver 0] to [archiver 9]"},
        RefusalCase{"[archiver 10]\n", 1,
                    "unknown section [archiver 10]; the sections are [config], [protocol A] to "
                    "[protocol Z] and "
                    "[archiver 0] to [archiver 9]"},
        RefusalCase{"[config\n", 1, "a section title ends with ']'"},
        RefusalCase{"[config]\nBiosVideo = maybe\n", 2, "BiosVideo takes yes or no, not \"maybe\""},
        RefusalCase{"[config]\nDataDirectory = C:\\\n", 2,
                    "unknown key \"DataDirectory\" in [config]; the keys are DataDir, ArchiverDir, "
                    "ProtocolDir, "
                    "BiosVideo, SnowCheck"},
        RefusalCase{"[protocol a]\n[Protocol A]\n", 2,
                    "[protocol A] is given twice (first on line 1)"},
        RefusalCase{"[archiver 3]\nActive = yes\nactive = no\n", 3,
                    "Active is given twice in [archiver 3]"},
        RefusalCase{"[protocol B]\nName = a\x1b[2Jb\n", 2, "Name holds a control character"},
        RefusalCase{"[config]\nDataDir = @NODE_DIR@\n", 2,
                    "DataDir still holds the placeholder @NODE_DIR@; fill it in"},
        RefusalCase{"[protocol Z]\nSendCommand = sz --dir @ @DIR2@ ~PF\n", 2,
                    "SendCommand still holds the placeholder @DIR2@; fill it in"}),
    // Each case by the start of its message, and its line.
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores and must be unique within the
        // suite, hence NamePart for the message and the line number at the end. A new case must
        // differ from the others in its first 32 characters or in its line.
        return testing::NamePart(std::string(info.param.Message).substr(0, 32)) + "_Line" +
               std::to_string(info.param.Line);
    });

// DataDir is written as given, but the door puts the file names right after
// it: one without its backslash is pointed out.
TEST(BoardDescriptionTest, WarnsOfADataDirWithoutItsBackslash) {
    struct Case {
        const char* Text;
        std::size_t Warnings;
    };
    for (const Case c : {Case{"[config]\nDataDir = C:\\QX\\\n", 0},
                         Case{"[config]\nDataDir = C:/QX/\n", 0}, Case{"[config]\n", 0},
                         Case{"[protocol A]\nName = mail@host\n[config]\nDataDir = C:\\QX\n", 1}}) {
        const std::optional<BoardDescription> board = Read(c.Text);
        ASSERT_TRUE(board.has_value()) << c.Text;
        // This has to be an ASSERT: the checks below call front(), which is undefined on an empty
        // list.
        ASSERT_EQ(board->Warnings.size(), c.Warnings) << c.Text;
        if (c.Warnings != 0) {
            // The warning does not repair the value; the directory is stored without its
            // backslash.
            EXPECT_EQ(board->Config.DataDir, "C:\\QX");
            EXPECT_EQ(board->Warnings.front().Line, 4u);
            EXPECT_EQ(board->Warnings.front().Message,
                      "DataDir C:\\QX does not end with a backslash: the door will open "
                      "C:\\QXPROTOCOL.DAT and C:\\QXARCHIVE.DAT");
        }
    }
}

TEST(BoardDescriptionTest, ReportsEveryErrorNotJustTheFirst) {
    std::vector<DescriptionError> errors;
    // Three bad lines give three errors in the order of the text. "y" is among them, since a
    // switch does not accept that short form.
    EXPECT_FALSE(Read("[config]\nBiosVideo = x\nSnowCheck = y\njunk\n", &errors).has_value());
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[2].Line, 4u);
}

TEST(BoardDumpTest, ReadsBackAsTheRecordsItShows) {
    const std::optional<BoardDescription> board = Read(Demo);
    ASSERT_TRUE(board.has_value());
    const std::vector<std::uint8_t> config = HostConfigFile(*board);
    const std::vector<std::uint8_t> protocols = ProtocolFile(*board);
    const std::vector<std::uint8_t> archives = ArchiveFile(*board);
    // The three dumps are joined into one text and read as a single description, so each dump has
    // to bring the section titles its settings need.
    const std::string dump = DumpBoardFile(BoardFileKind::HostConfig, config) +
                             DumpBoardFile(BoardFileKind::Protocols, protocols) +
                             DumpBoardFile(BoardFileKind::Archives, archives);
    const std::optional<BoardDescription> again = Read(dump);
    ASSERT_TRUE(again.has_value()) << dump;
    EXPECT_EQ(again->Config, board->Config);
    EXPECT_EQ(again->Protocols, board->Protocols);
    EXPECT_EQ(again->Archivers, board->Archivers);
    // The value ends in a blank, so the dump must put quotes around it; reading it back without
    // them would trim the blank.
    EXPECT_NE(dump.find("AddCommand = \"zip ~AF ~AI \"\n"), std::string::npos) << dump;
}

TEST(BoardDumpTest, PointsOutDamage) {
    std::vector<std::uint8_t> protocols = ProtocolFile(*Read("[protocol A]\nName = x\n"));
    // Byte 0 is the length byte of Name, whose field holds 25 characters, so 200 points far past
    // its end.
    protocols[0] = 200;
    // Adds ten zero bytes after the one whole record, too few to make another.
    protocols.resize(protocols.size() + 10);
    const std::string dump = DumpBoardFile(BoardFileKind::Protocols, protocols);
    EXPECT_NE(dump.find("; Name: the length byte says 200, the field holds 25; the door reads 25"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("the last 10 bytes are not a whole record"), std::string::npos) << dump;

    // Twelve records against ten slots leave the two that the dump must mention.
    std::vector<std::uint8_t> archives(12 * ArchiveLayout::RecordSize);
    // Byte 1 is the length of Extension, and the two bytes after it are its text. Both lie outside
    // printable ASCII, and the dump must show them as \x escapes and not send them raw to a
    // terminal.
    archives[1] = 2;
    archives[2] = 0x1b;
    archives[3] = 0xB0;
    const std::string archiveDump = DumpBoardFile(BoardFileKind::Archives, archives);
    EXPECT_NE(archiveDump.find("Extension = \\x1B\\xB0"), std::string::npos) << archiveDump;
    EXPECT_NE(archiveDump.find("2 more records beyond the 10 slots"), std::string::npos)
        << archiveDump;

    // One byte short of the full record of 7076.
    const std::vector<std::uint8_t> shortConfig(7075);
    EXPECT_NE(DumpBoardFile(BoardFileKind::HostConfig, shortConfig).find("fewer than 7076"),
              std::string::npos);
}

// A known file name decides first, in either case and with either kind of slash, even when the
// size fits no record. Otherwise the size decides: 660 is two protocol records of 330 bytes, 694
// is two archive records of 347.
TEST(BoardDumpTest, TellsTheKindByNameOrSize) {
    EXPECT_EQ(KindOfBoardFile("/srv/bbs/config.qx", 5), BoardFileKind::HostConfig);
    EXPECT_EQ(KindOfBoardFile("C:\\QX\\Protocol.Dat", 0), BoardFileKind::Protocols);
    EXPECT_EQ(KindOfBoardFile("archive.dat", 1), BoardFileKind::Archives);
    EXPECT_EQ(KindOfBoardFile("board.bin", 7076), BoardFileKind::HostConfig);
    EXPECT_EQ(KindOfBoardFile("p.bin", 660), BoardFileKind::Protocols);
    EXPECT_EQ(KindOfBoardFile("a.bin", 694), BoardFileKind::Archives);
    EXPECT_EQ(KindOfBoardFile("x.bin", 0), BoardFileKind::Unknown);
    // A multiple of both record sizes, 114510 bytes, could be either kind, so the answer is
    // Unknown. An empty file is just as undecided, and 100 bytes fit neither.
    EXPECT_EQ(KindOfBoardFile("x.bin", 330 * 347), BoardFileKind::Unknown);
    EXPECT_EQ(KindOfBoardFile("x.bin", 100), BoardFileKind::Unknown);
}

}  // namespace
}  // namespace korax::startup
