// LoadHostFiles: CONFIG.QX first, then PROTOCOL.DAT and ARCHIVE.DAT under the
// board's data directory. The files are opened for shared reading, so the
// board and other nodes may hold them open at the same time. Messages go to
// the local screen and standard error; the caller hears nothing of them.
#include "startup/host_files.h"

#include <array>

#include "platform/system/end_of_run.h"
#include "platform/system/services.h"
#include "platform/system/standard_error.h"
#include "startup/settings.h"

namespace korax::startup {

HostConfigRecord HostConfig;
ProtocolTableRecord ProtocolTable;
ArchiveTableRecord ArchiveTable;

namespace {

enum class RecordRead { Whole, End, Failed };

// One of the board's files, open for shared reading while the object lives.
class BoardFile {
public:
    explicit BoardFile(std::string_view path) {
        open_ = platform::Dos().OpenFile(path, platform::OpenMode::Read, handle_) == 0;
    }
    ~BoardFile() { Close(); }
    BoardFile(const BoardFile&) = delete;
    BoardFile& operator=(const BoardFile&) = delete;

    bool IsOpen() const { return open_; }

    // The next record: whole, the end of the file before it, or failed (a
    // read error, or the file ending inside the record).
    RecordRead Read(std::span<std::uint8_t> record) {
        std::size_t filled = 0;
        while (filled < record.size()) {
            std::size_t count = 0;
            if (platform::Dos().ReadFile(handle_, record.subspan(filled), count) != 0) {
                return RecordRead::Failed;
            }
            if (count == 0) {
                break;
            }
            filled += count;
        }
        if (filled == record.size()) {
            return RecordRead::Whole;
        }
        return filled == 0 ? RecordRead::End : RecordRead::Failed;
    }

    // True when the file closed cleanly.
    bool Close() {
        if (!open_) {
            return true;
        }
        open_ = false;
        return platform::Dos().CloseFile(handle_) == 0;
    }

private:
    platform::FileHandle handle_ = -1;
    bool open_ = false;
};

// Fills consecutive slots from the file's records; surplus records beyond
// the last slot are left unread. False when the file could not be opened or
// a record could not be read whole.
template <std::size_t RecordSize, typename Table, typename Decode>
bool ReadTable(const std::string& path, Table& table, Decode decode) {
    BoardFile file(path);
    if (!file.IsOpen()) {
        return false;
    }
    std::array<std::uint8_t, RecordSize> record{};
    for (auto& slot : table) {
        const RecordRead read = file.Read(record);
        if (read == RecordRead::End) {
            break;
        }
        if (read == RecordRead::Failed) {
            return false;
        }
        slot = decode(std::span<const std::uint8_t, RecordSize>(record));
    }
    return file.Close();
}

}  // namespace

bool ExistsAsFile(std::string_view path) {
    std::uint8_t attributes = 0;
    return platform::Dos().GetAttributes(path, attributes) == 0 &&
           (attributes &
            (platform::FileAttribute::Directory | platform::FileAttribute::VolumeLabel)) == 0;
}

bool LoadHostFiles(const std::string& configPath) {
    const auto hostPath = [](const std::string& path) {
        return platform::Dos().HostPath(path).value_or(path);
    };
    if (!ExistsAsFile(configPath)) {
        platform::ShowStartUpMessage(
            "CONFIG.QX not found!\r\n\r\n",
            configPath.empty()
                ? "looked for CONFIG.QX in " + hostPath(".") + " and along the PATH"
                : "looked for " + hostPath(configPath));
        platform::EndFailedStart();
    }
    {
        BoardFile file(configPath);
        std::array<std::uint8_t, HostConfigLayout::RecordSize> record{};
        const bool read = file.IsOpen() && file.Read(record) == RecordRead::Whole;
        if (!file.Close() || !read) {
            platform::ShowStartUpMessage(
                "\r\nError reading " + configPath + "\r\n\r\n",
                hostPath(configPath) + ": it holds no whole " +
                    std::to_string(HostConfigLayout::RecordSize) + "-byte record, or cannot be read");
            platform::EndFailedStart();
        }
        HostConfig = DecodeHostConfig(record);
    }

    ExitRegistrations = ExitRegistrationsRecord{};

    platform::VideoSettings& video = platform::Installed().Video;
    video.DirectVideo = !HostConfig.BiosVideo;
    video.SnowCheck = HostConfig.SnowCheck;

    ProtocolTable = ProtocolTableRecord{};
    const std::string protocolPath = HostConfig.DataDir + "PROTOCOL.DAT";
    if (!ReadTable<ProtocolLayout::RecordSize>(protocolPath, ProtocolTable, DecodeProtocol)) {
        platform::ShowStartUpMessage(
            "Error reading " + protocolPath + "\r\n",
            hostPath(protocolPath) + ": missing, unreadable or not whole " +
                std::to_string(ProtocolLayout::RecordSize) + "-byte records; CONFIG.QX's DataDir names its directory");
        return false;
    }

    ArchiveTable = ArchiveTableRecord{};
    const std::string archivePath = HostConfig.DataDir + "ARCHIVE.DAT";
    if (!ReadTable<ArchiveLayout::RecordSize>(archivePath, ArchiveTable, DecodeArchive)) {
        platform::ShowStartUpMessage(
            "Error reading " + archivePath + "\r\n",
            hostPath(archivePath) + ": missing, unreadable or not whole " +
                std::to_string(ArchiveLayout::RecordSize) + "-byte records; CONFIG.QX's DataDir names its directory");
        return false;
    }
    return true;
}

}  // namespace korax::startup
