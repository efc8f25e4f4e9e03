// LoadHostFiles against the board files a sysop may have: complete ones,
// short, long, missing and damaged ones, and the video settings they carry.
#include "startup/host_files.h"

#include <gtest/gtest.h>

#include <iterator>

#include "startup_fixture.h"

namespace korax::startup {
namespace {

using Lines = std::vector<std::string>;

// Each test writes a board into the fixture's temporary node, often alters one file with Bytes and
// WriteBytes, then calls Load and checks the global tables and the screen rows. The fixture resets
// those globals before each test, so a slot that is blank or not active was not filled by the
// load.
class LoadHostFilesTest : public testing::StartUpFixture {
protected:
    // Runs LoadHostFiles; the result, or nothing when it ended the program.
    std::optional<bool> Load(const std::string& configPath) {
        // The end of the program arrives as an exception here. That gives three results: true,
        // false for a data file that could not be read, and nothing for a missing or short
        // CONFIG.QX. An empty optional does not compare equal to false, so the tests tell the last
        // two apart.
        try {
            return LoadHostFiles(configPath);
        } catch (const platform::ProgramEnded&) {
            return std::nullopt;
        }
    }

    // A file that cannot be opened gives an empty vector, just like a file of no bytes.
    std::vector<std::uint8_t> Bytes(const std::string& relative) const {
        std::ifstream file(Node / relative, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
    }

    // Slot i gets the letter 'A' + i, so count may be at most 26: Protocols(3) describes PA, PB
    // and PC.
    static std::string Protocols(int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            const std::string letter(1, static_cast<char>('A' + i));
            text += "[protocol " + letter + "]\nName = P" + letter +
                    "\nActive = yes\nSendCommand = send " + letter + "\n";
        }
        return text;
    }

