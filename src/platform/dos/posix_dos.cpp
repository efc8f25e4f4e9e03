// The DOS services over the Linux file system: drives, directories, the
// directory search, files, attributes, free space, the environment.
//
// Rules that DOS kept and Linux does not, kept here: a drive with access
// read is a write-protected disk, every change there refused with
// WriteProtected once the checks that only look have passed, and before
// anything is opened for writing; a read-only file is
// neither written, replaced nor deleted; a rename never replaces an existing
// name; the source of a copy, opened exclusively, cannot be opened again
// (so a copy onto itself fails instead of emptying the file); only regular
// files are opened, so a device or a pipe on a drive cannot hang the door.
// A new name is created on the host as given: callers' names arrive
// upper-cased, and DOS layers sharing the file areas (Samba, DOSBox) keep
// upper-case 8.3 names too.
#include "platform/dos/posix_dos.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/chunk_copy.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_search.h"
#include "platform/dos/host_errors.h"
#include "platform/dos/host_file_system.h"
#include "platform/dos/staging.h"
#include "platform/system/unique_fd.h"

namespace korax::platform {

namespace {

// Calls that take a DOS path have HostFileSystem resolve it to an opened parent directory and a
// host name, check what was found, and then act relative to that directory or reopen the file
// beneath its drive. Opened files go into a table keyed by descriptor number, which the handle
// calls and the sharing checks both work from. A second table holds staging directories by host
// path, from their creation through placing to removal. Below the class, environment variables
// become settings, overlapping drive mappings are turned into warnings, and the service object is
// built from the result.
constexpr int TempNameAttempts = 100;

// Callers count drives as DOS does, 0 for the current one and 1 for A, while HostFileSystem counts
// from 0 for A. So 3 becomes 2, which is C, and 0 is looked up at the time of the call.
int DriveIndex(int driveNumber, HostFileSystem& fileSystem) {
    return driveNumber == 0 ? fileSystem.CurrentDrive() : driveNumber - 1;
}

bool IsDirectorySeparator(char character) {
    return character == '\\' || character == '/';
}

// Device and Inode are taken when the file is opened and identify it whatever name led to it; Held
// compares them. Exclusive and Writes record how this handle was opened, so that a later open of
// the same file can be refused.
struct OpenHostFile {
    UniqueFd Fd;
    dev_t Device = 0;
    ino_t Inode = 0;
    bool Exclusive = false;
    bool Writes = false;
    // The state of a chunked copy stays with the destination handle between CopyFileData calls and
    // goes when that handle is closed.
    std::optional<ChunkCopy> Copy;  // from a copy's first chunk on
};

class PosixDos final : public DosServices {
  public:
    explicit PosixDos(const DosSettings& settings) : files_(settings), reserve_(settings.Reserve) {}

    char CurrentDrive() override { return static_cast<char>('A' + files_.CurrentDrive()); }

    void SelectDrive(char letter) override {
        // The letter is upper-cased first, so "c" and "C" both give 2.
        const int drive = UpperAscii(std::string_view(&letter, 1)).front() - 'A';
        files_.SelectDrive(drive);
    }

    std::string CurrentDirectoryOf(int driveNumber) override {
        const int drive = DriveIndex(driveNumber, files_);
        // A letter that is no drive still gets a well-formed answer, its root, so the caller has
        // no failure to handle here.
        if (!files_.DriveExists(drive)) {
            return std::string(1, static_cast<char>('A' + drive)) + ":\\";
        }
        // The stored directory begins with its backslash, so only the letter and colon go before
        // it: "C:" and "\WORK" make "C:\WORK".
        return std::string(1, static_cast<char>('A' + drive)) + ":" +
               files_.CurrentDirectory(drive);
    }

    // The directory is opened before it is made current, so a path that cannot be entered leaves
    // the old current directory in place. SetCurrentDirectory can still refuse one whose DOS form
    // is longer than MaxCurrentDirectory, 255 - 2 - 1 - 12 = 240 characters; the caller sees that
    // as a path not found.
    DosResult ChangeDirectory(std::string_view path) override {
        int drive = 0;
        std::vector<PathName> names;
        if (const DosResult result = files_.Parse(path, drive, names); result != DosError::None) {
            return result;
        }
        HostDirectory directory;
        if (const DosResult result = files_.OpenDirectory(drive, names, directory);
            result != DosError::None) {
            return result;
        }
        return files_.SetCurrentDirectory(directory) ? DosError::None : DosError::PathNotFound;
    }

    void LeaveStartDirectory() override { files_.LeaveStartDirectory(); }

    bool DriveExists(char letter) override {
        const int drive = UpperAscii(std::string_view(&letter, 1)).front() - 'A';
        return files_.DriveExists(drive);
    }

    // An existing name, file or directory, is reported before write protection is looked at, so on
    // a protected disk it still gives AccessDenied. An empty HostName means the name is one DOS
    // refuses, and it must not reach mkdirat.
    DosResult MakeDirectory(std::string_view path) override {
        HostTarget target;
        if (const DosResult result = files_.Locate(path, target); result != DosError::None) {
            return result;
        }
        if (target.Exists) {
            return DosError::AccessDenied;
        }
        if (target.HostName.empty()) {
            return DosError::PathNotFound;
        }
        if (WriteProtected(target)) {
            return DosError::WriteProtected;
        }
        // The name is created relative to the parent's open descriptor, so it lands in the
        // directory that was resolved even if that one is renamed meanwhile. The process's umask
        // narrows the mode 0777.
        if (mkdirat(target.Parent.Fd.Get(), target.HostName.c_str(), 0777) != 0) {
            return DosResultOf(errno, HostCall::Directory);
        }
        return DosError::None;
    }

    DosResult RemoveDirectory(std::string_view path) override {
        HostTarget target;
        if (const DosResult result = files_.Locate(path, target); result != DosError::None) {
            return result;
        }
        if (target.IsRoot) {
            return DosError::AccessDenied;
        }
        struct stat status {};
        // LookAt does not follow links, so a link that leads to a directory is not a directory
        // here and gives PathNotFound.
        if (!LookAt(target, status) || !S_ISDIR(status.st_mode)) {
            return DosError::PathNotFound;
        }
        // The test goes by device and inode, not by path, since a directory can be current on
        // another drive whose mapping overlaps this one.
        if (IsCurrentDirectory(status.st_dev, status.st_ino)) {
            return DosError::CurrentDirectory;
        }
        if (WriteProtected(target)) {
            return DosError::WriteProtected;
        }
        // AT_REMOVEDIR makes unlinkat act as rmdir: a directory that still has entries is refused
        // by the host, and that error is translated.
        if (unlinkat(target.Parent.Fd.Get(), target.HostName.c_str(), AT_REMOVEDIR) != 0) {
            return DosResultOf(errno, HostCall::Directory);
        }
        return DosError::None;
    }

