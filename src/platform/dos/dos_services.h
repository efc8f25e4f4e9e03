// The DOS services the door asks for, as one interface: drives and
// directories, directory search, files, attributes, free space, the
// environment and the DOS version.
//
// Conventions: paths are DOS paths ("C:\WORK\FILE.TXT", "\WORK", "FILE.TXT"),
// bytes in code page 437; "/" is accepted like "\". Every operation that can
// fail returns a DOS result code (0 for success; the codes of the DOS error
// table, hardware errors as 150 and up). Drive numbers count from 1 for A; 0
// means the current drive.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korax::platform {

using DosResult = std::uint16_t;

namespace DosError {
constexpr DosResult None = 0;
constexpr DosResult FileNotFound = 2;
constexpr DosResult PathNotFound = 3;
constexpr DosResult TooManyOpenFiles = 4;
constexpr DosResult AccessDenied = 5;
constexpr DosResult InvalidHandle = 6;
constexpr DosResult NotEnoughMemory = 8;
constexpr DosResult InvalidEnvironment = 10;
constexpr DosResult InvalidFormat = 11;
constexpr DosResult InvalidDrive = 15;
constexpr DosResult CurrentDirectory = 16;
constexpr DosResult NotSameDevice = 17;
constexpr DosResult NoMoreFiles = 18;
constexpr DosResult ReadFault = 100;
constexpr DosResult WriteFault = 101;
constexpr DosResult WriteProtected = 150;
constexpr DosResult DriveNotReady = 152;
constexpr DosResult UnknownMedia = 157;
constexpr DosResult GeneralFailure = 162;
}  // namespace DosError

namespace FileAttribute {
constexpr std::uint8_t ReadOnly = 0x01;
constexpr std::uint8_t Hidden = 0x02;
constexpr std::uint8_t System = 0x04;
constexpr std::uint8_t VolumeLabel = 0x08;
constexpr std::uint8_t Directory = 0x10;
constexpr std::uint8_t Archive = 0x20;
}  // namespace FileAttribute

struct DosVersion {
    int Major = 5;
    int Minor = 0;
};

// One entry of a directory search, as find-first and find-next deliver it.
struct SearchRecord {
    std::string Name;  // 8.3 form, upper case, at most 12 characters
    std::uint8_t Attribute = 0;
    std::uint32_t PackedTime = 0;  // DOS packed date (high word) and time (low word)
    std::uint64_t Size = 0;
    // The search in progress; find-next continues it.
    std::shared_ptr<void> Search;
};

enum class OpenMode {
    Read,           // read, others may share
    ReadExclusive,  // read, others may not write (the source of a copy)
    Write,
    ReadWrite,
};

using FileHandle = int;

// What a name leads to, links followed on its drive: a regular file, a
// directory, anything else (a device, a pipe, a socket, a link that leads
// nowhere on the drive), or nothing at all.
enum class PathKind { None, File, Directory, Other };

// A drive's directory on the host, for showing host paths in DOS form.
struct DriveRoot {
    char Letter = 'C';
    std::string Host;  // the drive's directory, links resolved
    // False for a drive the caller cannot name (the door's own files):
    // nothing below it is shown, not even its letter.
    bool Named = true;
};

// A member of a staging directory that was not brought into place.
enum class Placement {
    NotReplaced,   // something in its place was kept (read-only, a directory, anything else)
    NotExtracted,  // not a regular file or a directory (a link, a device, a pipe), or hard-linked
};
struct LeftOutEntry {
    std::string DosPath;
    Placement Result = Placement::NotExtracted;
};

// What a file is, whatever name reaches it: the same device and inode are
// the same file (an 8.3 alias, a hard link, a symbolic link on the drive).
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

class DosServices {
  public:
    virtual ~DosServices() = default;

    // Drives and directories.
    virtual char CurrentDrive() = 0;
    // Selects a drive; a drive that does not exist leaves the current one.
    virtual void SelectDrive(char letter) = 0;
    // Whether the caller can name a drive. A drive the door keeps for its
    // own files (access none) is one only while start-up reads them.
    virtual bool DriveExists(char letter) {
        (void)letter;
        return true;
    }
    // Full form of a drive's current directory: "C:\WORK". A drive that cannot
    // be read answers with its root.
    virtual std::string CurrentDirectoryOf(int driveNumber) = 0;
    virtual DosResult ChangeDirectory(std::string_view path) = 0;
    // Start-up has read DOOR.SYS and the board's files from the directory
    // the door was started in. When that directory is too deep to be a
    // caller's current one, its drive's current directory becomes the root.
    // From now on drives with access none do not exist for the caller; a
    // start on one leaves the caller at the root of the first that remains.
    virtual void LeaveStartDirectory() {}
    virtual DosResult MakeDirectory(std::string_view path) = 0;
    virtual DosResult RemoveDirectory(std::string_view path) = 0;

    // Directory search with an 8.3 wildcard pattern and a search attribute.
    virtual DosResult FindFirst(std::string_view pattern, std::uint16_t attributes,
                                SearchRecord& record) = 0;
    virtual DosResult FindNext(SearchRecord& record) = 0;

