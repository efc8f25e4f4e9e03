// Fuzzes everything that reads the board's files: the record decoders,
// LoadHostFiles on files of any content and length, the dump, and the
// description reader of korax-boardfiles (whose records must read back as
// written).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "fuzz_platform.h"
#include "platform/dos/posix_dos.h"
#include "platform/system/end_of_run.h"
#include "platform/system/services.h"
#include "startup/board_description.h"
#include "startup/host_files.h"

using namespace korax;
using namespace korax::startup;

namespace {

// Aborts instead of using assert, so a broken rule still stops the fuzzer in a build with NDEBUG.
void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Gives the decoders the fixed size they take, whatever the input: longer input is cut to Size,
// and shorter or empty input keeps the zeros of the initialised array as its tail.
template <std::size_t Size>
std::array<std::uint8_t, Size> RecordOf(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, Size> record{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), Size), record.begin());
    return record;
}

// Truncating keeps the tail of a longer earlier input out of this one, and empty bytes still leave
// an empty file. The stream is a temporary, so it is flushed and closed before the function
// returns and a reader can open the file at once.
void WriteFile(const std::string& name, std::span<const std::uint8_t> bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, so all inputs of a process share one scratch directory and one set of installed
    // services.
    static fuzzing::FuzzPlatform harness("board-fuzz");
    const std::span<const std::uint8_t> bytes(data, size);

    // Decoders: no field ever longer than it can be.
    const HostConfigRecord config = DecodeHostConfig(RecordOf<HostConfigLayout::RecordSize>(bytes));
    Check(config.DataDir.size() <= Capacity(HostConfigLayout::DataDir));
    Check(config.ArchiverDir.size() <= Capacity(HostConfigLayout::ArchiverDir));
    const ProtocolRecord protocol = DecodeProtocol(RecordOf<ProtocolLayout::RecordSize>(bytes));
    Check(protocol.Name.size() <= Capacity(ProtocolLayout::Name));
    // Compares decoded records, not bytes, so input bytes that decoding does not keep cannot fail
    // the round trip.
    Check(DecodeProtocol(EncodeProtocol(protocol)) == protocol);
    const ArchiveRecord archive = DecodeArchive(RecordOf<ArchiveLayout::RecordSize>(bytes));
    Check(archive.AddCommand.size() <= Capacity(ArchiveLayout::AddCommand));
    Check(DecodeArchive(EncodeArchive(archive)) == archive);

    for (const BoardFileKind kind : {BoardFileKind::HostConfig, BoardFileKind::Protocols,
                                     BoardFileKind::Archives, BoardFileKind::Unknown}) {
        (void)DumpBoardFile(kind, bytes);
    }

    // LoadHostFiles on the input cut into the three files, the first byte
    // choosing where.
    if (size > 0) {
        // Keeps cut1 <= cut2 <= size, which the subspans below rely on. With a first byte of 3 and
        // 500 bytes, cut1 is 192 and cut2 is 192 + 154 = 346.
        const std::size_t cut1 = std::min<std::size_t>(size, data[0] * 64u);
        const std::size_t cut2 = std::min<std::size_t>(size, cut1 + (size - cut1) / 2);
        // Byte 0 is the selector and is left out. When it is 0, cut1 is 0 too, and the max stops
        // the range from ending before it begins.
        std::vector<std::uint8_t> configFile(bytes.begin() + 1,
                                             bytes.begin() + std::max<std::size_t>(cut1, 1));
        if (data[0] & 1) {
            configFile.resize(HostConfigLayout::RecordSize);  // long enough to get past CONFIG.QX
            // DataDir: the scratch directory, so the other two files are read.
            configFile[HostConfigLayout::DataDir.Offset] =
                static_cast<std::uint8_t>(harness.Directory.size());
            // The characters follow the length byte just set, replacing the fuzzed ones; the rest
            // of the record stays as the input gave it.
            std::copy(harness.Directory.begin(), harness.Directory.end(),
                      configFile.begin() + HostConfigLayout::DataDir.Offset + 1);
        }
        WriteFile(harness.Directory + "CONFIG.QX", configFile);
        WriteFile(harness.Directory + "PROTOCOL.DAT", bytes.subspan(cut1, cut2 - cut1));
        WriteFile(harness.Directory + "ARCHIVE.DAT", bytes.subspan(cut2));
        // Ending the program is an accepted answer to bad files and arrives here as an exception;
        // any other exception escapes and fails the run.
        try {
            (void)LoadHostFiles(harness.Directory + "CONFIG.QX");
        } catch (const platform::ProgramEnded&) {
        }
    }

    // The description reader: whatever it accepts reads back as written.
    std::vector<DescriptionError> errors;
    const std::optional<BoardDescription> board =
        ReadBoardDescription(std::string_view(reinterpret_cast<const char*>(data), size), errors);
    // A refusal must give at least one error, and an accepted description none.
    Check(board.has_value() == errors.empty());
    if (board) {
        const std::vector<std::uint8_t> configBytes = HostConfigFile(*board);
        // Must come before the decoding: a fixed-extent span over a different length is undefined.
        Check(configBytes.size() == HostConfigLayout::RecordSize);
        Check(DecodeHostConfig(std::span<const std::uint8_t, HostConfigLayout::RecordSize>(
                  configBytes.data(), configBytes.size())) == board->Config);
        const std::vector<std::uint8_t> protocols = ProtocolFile(*board);
        // Keeps each slot's offset in the loop below inside the vector.
        Check(protocols.size() == board->ProtocolRecords * ProtocolLayout::RecordSize);
        for (std::size_t slot = 0; slot < board->ProtocolRecords; ++slot) {
            Check(DecodeProtocol(std::span<const std::uint8_t, ProtocolLayout::RecordSize>(
                      protocols.data() + slot * ProtocolLayout::RecordSize,
                      ProtocolLayout::RecordSize)) == board->Protocols[slot]);
        }
        const std::vector<std::uint8_t> archives = ArchiveFile(*board);
        for (std::size_t slot = 0; slot < board->ArchiveRecords; ++slot) {
            Check(DecodeArchive(std::span<const std::uint8_t, ArchiveLayout::RecordSize>(
                      archives.data() + slot * ArchiveLayout::RecordSize,
                      ArchiveLayout::RecordSize)) == board->Archivers[slot]);
        }
    }
    return 0;
}