    DosResult FindFirst(std::string_view pattern, std::uint16_t attributes,
                        SearchRecord& record) override {
        return FindFirstEntry(files_, pattern, attributes, record);
    }
    DosResult FindNext(SearchRecord& record) override { return FindNextEntry(record); }

    // The file is checked twice: once through a probe that does not open it for input or output,
    // and again on the opened descriptor, since the name may have come to mean something else in
    // between. Sharing is checked last, because it needs the identity of the file actually opened.
    DosResult OpenFile(std::string_view path, OpenMode mode, FileHandle& handle) override {
        HostTarget target;
        if (const DosResult result = files_.Locate(path, target); result != DosError::None) {
            return result;
        }
        if (target.IsRoot) {
            return DosError::AccessDenied;
        }
        if (!target.Exists) {
            return DosError::FileNotFound;
        }
        const bool writes = mode == OpenMode::Write || mode == OpenMode::ReadWrite;
        const int access = mode == OpenMode::Write       ? O_WRONLY
                           : mode == OpenMode::ReadWrite ? O_RDWR
                                                         : O_RDONLY;
        int error = 0;
        const std::string host = target.Parent.HostPathOf(target.HostName);
        if (!IsRegularFile(target.Parent.Drive, host, error)) {
            // An error of 0 means the name led to something that is not a regular file, such as a
            // directory; any other value says why the name could not be followed.
            return error == 0 ? DosError::AccessDenied : DosResultOf(error, HostCall::File);
        }
        if (writes && WriteProtected(target)) {
            return DosError::WriteProtected;
        }
        // O_NONBLOCK keeps the open from waiting should a pipe have taken the name since the
        // probe, and O_NOCTTY keeps a terminal from becoming the controlling one. Register takes
        // the non-blocking flag off again.
        UniqueFd fd =
            files_.OpenBeneath(target.Parent.Drive, host, access | O_NONBLOCK | O_NOCTTY, error);
        if (!fd.Valid()) {
            return DosResultOf(error, HostCall::File);
        }
        struct stat status {};
        if (fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
            return DosError::AccessDenied;
        }
        // The owner's write bit stands for the DOS read-only attribute. It is tested here because
        // the host lets a privileged process open such a file for writing all the same.
        if (writes && (status.st_mode & S_IWUSR) == 0) {
            return DosError::AccessDenied;  // read-only
        }
        // An exclusive open is refused when another handle writes to the file; any other open is
        // refused only when a handle holds it exclusively.
        if (Held(status, mode == OpenMode::ReadExclusive)) {
            return DosError::AccessDenied;
        }
        return Register(std::move(fd), status, mode == OpenMode::ReadExclusive, writes, handle);
    }

    // A new name and an existing one take separate ways. The new one is created exclusively; the
    // existing one is opened, checked and only then emptied, so that a refusal leaves its contents
    // untouched.
    DosResult CreateFile(std::string_view path, FileHandle& handle) override {
        HostTarget target;
        if (const DosResult result = files_.Locate(path, target); result != DosError::None) {
            return result;
        }
        if (target.IsRoot) {
            return DosError::AccessDenied;
        }
        if (!target.Exists) {
            if (target.HostName.empty()) {
                return DosError::PathNotFound;
            }
            if (WriteProtected(target)) {
                return DosError::WriteProtected;
            }
            // With O_EXCL, a name that someone else created after Locate looked makes the call
            // fail instead of opening, and so overwriting, the other file. O_NOFOLLOW keeps a link
            // put there from being followed.
            UniqueFd fd(openat(target.Parent.Fd.Get(), target.HostName.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                               0666));
            if (!fd.Valid()) {
                return DosResultOf(errno, HostCall::File);
            }
            struct stat status {};
            fstat(fd.Get(), &status);
            return Register(std::move(fd), status, false, true, handle);
        }
        // An existing file is replaced: emptied, unless DOS would refuse.
        int error = 0;
        const std::string host = target.Parent.HostPathOf(target.HostName);
        if (!IsRegularFile(target.Parent.Drive, host, error)) {
            return DosError::AccessDenied;
        }
        if (WriteProtected(target)) {
            return DosError::WriteProtected;
        }
        // O_TRUNC is left out on purpose: it would empty the file before the read-only and sharing
        // checks below have been made.
        UniqueFd fd =
            files_.OpenBeneath(target.Parent.Drive, host, O_WRONLY | O_NONBLOCK | O_NOCTTY, error);
        if (!fd.Valid()) {
            // The probe has just found the file, so ENOENT here means it went away in between. It
            // is reported as a refusal rather than as a missing file.
            return error == ENOENT ? DosError::AccessDenied : DosResultOf(error, HostCall::File);
        }
        struct stat status {};
        if (fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
            (status.st_mode & S_IWUSR) == 0 || Held(status, false)) {
            return DosError::AccessDenied;
        }
        // This is the first step that changes the existing file, and it must stay after the checks
        // above.
        if (ftruncate(fd.Get(), 0) != 0) {
            return DosResultOf(errno, HostCall::Write);
        }
        return Register(std::move(fd), status, false, true, handle);
    }

    // One successful read is made per call, so the count may be less than the buffer holds; None
    // with a count of 0 for a non-empty buffer is the end of the file. A read interrupted by a
    // signal before any data came is started again.
    DosResult ReadFile(FileHandle handle, std::span<std::uint8_t> buffer,
                       std::size_t& count) override {
        count = 0;
        const auto file = open_.find(handle);
        if (file == open_.end()) {
            return DosError::InvalidHandle;
        }
        for (;;) {
            const ssize_t n = read(file->second.Fd.Get(), buffer.data(), buffer.size());
            if (n >= 0) {
                count = static_cast<std::size_t>(n);
                return DosError::None;
            }
            if (errno != EINTR) {
                return DosResultOf(errno, HostCall::Read);
            }
        }
    }