    // Files.
    virtual DosResult OpenFile(std::string_view path, OpenMode mode, FileHandle& handle) = 0;
    virtual DosResult CreateFile(std::string_view path, FileHandle& handle) = 0;
    virtual DosResult ReadFile(FileHandle handle, std::span<std::uint8_t> buffer,
                               std::size_t& count) = 0;
    virtual DosResult WriteFile(FileHandle handle, std::span<const std::uint8_t> data,
                                std::size_t& count) = 0;
    virtual DosResult CloseFile(FileHandle handle) = 0;
    virtual DosResult DeleteFile(std::string_view path) = 0;
    virtual DosResult RenameFile(std::string_view from, std::string_view to) = 0;
    virtual DosResult GetAttributes(std::string_view path, std::uint8_t& attributes) = 0;
    virtual PathKind KindOf(std::string_view path) = 0;
    // The file a path names, links followed on its drive; and that of an
    // open handle, with its size now.
    virtual DosResult IdentifyFile(std::string_view path, FileIdentity& identity) = 0;
    virtual DosResult IdentifyHandle(FileHandle handle, FileIdentity& identity,
                                     std::uint64_t& size) = 0;
    // Moves a copy's next `length` bytes from one open file to another, each
    // at its position: inside the kernel where it can, else through `buffer`
    // (at least `length` bytes). ReadFault when the source ends sooner,
    // WriteFault when the destination takes fewer (a full disk). The host
    // may hold up to 64 KiB of a chunk back to write with the next one;
    // the `last` chunk's call leaves everything written, and a copy closed
    // before it is incomplete (its destination is only fit for deleting).
    virtual DosResult CopyFileData(FileHandle from, FileHandle to, std::span<std::uint8_t> buffer,
                                   std::size_t length, bool last) = 0;
    // Puts a complete file in the place of a name on the same drive: renames
    // `from` to `to`, replacing a file there, but never a directory, a
    // read-only file or a file the door holds open.
    virtual DosResult ReplaceFile(std::string_view from, std::string_view to) = 0;
    // Creates a new empty file under a generated name in a directory ("" is
    // the current directory) and gives back directory text + generated name.
    virtual DosResult CreateUniqueFile(std::string_view directory, std::string& fullName,
                                       FileHandle& handle) = 0;
    // Temporary files for what a child program writes. They are named by
    // host path, as they may lie on no drive, and are kept until deleted:
    // no name is ever handed on without its file, so no one else can put a
    // file or a link under it in the meantime.
    //
    // Creates a new empty file (exclusively, readable and writable by the
    // owner only) under a generated name in a host directory and gives back
    // its host path. An empty directory means the host's temporary directory:
    // TEMP when it names a host directory, else TMPDIR when it does, else
    // /tmp. PathNotFound when the directory given is none.
    virtual DosResult CreateTempFile(std::string_view hostDirectory, std::string& hostPath) = 0;
    // Opens a temporary file for reading; a link is never followed.
    virtual DosResult OpenTempFile(std::string_view hostPath, FileHandle& handle) = 0;
    virtual DosResult DeleteTempFile(std::string_view hostPath) = 0;

    // A staging directory: where a child program writes what the door then
    // brings into a DOS directory, so that nothing there is replaced before
    // its replacement is complete. It is made fresh inside that directory
    // (exclusively, for the owner only) under a host name the DOS view never
    // shows, and is named by its host path, which a child is handed.
    virtual DosResult CreateStagingDirectory(std::string_view dosDirectory,
                                             std::string& hostPath) = 0;
    // Brings what a staging directory holds into its DOS directory, name by
    // name: directories are made (or entered where they exist), regular
    // files are renamed into place, over a regular file that is not
    // read-only. Anything else in the way is kept, and links, devices,
    // pipes and hard-linked files are left out: `leftOut` names each, in
    // host-name order. Nothing is ever reached through a link.
    virtual DosResult PlaceStagedFiles(std::string_view hostPath,
                                       std::vector<LeftOutEntry>& leftOut) = 0;
    // True when the file system of a staging directory has no room left: a
    // child that wrote there may have left a file cut short.
    virtual bool StagingFull(std::string_view hostPath) = 0;
    // Removes a staging directory this door made, with everything in it.
    virtual DosResult RemoveStagingDirectory(std::string_view hostPath) = 0;

    // Free bytes of a drive, -1 when they cannot be read.
    virtual std::int64_t FreeSpace(int driveNumber) = 0;

    // Whether what a path names may be changed, for the changes the door
    // does not make through these services (what an archiver writes, the
    // source a MOVE copies before it deletes it): WriteProtected on a drive
    // the caller may only read, the error of a path that cannot be (a drive
    // that does not exist), else 0.
    virtual DosResult CheckChange(std::string_view path) {
        (void)path;
        return DosError::None;
    }

    // The host path a DOS path names, for handing to child programs; empty
    // when the path lies on no drive.
    virtual std::optional<std::string> HostPath(std::string_view dosPath) = 0;
    // The same for a path of the board's own (its program directories),
    // which may lie on a drive the caller cannot name.
    virtual std::optional<std::string> BoardHostPath(std::string_view dosPath) {
        return HostPath(dosPath);
    }
    // The other way: the DOS form of an existing host path on a drive the
    // caller can name ("C:\ARC\LONGNA~1.ZIP"); none elsewhere.
    virtual std::optional<std::string> DosPathOf(std::string_view hostPath) = 0;
    // Every drive that exists, A to Z.
    virtual std::vector<DriveRoot> DriveRoots() = 0;

    // Environment and version.
    virtual std::optional<std::string> Environment(std::string_view name) = 0;
    virtual DosVersion Version() = 0;
};

}  // namespace korax::platform