    static std::string Archivers(int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            const std::string slot = std::to_string(i);
            text += "[archiver " + slot + "]\nActive = yes\nExtension = X" + slot +
                    "\nListCommand = list " + slot + "\n";
        }
        return text;
    }
};

TEST_F(LoadHostFilesTest, MissingConfigQxEndsTheProgram) {
    EXPECT_EQ(Load("NOPE.QX"), std::nullopt);
    EXPECT_EQ(Written(), (Lines{"CONFIG.QX not found!", ""}));
}

TEST_F(LoadHostFilesTest, ConfigQxThatIsADirectoryIsNotFound) {
    // Writing a file below CONFIG.QX creates a directory of that name, so the name exists but is
    // no file.
    Write("CONFIG.QX/README", "");
    EXPECT_EQ(Load("CONFIG.QX"), std::nullopt);
    EXPECT_EQ(Written(), (Lines{"CONFIG.QX not found!", ""}));
}

TEST_F(LoadHostFilesTest, ShortConfigQxEndsWithErrorReading) {
    WriteBoard(BoardHere());
    std::vector<std::uint8_t> config = Bytes("CONFIG.QX");
    config.pop_back();  // 7075 bytes
    WriteBytes("CONFIG.QX", config);
    EXPECT_EQ(Load("CONFIG.QX"), std::nullopt);
    EXPECT_EQ(Written(), (Lines{"", "Error reading CONFIG.QX", ""}));
}

TEST_F(LoadHostFilesTest, CompleteBoardFillsTheTables) {
    WriteBoard(BoardHere("ArchiverDir = C:\\ARC\\\nProtocolDir = C:\\PROT\\\n" + Protocols(3) +
                         Archivers(4)));
    std::vector<std::uint8_t> config = Bytes("CONFIG.QX");
    config.resize(config.size() + 5000, 0xEE);  // a second record the door does not read
    WriteBytes("CONFIG.QX", config);
    // Set beforehand so that the last check of this test can show that a load clears it.
    ExitRegistrations.PendingEraseFile = PendingFile{true, -1, "LEFT.OVER"};

    EXPECT_EQ(Load("CONFIG.QX"), true);
    EXPECT_EQ(Written(), Lines{});
    EXPECT_EQ(HostConfig.DataDir, DosNode());
    EXPECT_EQ(HostConfig.ArchiverDir, "C:\\ARC\\");
    EXPECT_EQ(HostConfig.ProtocolDir, "C:\\PROT\\");
    EXPECT_EQ(ProtocolTable[0], (ProtocolRecord{"PA", true, "send A"}));
    EXPECT_EQ(ProtocolTable[2], (ProtocolRecord{"PC", true, "send C"}));
    for (std::size_t slot = 3; slot < ProtocolTable.size(); ++slot) {
        EXPECT_EQ(ProtocolTable[slot], ProtocolRecord{}) << slot;
    }
    EXPECT_EQ(ArchiveTable[3], (ArchiveRecord{true, "X3", "", "", "list 3"}));
    for (std::size_t slot = 4; slot < ArchiveTable.size(); ++slot) {
        EXPECT_EQ(ArchiveTable[slot], ArchiveRecord{}) << slot;
    }
    EXPECT_FALSE(ExitRegistrations.PendingEraseFile.Set);
}

TEST_F(LoadHostFilesTest, InactiveProtocolKeepsItsLetter) {
    WriteBoard(
        BoardHere("[protocol A]\nName = One\nActive = yes\n[protocol B]\nName = Two\nActive = no\n"
                  "[protocol C]\nName = Three\nActive = yes\n"));
    // The file holds a record for B too. Slots follow the letters, so dropping an inactive record
    // would move Three from slot 2 to slot 1.
    EXPECT_EQ(Bytes("PROTOCOL.DAT").size(), 3 * ProtocolLayout::RecordSize);
    EXPECT_EQ(Load("CONFIG.QX"), true);
    EXPECT_EQ(ProtocolTable[1].Name, "Two");
    EXPECT_FALSE(ProtocolTable[1].Active);
    EXPECT_EQ(ProtocolTable[2].Name, "Three");
    EXPECT_FALSE(ProtocolTable[3].Active);
}

TEST_F(LoadHostFilesTest, DataDirWithoutBackslashIsJoinedAsItIs) {
    // Without the closing backslash, directory and file name run together: C:\X and PROTOCOL.DAT
    // give C:\XPROTOCOL.DAT, which is not where WriteBoard put the file. The archiver is there to
    // show that its table stays blank after the failure.
    WriteBoard("[config]\nDataDir = " + Dos(Node) + "\n" + Archivers(1));
    EXPECT_EQ(Load("CONFIG.QX"), false);
    EXPECT_EQ(Written(), Lines{"Error reading " + Dos(Node) + "PROTOCOL.DAT"});
    EXPECT_FALSE(ArchiveTable[0].Active);
}

TEST_F(LoadHostFilesTest, EmptyDataDirMeansTheCurrentDirectory) {
    // Without a DataDir line the data files are opened by bare name, which works because the
    // fixture makes the node the current directory.
    WriteBoard("[config]\n" + Protocols(1));
    EXPECT_EQ(Load("CONFIG.QX"), true);
    EXPECT_EQ(ProtocolTable[0].Name, "PA");
}

TEST_F(LoadHostFilesTest, ShortLastProtocolRecordKeepsTheWholeOnes) {
    WriteBoard(BoardHere(Protocols(3) + Archivers(2)));
    std::vector<std::uint8_t> protocols = Bytes("PROTOCOL.DAT");
    // Three whole records are followed by 100 bytes of a fourth: slots 0 to 2 are filled, the
    // fragment is not stored, and the load still reports failure.
    protocols.resize(protocols.size() + 100, 1);
    WriteBytes("PROTOCOL.DAT", protocols);
    EXPECT_EQ(Load("CONFIG.QX"), false);
    EXPECT_EQ(Written(), Lines{"Error reading " + DosNode() + "PROTOCOL.DAT"});
    EXPECT_EQ(ProtocolTable[2].Name, "PC");
    EXPECT_FALSE(ProtocolTable[3].Active);
    EXPECT_FALSE(ArchiveTable[0].Active);  // ARCHIVE.DAT is not read
}

TEST_F(LoadHostFilesTest, MissingArchiveFileKeepsTheProtocols) {
    WriteBoard(BoardHere(Protocols(2)));
    // The protocols are read before the archivers, so they stay loaded when the second file fails.
    std::filesystem::remove(Node / "ARCHIVE.DAT");
    EXPECT_EQ(Load("CONFIG.QX"), false);
    EXPECT_EQ(Written(), Lines{"Error reading " + DosNode() + "ARCHIVE.DAT"});
    EXPECT_EQ(ProtocolTable[1].Name, "PB");
}

TEST_F(LoadHostFilesTest, ShortLastArchiveRecordKeepsTheWholeOnes) {
    WriteBoard(BoardHere(Archivers(2)));
    std::vector<std::uint8_t> archives = Bytes("ARCHIVE.DAT");
    archives.pop_back();
    WriteBytes("ARCHIVE.DAT", archives);
    EXPECT_EQ(Load("CONFIG.QX"), false);
    EXPECT_EQ(Written(), Lines{"Error reading " + DosNode() + "ARCHIVE.DAT"});
    EXPECT_EQ(ArchiveTable[0].Extension, "X0");
    EXPECT_FALSE(ArchiveTable[1].Active);
}

TEST_F(LoadHostFilesTest, EmptyTablesAreNoError) {
    WriteBoard(BoardHere());
    EXPECT_EQ(Bytes("PROTOCOL.DAT").size(), 0u);
    EXPECT_EQ(Load("CONFIG.QX"), true);
    EXPECT_EQ(Written(), Lines{});
}

TEST_F(LoadHostFilesTest, SurplusRecordsAreIgnored) {
    WriteBoard(BoardHere(Protocols(26) + Archivers(10)));
    std::vector<std::uint8_t> protocols = Bytes("PROTOCOL.DAT");
    // The copy of record A would be a 27th protocol, and the 17 bytes after it a broken 28th.
    // Reading stops once the table is full, so this is no error, unlike a fragment within the
    // first 26 records. The archive file grows to the length of 30 records, of which the first ten
    // count.
    const std::vector<std::uint8_t> first(protocols.begin(),
                                          protocols.begin() + ProtocolLayout::RecordSize);
    protocols.insert(protocols.end(), first.begin(), first.end());
    protocols.resize(protocols.size() + 17, 0xFF);  // not even whole
    WriteBytes("PROTOCOL.DAT", protocols);
    std::vector<std::uint8_t> archives = Bytes("ARCHIVE.DAT");
    archives.resize(archives.size() * 3, 0xFF);
    WriteBytes("ARCHIVE.DAT", archives);

    EXPECT_EQ(Load("CONFIG.QX"), true);
    EXPECT_EQ(Written(), Lines{});
    EXPECT_EQ(ProtocolTable[25].Name, "PZ");
    EXPECT_EQ(ArchiveTable[9].Extension, "X9");
}

// Flags holds further lines for the [config] section; the other two fields are the values expected
// on the platform. DirectVideo is the opposite of BiosVideo, so a board that sets neither flag
// expects true and false.
struct VideoCase {
    const char* Flags;
    bool DirectVideo;
    bool SnowCheck;
};

class VideoTest : public LoadHostFilesTest, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(VideoTest, HandsTheVideoSettingsToTheLocalScreen) {
    WriteBoard(BoardHere(GetParam().Flags));
    EXPECT_EQ(Load("CONFIG.QX"), true);
    EXPECT_EQ(platform::Installed().Video.DirectVideo, GetParam().DirectVideo);
    EXPECT_EQ(platform::Installed().Video.SnowCheck, GetParam().SnowCheck);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoTest,
    ::testing::Values(VideoCase{"", true, false}, VideoCase{"BiosVideo = yes\n", false, false},
                      VideoCase{"SnowCheck = yes\n", true, true},
                      VideoCase{"BiosVideo = yes\nSnowCheck = yes\n", false, true}),
    [](const auto& info) {
        return std::string(info.param.DirectVideo ? "DirectVideo" : "BiosVideo") +
               (info.param.SnowCheck ? "WithSnowCheck" : "");
    });

TEST_F(LoadHostFilesTest, AnyNonZeroFlagByteCounts) {
    WriteBoard(BoardHere());
    std::vector<std::uint8_t> config = Bytes("CONFIG.QX");
    // Neither value is 1, so a comparison with 1 or a test of the lowest bit would take both flags
    // for off.
    config[HostConfigLayout::BiosVideo] = 0x80;
    config[HostConfigLayout::SnowCheck] = 0x02;
    WriteBytes("CONFIG.QX", config);
    EXPECT_EQ(Load("CONFIG.QX"), true);
    EXPECT_FALSE(platform::Installed().Video.DirectVideo);
    EXPECT_TRUE(platform::Installed().Video.SnowCheck);
}

}  // namespace
}  // namespace korax::startup