    // The host may take only part of the data at a time, so the loop goes on until all is written
    // or the host refuses. Empty data succeeds at once without a host call.
    DosResult WriteFile(FileHandle handle, std::span<const std::uint8_t> data,
                        std::size_t& count) override {
        count = 0;
        const auto file = open_.find(handle);
        if (file == open_.end()) {
            return DosError::InvalidHandle;
        }
        while (count < data.size()) {
            const ssize_t n =
                write(file->second.Fd.Get(), data.data() + count, data.size() - count);
            if (n > 0) {
                count += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // As DOS does: what was written is reported; the shortfall tells.
            return count > 0 ? DosError::None
                             : DosResultOf(n < 0 ? errno : ENOSPC, HostCall::Write);
        }
        return DosError::None;
    }

    DosResult CloseFile(FileHandle handle) override {
        // Erasing the entry drops the descriptor it owns together with its sharing marks and any
        // copy state. A handle closed twice is no longer in the table and gives InvalidHandle.
        return open_.erase(handle) == 1 ? DosError::None : DosError::InvalidHandle;
    }

    // The entry itself is examined and removed: for a link that is the link, not the file it leads
    // to. The read-only test applies to regular files only, because the mode bits of a link say
    // nothing about write protection.
    DosResult DeleteFile(std::string_view path) override {
        HostTarget target;
        if (const DosResult result = files_.Locate(path, target); result != DosError::None) {
            return result;
        }
        if (target.IsRoot) {
            return DosError::AccessDenied;
        }
        struct stat status {};
        if (!LookAt(target, status)) {
            return DosError::FileNotFound;
        }
        if (S_ISDIR(status.st_mode) ||
            (S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0) || Held(status, false)) {
            return DosError::AccessDenied;
        }
        if (WriteProtected(target)) {
            return DosError::WriteProtected;
        }
        if (unlinkat(target.Parent.Fd.Get(), target.HostName.c_str(), 0) != 0) {
            return DosResultOf(errno, HostCall::File);
        }
        return DosError::None;
    }

    // The host's own rename would replace an existing destination, so that case is refused before
    // the call and again within it. Since both names lie on one drive, testing the destination for
    // write protection covers the source too.
    DosResult RenameFile(std::string_view from, std::string_view to) override {
        HostTarget source;
        HostTarget destination;
        if (const DosResult result = LocateOnOneDrive(from, to, source, destination);
            result != DosError::None) {
            return result;
        }
        if (source.IsRoot || destination.IsRoot) {
            return DosError::AccessDenied;
        }
        struct stat status {};
        if (!LookAt(source, status)) {
            return DosError::FileNotFound;
        }
        if (destination.Exists || Held(status, false)) {
            return DosError::AccessDenied;  // never replace a name silently
        }
        if (destination.HostName.empty()) {
            return DosError::PathNotFound;
        }
        if (WriteProtected(destination)) {
            return DosError::WriteProtected;
        }
        // RENAME_NOREPLACE makes the host test and rename in one step, so a destination created
        // since Locate looked is not overwritten but reported as an error.
        if (renameat2(source.Parent.Fd.Get(), source.HostName.c_str(), destination.Parent.Fd.Get(),
                      destination.HostName.c_str(), RENAME_NOREPLACE) == 0) {
            return DosError::None;
        }
        // EINVAL comes from a file system that does not support the flag and ENOSYS from a kernel
        // without the call. Any other error is a true failure of the rename and must not lead to
        // the fallback.
        if (errno != EINVAL && errno != ENOSYS) {
            return DosResultOf(errno, HostCall::File);
        }
        // A file system without the no-replace rename: look, then rename.
        struct stat existing {};
        if (fstatat(destination.Parent.Fd.Get(), destination.HostName.c_str(), &existing,
                    AT_SYMLINK_NOFOLLOW) == 0) {
            return DosError::AccessDenied;
        }
        if (renameat(source.Parent.Fd.Get(), source.HostName.c_str(), destination.Parent.Fd.Get(),
                     destination.HostName.c_str()) != 0) {
            return DosResultOf(errno, HostCall::File);
        }
        return DosError::None;
    }

    DosResult GetAttributes(std::string_view path, std::uint8_t& attributes) override {
        HostTarget target;
        if (const DosResult result = files_.Locate(path, target); result != DosError::None) {
            return result;
        }
        // A drive's root has no entry in a parent directory that could be inspected, so its
        // attribute is given directly.
        if (target.IsRoot) {
            attributes = FileAttribute::Directory;
            return DosError::None;
        }
        EntryInfo info;
        if (!target.Exists || files_.Inspect(target.Parent, target.HostName, info) != 0) {
            return DosError::FileNotFound;
        }
        attributes = info.Attribute;
        return DosError::None;
    }

    PathKind KindOf(std::string_view path) override {
        HostTarget target;
        if (files_.Locate(path, target) != DosError::None) {
            return PathKind::None;
        }
        if (target.IsRoot) {
            return PathKind::Directory;
        }
        if (!target.Exists) {
            return PathKind::None;
        }
        int error = 0;
        // O_PATH gets a descriptor for looking only, so a pipe or device is classified without
        // being opened. Links are followed within the drive, so a link to a file counts as a file.
        const UniqueFd probe = files_.OpenBeneath(
            target.Parent.Drive, target.Parent.HostPathOf(target.HostName), O_PATH, error);
        struct stat status {};
        if (!probe.Valid() || fstat(probe.Get(), &status) != 0) {
            return PathKind::Other;  // a link that leads nowhere on its drive
        }
        return S_ISREG(status.st_mode)   ? PathKind::File
               : S_ISDIR(status.st_mode) ? PathKind::Directory
                                         : PathKind::Other;
    }

    // Two paths name the same object when their device and inode agree, whatever their spelling.
    // Inspect follows links, so a link is given the identity of its target. The root is asked
    // through its own descriptor because it has no entry to inspect.
    DosResult IdentifyFile(std::string_view path, FileIdentity& identity) override {
        HostTarget target;
        if (const DosResult result = files_.Locate(path, target); result != DosError::None) {
            return result;
        }
        struct stat status {};
        if (target.IsRoot) {
            if (fstat(target.Parent.Fd.Get(), &status) != 0) {
                return DosResultOf(errno, HostCall::Directory);
            }
            identity = FileIdentity{status.st_dev, status.st_ino};
            return DosError::None;
        }
        EntryInfo info;
        if (!target.Exists || files_.Inspect(target.Parent, target.HostName, info) != 0) {
            return DosError::FileNotFound;
        }
        identity = FileIdentity{info.Device, info.Inode};
        return DosError::None;
    }

    // Size and identity are read from the open descriptor, so they hold for the file behind the
    // handle even after its name was changed or removed.
    DosResult IdentifyHandle(FileHandle handle, FileIdentity& identity,
                             std::uint64_t& size) override {
        const auto file = open_.find(handle);
        struct stat status {};
        if (file == open_.end() || fstat(file->second.Fd.Get(), &status) != 0) {
            return DosError::InvalidHandle;
        }
        identity = FileIdentity{status.st_dev, status.st_ino};
        size = static_cast<std::uint64_t>(status.st_size);
        return DosError::None;
    }

    DosResult CopyFileData(FileHandle from, FileHandle to, std::span<std::uint8_t> buffer,
                           std::size_t length, bool last) override {
        const auto source = open_.find(from);
        const auto destination = open_.find(to);
        if (source == open_.end() || destination == open_.end()) {
            return DosError::InvalidHandle;
        }
        const int in = source->second.Fd.Get();
        const int out = destination->second.Fd.Get();
        std::optional<ChunkCopy>& copy = destination->second.Copy;
        // The first chunk creates the copy state and later chunks find it with the destination
        // handle. A copy in several chunks must therefore keep using the same destination handle.
        if (!copy) {
            copy.emplace(in, out, reserve_);
        }
        return copy->Move(in, out, buffer, length, last);
    }

    // Unlike RenameFile, this lets the destination exist, and the rename then puts the source in
    // its place in one step, so the name does not go missing in between. A directory, a read-only
    // file or one held exclusively is not replaced.
    DosResult ReplaceFile(std::string_view from, std::string_view to) override {
        HostTarget source;
        HostTarget destination;
        if (const DosResult result = LocateOnOneDrive(from, to, source, destination);
            result != DosError::None) {
            return result;
        }
        if (source.IsRoot || destination.IsRoot || !source.Exists) {
            return source.Exists ? DosError::AccessDenied : DosError::FileNotFound;
        }
        if (destination.HostName.empty()) {
            return DosError::PathNotFound;
        }
        struct stat status {};
        // The source must itself be a regular file; a link is refused even if it leads to one,
        // because the rename would move the link and not the file.
        if (!LookAt(source, status) || !S_ISREG(status.st_mode) || Held(status, false)) {
            return DosError::AccessDenied;
        }
        if (destination.Exists) {
            // Two looks are needed: Inspect gives the DOS attributes, which can come from more
            // than the mode bits, and LookAt gives the device and inode that Held compares.
            EntryInfo info;
            struct stat existing {};
            if (files_.Inspect(destination.Parent, destination.HostName, info) != 0 ||
                !LookAt(destination, existing)) {
                return DosError::AccessDenied;
            }
            if ((info.Attribute & (FileAttribute::Directory | FileAttribute::ReadOnly)) != 0 ||
                Held(existing, false)) {
                return DosError::AccessDenied;
            }
        }
        if (WriteProtected(destination)) {
            return DosError::WriteProtected;
        }
        if (renameat(source.Parent.Fd.Get(), source.HostName.c_str(), destination.Parent.Fd.Get(),
                     destination.HostName.c_str()) != 0) {
            return DosResultOf(errno, HostCall::File);
        }
        return DosError::None;
    }

    // The host's exclusive creation decides whether a name is free; a name already taken leads to
    // another random one, up to TempNameAttempts times. The name handed back is the given
    // directory with the new name added, so a relative directory gives a relative name.
    DosResult CreateUniqueFile(std::string_view directory, std::string& fullName,
                               FileHandle& handle) override {
        std::string prefix(directory);
        // "C:\TMP" becomes "C:\TMP\", but "C:" stays as it is: a backslash there would turn the
        // drive's current directory into its root. An empty directory also stays empty and means
        // the current one.
        if (!prefix.empty() && !IsDirectorySeparator(prefix.back()) &&
            !(prefix.size() == 2 && prefix[1] == ':')) {
            prefix += '\\';
        }
        for (int attempt = 0; attempt < TempNameAttempts; ++attempt) {
            const std::string name = RandomName();
            HostTarget target;
            if (const DosResult result = files_.Locate(prefix + name, target);
                result != DosError::None) {
                return result;
            }
            // Write protection comes before the test for a taken name, since another name on the
            // same drive could not help.
            if (WriteProtected(target)) {
                return DosError::WriteProtected;
            }
            if (target.Exists || target.HostName.empty()) {
                continue;
            }
            UniqueFd fd(openat(target.Parent.Fd.Get(), target.HostName.c_str(),
                               O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                               0666));
            if (!fd.Valid()) {
                // Someone else made the name after Locate found it free. Only this error is worth
                // another attempt; the others would meet the next name as well.
                if (errno == EEXIST) {
                    continue;
                }
                return DosResultOf(errno, HostCall::File);
            }
            struct stat status {};
            fstat(fd.Get(), &status);
            fullName = prefix + name;
            return Register(std::move(fd), status, false, true, handle);
        }
        return DosError::AccessDenied;
    }

    // This works with host paths, outside the DOS view and its drives. The file is left behind
    // closed and empty, and the caller gets its path, to be passed to OpenTempFile and
    // DeleteTempFile later.
    DosResult CreateTempFile(std::string_view hostDirectory, std::string& hostPath) override {
        const std::string directory =
            hostDirectory.empty() ? HostTempDirectory() : std::string(hostDirectory);
        if (!IsHostDirectory(directory)) {
            return DosError::PathNotFound;
        }
        // IsHostDirectory has refused an empty path, so there is a last character to look at. The
        // six X are what mkostemp replaces, in place, so name holds the real path afterwards.
        std::string name = (directory.back() == '/' ? directory : directory + "/") + "KORAX-XXXXXX";
        // mkostemp creates the file exclusively, with mode 0600.
        const UniqueFd fd(mkostemp(name.data(), O_CLOEXEC));
        if (!fd.Valid()) {
            return DosResultOf(errno, HostCall::File);
        }
        hostPath = std::move(name);
        return DosError::None;
    }

    // The path need not lie on any drive, so it is opened directly. O_NOFOLLOW refuses a link as
    // the last name, and O_NONBLOCK together with the type check deals with a pipe or device found
    // there. The handle then works like any other, for reading only.
    DosResult OpenTempFile(std::string_view hostPath, FileHandle& handle) override {
        const std::string path(hostPath);
        UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd.Valid()) {
            return DosResultOf(errno, HostCall::File);
        }
        struct stat status {};
        if (fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
            return DosError::AccessDenied;
        }
        return Register(std::move(fd), status, false, false, handle);
    }

    DosResult DeleteTempFile(std::string_view hostPath) override {
        if (unlink(std::string(hostPath).c_str()) != 0) {
            return DosResultOf(errno, HostCall::File);
        }
        return DosError::None;
    }

    // The new directory is made inside the destination, and both are held open, so later calls
    // keep working on these two directories even if their paths change. The host path returned is
    // also the key for the other staging calls and must be given back to them unchanged.
    DosResult CreateStagingDirectory(std::string_view dosDirectory,
                                     std::string& hostPath) override {
        int drive = 0;
        std::vector<PathName> names;
        if (const DosResult result = files_.Parse(dosDirectory, drive, names);
            result != DosError::None) {
            return result;
        }
        Staging staging;
        if (const DosResult result = files_.OpenDirectory(drive, names, staging.Destination);
            result != DosError::None) {
            return result;
        }
        int error = 0;
        staging.Fd = MakeStagingDirectory(staging.Destination.Fd.Get(), staging.Name, error);
        if (!staging.Fd.Valid()) {
            return DosResultOf(error, HostCall::Directory);
        }
        // The path is worked out before staging is moved into the table, because it needs the
        // descriptor and the name kept there.
        hostPath = files_.RealHostPath(staging.Fd.Get(), drive,
                                       staging.Destination.HostPathOf(staging.Name));
        staging_.insert_or_assign(hostPath, std::move(staging));
        return DosError::None;
    }

    // The result is None even when some entries could not be placed: the caller has to look at
    // leftOut, to which this call adds without clearing it. Each host name left out is turned into
    // a DOS path with its own reason.
    DosResult PlaceStagedFiles(std::string_view hostPath,
                               std::vector<LeftOutEntry>& leftOut) override {
        const auto found = staging_.find(std::string(hostPath));
        if (found == staging_.end()) {
            return DosError::PathNotFound;
        }
        const Staging& staging = found->second;
        const HostDirectory& destination = staging.Destination;
        // A DOS path is at most 255 characters; a directory of one letter
        // takes two of them.
        constexpr int MaxDepth = static_cast<int>(MaxDosPath / 2);
        const std::string destinationHost =
            files_.RealHostPath(destination.Fd.Get(), destination.Drive, destination.Host);
        for (const StagedLeftOut& entry :
             PlaceStaged(staging.Fd.Get(), destination.Fd.Get(), MaxDepth)) {
            leftOut.push_back({DosPathBelow(destinationHost, entry.Below), entry.Result});
        }
        return DosError::None;
    }

    // Either shortage stops new files: no blocks left for an ordinary user, or no inodes left. An
    // unknown path or a failed query gives false, so false does not prove that there is room.
    bool StagingFull(std::string_view hostPath) override {
        const auto found = staging_.find(std::string(hostPath));
        struct statvfs info {};
        if (found == staging_.end() || fstatvfs(found->second.Fd.Get(), &info) != 0) {
            return false;
        }
        return info.f_bavail == 0 || info.f_favail == 0;
    }

    DosResult RemoveStagingDirectory(std::string_view hostPath) override {
        const auto found = staging_.find(std::string(hostPath));
        if (found == staging_.end()) {
            return DosError::PathNotFound;
        }
        const bool removed = RemoveStaging(found->second.Destination.Fd.Get(), found->second.Name,
                                           found->second.Fd.Get());
        // The entry is forgotten whether or not the removal succeeded, so a second call for the
        // same path gives PathNotFound and not another attempt. It must stay until here because
        // RemoveStaging works with the descriptors and the name it holds.
        staging_.erase(found);
        return removed ? DosError::None : DosError::AccessDenied;
    }

    std::int64_t FreeSpace(int driveNumber) override {
        return files_.FreeSpace(DriveIndex(driveNumber, files_));
    }

    // The path is only parsed: nothing is opened or looked up, so None says the drive is not
    // write-protected, not that the path exists or that a change would succeed.
    DosResult CheckChange(std::string_view path) override {
        int drive = 0;
        std::vector<PathName> names;
        if (const DosResult result = files_.Parse(path, drive, names); result != DosError::None) {
            return result;
        }
        return files_.AccessOf(drive) == DriveAccess::Read ? DosError::WriteProtected
                                                           : DosError::None;
    }

    std::optional<std::string> HostPath(std::string_view dosPath) override {
        return HostPathNamedBy(dosPath, Namer::Caller);
    }

    std::optional<std::string> BoardHostPath(std::string_view dosPath) override {
        return HostPathNamedBy(dosPath, Namer::Door);
    }

    std::optional<std::string> DosPathOf(std::string_view hostPath) override {
        // Most names asked about in an archiver's words are no entries at
        // all; one look at the host answers them without reading a directory.
        struct stat status {};
        if (lstat(std::string(hostPath).c_str(), &status) != 0) {
            return std::nullopt;
        }
        std::optional<std::string> dos = files_.DosPathOfEntry(hostPath);
        // The first character of a DOS path is its drive letter, from which the drive's access is
        // found. An entry on a drive with access none is treated as if it had no DOS name.
        if (!dos ||
            files_.AccessOf(static_cast<unsigned char>(dos->front()) - 'A') == DriveAccess::None) {
            return std::nullopt;
        }
        return dos;
    }

    std::vector<DriveRoot> DriveRoots() override {
        std::vector<DriveRoot> roots;
        for (int drive = 0; drive < DriveCount; ++drive) {
            const char letter = static_cast<char>('A' + drive);
            if (!files_.DriveExists(drive)) {
                continue;
            }
            // A drive the caller cannot name is looked up as the board's
            // own, so that what lies below it can be hidden.
            if (std::optional<std::string> host = BoardHostPath(std::string(1, letter) + ":\\")) {
                // The last value is false for a drive with access none, which tells the receiver
                // that the drive's contents are not the caller's. A drive whose root cannot be
                // resolved is left out of the list.
                roots.push_back(
                    {letter, std::move(*host), files_.AccessOf(drive) != DriveAccess::None});
            }
        }
        return roots;
    }

    std::optional<std::string> Environment(std::string_view name) override {
        const std::string key(name);
        // An environment entry is stored as name=value, so a name that is empty or contains "="
        // cannot be a variable and is answered without asking the host.
        if (key.empty() || key.find('=') != std::string::npos) {
            return std::nullopt;
        }
        const char* value = getenv(key.c_str());
        if (value == nullptr) {
            return std::nullopt;
        }
        // PATH and the temporary directory are directories the door itself
        // uses through DOS, so they are given in DOS form; what lies on no
        // drive is left out.
        if (key == "PATH") {
            return DosSearchPath(value);
        }
        // Only these exact upper-case names are translated. Other variables, TMPDIR among them,
        // come back as the host has them, host paths included.
        if (key == "TEMP" || key == "TMP") {
            return files_.DosPathOfHost(value);
        }
        return std::string(value);
    }

    DosVersion Version() override { return DosVersion{5, 0}; }

  private:
    // An existing name gives the path of what it leads to. A name that could be created gives its
    // parent's path with the host name added, so callers can ask for the path of a file they are
    // about to make. A name DOS refuses gives none.
    std::optional<std::string> HostPathNamedBy(std::string_view dosPath, Namer namer) {
        HostTarget target;
        if (files_.Locate(dosPath, target, namer) != DosError::None) {
            return std::nullopt;
        }
        const HostDirectory& parent = target.Parent;
        if (target.IsRoot) {
            return files_.RealHostPath(parent.Fd.Get(), parent.Drive, parent.Host);
        }
        const std::string host = parent.HostPathOf(target.HostName);
        if (!target.Exists) {
            if (target.HostName.empty()) {
                return std::nullopt;
            }
            const std::string directory =
                files_.RealHostPath(parent.Fd.Get(), parent.Drive, parent.Host);
            // A parent that is the host root must not add its own slash: "/" with "NEW.TXT" gives
            // "/NEW.TXT", not "//NEW.TXT".
            return (directory == "/" ? std::string() : directory) + "/" + target.HostName;
        }
        // What the name leads to on its drive, links followed the drive's way.
        int error = 0;
        const UniqueFd fd = files_.OpenBeneath(parent.Drive, host, O_PATH, error);
        if (!fd.Valid()) {
            return std::nullopt;
        }
        return files_.RealHostPath(fd.Get(), parent.Drive, host);
    }

    // A staging directory this door made: the destination it lies in, its
    // name there and the directory itself, all held open.
    struct Staging {
        HostDirectory Destination;
        std::string Name;
        UniqueFd Fd;
    };

    // The DOS path of a name below a host directory on a drive: as the DOS
    // view shows it where it exists, else the nearest directory that does,
    // followed by the names as a lone directory would show them.
    std::string DosPathBelow(const std::string& hostDirectory, const std::string& below) {
        std::vector<std::string> names;
        // Splits at each slash, so "SUB/F.TXT" gives "SUB" and "F.TXT". Taking the smaller of
        // find's result and the size makes the last name end at the end of the text, and start
        // then passes the size and stops the loop.
        for (std::size_t start = 0; start <= below.size();) {
            const std::size_t end = std::min(below.find('/', start), below.size());
            names.push_back(below.substr(start, end - start));
            start = end + 1;
        }
        // Tries the whole path first and then one name fewer each time. For "SUB/NEW/F.TXT" where
        // only SUB exists, known goes 3, 2, 1; the path found for SUB, say "C:\D\SUB", gets "\NEW"
        // and "\F.TXT" added. The return at 0 comes before the count could go below it, which
        // matters because the type is unsigned.
        for (std::size_t known = names.size();; --known) {
            std::string prefix = hostDirectory;
            for (std::size_t i = 0; i < known; ++i) {
                prefix += "/" + names[i];
            }
            if (std::optional<std::string> path = files_.DosPathOfEntry(prefix)) {
                for (std::size_t i = known; i < names.size(); ++i) {
                    *path +=
                        (path->ends_with('\\') ? "" : "\\") + DirectoryView({names[i]}).front();
                }
                return *path;
            }
            if (known == 0) {
                return below;  // the directory itself is gone
            }
        }
    }

    // Both names of a rename or a replacement, which must lie on one drive.
    DosResult LocateOnOneDrive(std::string_view from, std::string_view to, HostTarget& source,
                               HostTarget& destination) {
        // The source is resolved first, so when both paths are bad the caller gets the source's
        // error.
        if (const DosResult result = files_.Locate(from, source); result != DosError::None) {
            return result;
        }
        if (const DosResult result = files_.Locate(to, destination); result != DosError::None) {
            return result;
        }
        // Drives are compared, not host devices: two drives on one host file system still count as
        // different, as their letters promise. A mount below a single drive passes here and is
        // left for the host's rename to refuse.
        return source.Parent.Drive == destination.Parent.Drive ? DosError::None
                                                               : DosError::NotSameDevice;
    }

    // The name's drive is a write-protected disk to the caller.
    bool WriteProtected(const HostTarget& target) const {
        // Only access read counts as protection. Access none is about who may name the drive, and
        // is dealt with when a path is parsed.
        return files_.AccessOf(target.Parent.Drive) == DriveAccess::Read;
    }

    // The entry a name found, itself: a link is looked at, not followed.
    // False when the name found nothing, or is gone since.
    static bool LookAt(const HostTarget& target, struct stat& status) {
        return target.Exists && fstatat(target.Parent.Fd.Get(), target.HostName.c_str(), &status,
                                        AT_SYMLINK_NOFOLLOW) == 0;
    }

    // An absolute host path that leads to a directory; a relative one would
    // name a place below the caller's current directory.
    static bool IsHostDirectory(const std::string& path) {
        struct stat status {};
        // The leading slash is tested before the host is asked, and stat follows links, so a link
        // to a directory is accepted.
        return !path.empty() && path.front() == '/' && stat(path.c_str(), &status) == 0 &&
               S_ISDIR(status.st_mode);
    }

    // TEMP is preferred to TMPDIR. A value that is relative, is missing on the host or has a DOS
    // form such as "C:\TEMP" is passed over. "/tmp" is not checked here; CreateTempFile checks
    // whichever directory it gets.
    static std::string HostTempDirectory() {
        for (const char* variable : {"TEMP", "TMPDIR"}) {
            const char* value = getenv(variable);
            if (value != nullptr && IsHostDirectory(value)) {
                return value;
            }
        }
        return "/tmp";
    }

    // Looks before opening: a device or a pipe is never opened at all (an
    // open alone can block, or act on a device). `error` is set when the
    // name leads nowhere.
    bool IsRegularFile(int drive, const std::string& host, int& error) {
        // False with error still 0 means that something is there but is no regular file; OpenFile
        // relies on the difference to choose its result.
        error = 0;
        const UniqueFd probe = files_.OpenBeneath(drive, host, O_PATH, error);
        struct stat status {};
        if (!probe.Valid()) {
            return false;
        }
        return fstat(probe.Get(), &status) == 0 && S_ISREG(status.st_mode);
    }

    // True when the file is held exclusively by an open handle, or (when
    // `exclusive` is asked for) open for writing by one.
    bool Held(const struct stat& status, bool exclusive) const {
        // Matching by device and inode finds the same file under another name, be it a hard link
        // or a path on an overlapping drive. Only handles in open_ are seen, so files opened by
        // other processes do not count.
        for (const auto& [handle, file] : open_) {
            if (file.Device == status.st_dev && file.Inode == status.st_ino &&
                (file.Exclusive || (exclusive && file.Writes))) {
                return true;
            }
        }
        return false;
    }

    // Every successful open ends here. The caller passes the status of the very descriptor it
    // gives up, so that the identity recorded is that of the open file.
    DosResult Register(UniqueFd fd, const struct stat& status, bool exclusive, bool writes,
                       FileHandle& handle) {
        const int flags = fcntl(fd.Get(), F_GETFL);
        if (flags >= 0) {
            // Non-blocking mode was wanted for the open alone; reads and writes through the handle
            // should wait as usual.
            fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
        }
        // The handle is the descriptor's own number and must be read before fd is moved into the
        // table. The host gives no number out twice while it is open, so the key stays unique as
        // long as the entry owns the descriptor.
        handle = fd.Get();
        open_[handle] =
            OpenHostFile{std::move(fd), status.st_dev, status.st_ino, exclusive, writes};
        return DosError::None;
    }

    bool IsCurrentDirectory(dev_t device, ino_t inode) {
        // Every drive has its own current directory, so all of them are compared, not just the
        // current drive's. A drive that cannot be named or opened is passed over.
        for (int drive = 0; drive < DriveCount; ++drive) {
            if (!files_.DriveExists(drive)) {
                continue;
            }
            HostDirectory current;
            struct stat status {};
            if (files_.OpenCurrentDirectory(drive, current) == DosError::None &&
                fstat(current.Fd.Get(), &status) == 0 && status.st_dev == device &&
                status.st_ino == inode) {
                return true;
            }
        }
        return false;
    }

    // Turns a colon-separated host list into a semicolon-separated DOS one, in the same order.
    // With the host root as C, "/bin:bin:/bin" gives one entry for "/bin": the relative one is
    // dropped and the repeated one is found in seen. If nothing lies on a drive the result is
    // empty.
    std::string DosSearchPath(std::string_view hostPath) {
        std::vector<std::string> seen;
        std::string result;
        while (true) {
            const std::size_t colon = hostPath.find(':');
            const std::string_view entry = hostPath.substr(0, colon);
            // An empty or relative entry depends on the host's working directory and has no fixed
            // DOS path, so it is left out.
            if (!entry.empty() && entry.front() == '/') {
                if (std::optional<std::string> dos = files_.DosPathOfHost(entry)) {
                    if (std::find(seen.begin(), seen.end(), *dos) == seen.end()) {
                        result += (result.empty() ? "" : ";") + *dos;
                        seen.push_back(std::move(*dos));
                    }
                }
            }
            if (colon == std::string_view::npos) {
                break;
            }
            // Drops the entry just handled and its colon. After a colon at the very end the rest
            // is empty, which the next round skips before it stops.
            hostPath.remove_prefix(colon + 1);
        }
        return result;
    }

    // Eight hexadecimal digits and no extension make a valid 8.3 name, one of 16^8, about 4.3
    // billion. Whether it is free is for the caller to find out.
    std::string RandomName() {
        static constexpr char Digits[] = "0123456789ABCDEF";
        std::uniform_int_distribution<int> digit(0, 15);
        if (!random_) {
            // Seeded when the first name is wanted: a session that makes
            // none does not pay for the seed at its start.
            random_.emplace(std::random_device{}());
        }
        std::string name;
        for (int i = 0; i < 8; ++i) {
            name.push_back(Digits[digit(*random_)]);
        }
        return name;
    }

    HostFileSystem files_;
    DiskReserve reserve_;
    std::map<FileHandle, OpenHostFile> open_;
    // The key is the exact string CreateStagingDirectory handed out; another spelling of the same
    // directory is not found.
    std::map<std::string, Staging> staging_;  // by host path
    std::optional<std::mt19937> random_;
};

// Whether the settings make a drive of the letter: the drives set, or C
// (the host root) when none is.
bool IsDrive(const DosSettings& settings, int drive) {
    // One drive set is enough to end the default: with only D set, C is no drive.
    const bool anySet = std::any_of(settings.DriveRoots.begin(), settings.DriveRoots.end(),
                                    [](const std::string& root) { return !root.empty(); });
    return anySet ? !settings.DriveRoots[drive].empty() : drive == 2;
}

}  // namespace

// Gives none for a word that is not in the table, so that the caller can refuse the setting with
// its own message.
std::optional<DriveAccess> DriveAccessNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, DriveAccess> Names[] = {
        {"write", DriveAccess::Write}, {"read", DriveAccess::Read}, {"none", DriveAccess::None}};
    const std::string word = SettingWord(std::string(name));
    for (const auto& [known, access] : Names) {
        if (word == known) {
            return access;
        }
    }
    return std::nullopt;
}

// Goes through all the letters and collects each refusal instead of stopping at the first, so that
// every mistake can be reported together. Settings are returned even when something was refused;
// the caller has to look at refusals.
DosSettings DosSettingsFromEnvironment(SettingRefusals& refusals) {
    DosSettings settings;
    for (int drive = 0; drive < DriveCount; ++drive) {
        const std::string letter(1, static_cast<char>('A' + drive));
        const std::string driveName = "KORAX_DRIVE_" + letter;
        if (const std::optional<std::string> root = SettingValue(driveName)) {
            // A directory that is missing now is a drive not ready; a file
            // or a device in its place is a mistake in the setting.
            struct stat status {};
            // A failed stat is let through, since a directory that is missing now is allowed. Only
            // an object that exists and is no directory is refused.
            if (stat(root->c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
                refusals.Refuse(driveName, *root, "a host directory");
            }
            settings.DriveRoots[drive] = *root;
        }
        const std::string labelName = "KORAX_LABEL_" + letter;
        if (const std::optional<std::string> label = SettingValue(labelName)) {
            if (!IsUsableLabel(*label)) {
                refusals.Refuse(labelName, *label,
                                "a volume label of at most 11 letters, digits, blanks and "
                                "!#$%&'()-@^_`{}~");
            }
            settings.Labels[drive] = *label;
        }
        const std::string accessName = "KORAX_ACCESS_" + letter;
        if (const std::optional<std::string> access = SettingValue(accessName)) {
            if (const std::optional<DriveAccess> known = DriveAccessNamed(*access)) {
                settings.Access[drive] = *known;
            } else {
                // An unknown word leaves the drive's access at its default.
                refusals.Refuse(accessName, *access, "write, read or none");
            }
        }
    }
    // A caller needs a drive to be on.
    int firstHidden = -1;
    bool anyShown = false;
    for (int drive = 0; drive < DriveCount; ++drive) {
        if (!IsDrive(settings, drive)) {
            continue;
        }
        if (settings.Access[drive] != DriveAccess::None) {
            anyShown = true;
        } else if (firstHidden < 0) {
            firstHidden = drive;
        }
    }
    // The refusal names the first hidden drive: with C and D both set to none it is
    // KORAX_ACCESS_C. With no drive set, C is still the default one, so access none for it is
    // refused as well.
    if (!anyShown && firstHidden >= 0) {
        refusals.Refuse("KORAX_ACCESS_" + std::string(1, static_cast<char>('A' + firstHidden)),
                        "none", "write or read while no other drive is the caller's");
    }
    settings.Reserve = DiskReserveFromEnvironment(refusals);
    return settings;
}

// Only warns: overlapping mappings are allowed, but the access set for one drive does not protect
// files that can also be reached through another.
std::vector<std::string> DriveMappingWarnings(const DosSettings& settings) {
    struct Mapped {
        char Letter;
        std::string Root;
    };
    std::vector<Mapped> drives;
    for (int drive = 0; drive < DriveCount; ++drive) {
        char resolved[PATH_MAX];
        // Roots are compared after realpath, so links, ".." and doubled slashes cannot hide an
        // overlap. A root that is not set or cannot be resolved takes no part in the comparison.
        if (!settings.DriveRoots[drive].empty() &&
            realpath(settings.DriveRoots[drive].c_str(), resolved) != nullptr) {
            drives.push_back(Mapped{static_cast<char>('A' + drive), resolved});
        }
    }
    // The slash test keeps "/srv/bbs2" from counting as inside "/srv/bbs": the character at index
    // 8 is "2". As the two differ and inner starts with outer, inner is longer and that index
    // exists. The host root needs its own case because it already ends in the slash.
    const auto inside = [](const std::string& inner, const std::string& outer) {
        return inner != outer &&
               (outer == "/" || (inner.starts_with(outer) && inner[outer.size()] == '/'));
    };
    std::vector<std::string> warnings;
    // An access for a drive that is none is likely meant for another.
    for (int drive = 0; drive < DriveCount; ++drive) {
        if (!IsDrive(settings, drive) && settings.Access[drive] != DriveAccess::Write) {
            const std::string letter(1, static_cast<char>('A' + drive));
            warnings.push_back("korax: KORAX_ACCESS_" + letter + "=" +
                               (settings.Access[drive] == DriveAccess::Read ? "read" : "none") +
                               " is for no drive: KORAX_DRIVE_" + letter + " is not set");
        }
    }
    // Each pair comes up in both orders. Equal roots are reported only when the first letter is
    // the lower, giving one warning for the pair; nesting is true in one order only, so there it
    // is enough that the letters differ.
    for (const Mapped& one : drives) {
        for (const Mapped& other : drives) {
            const std::string drive = std::string(1, one.Letter) + ":";
            const std::string otherDrive = std::string(1, other.Letter) + ":";
            if (one.Letter < other.Letter && one.Root == other.Root) {
                warnings.push_back("korax: drives " + drive + " and " + otherDrive +
                                   " are the same host directory " + one.Root +
                                   ": its files can be reached through both, with the access " +
                                   "of each");
            } else if (one.Letter != other.Letter && inside(one.Root, other.Root)) {
                warnings.push_back("korax: drive " + drive + " (" + one.Root +
                                   ") lies inside drive " + otherDrive + " (" + other.Root +
                                   "): its files can be reached through " + otherDrive +
                                   " too, with " + otherDrive + "'s access");
            }
        }
    }
    return warnings;
}

std::unique_ptr<DosServices> MakePosixDos(const DosSettings& settings) {
    return std::make_unique<PosixDos>(settings);
}

// Refusals are dropped here. A caller that wants to report mistakes in the settings has to call
// DosSettingsFromEnvironment itself.
std::unique_ptr<DosServices> MakePosixDos() {
    SettingRefusals ignored;
    return MakePosixDos(DosSettingsFromEnvironment(ignored));
}

// Directory listings are kept and reused while start-up lasts, which saves reading the same
// directories for each path. Start-up ends with LeaveStartDirectory, so the code that uses this
// object has to call that before the caller's own work begins.
std::unique_ptr<DosServices> MakeStartUpPosixDos() {
    SettingRefusals ignored;
    DosSettings settings = DosSettingsFromEnvironment(ignored);
    settings.ListOnceDuringStartUp = true;
    return MakePosixDos(settings);
}

}  // namespace korax::platform
