// The DOS services over POSIX, first form: drive C is the host root and the
// host working directory is the current directory of drive C.
#include "platform/posix_dos.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>

namespace korax::platform {

namespace {

// Takes the errno value as an argument, so callers must pass it before another call can overwrite
// it. Errors without a case of their own, such as EEXIST or ENOTEMPTY, come out as AccessDenied.
DosResult FromErrno(int error) {
    switch (error) {
        case ENOENT:
            return DosError::FileNotFound;
        case ENOTDIR:
            return DosError::PathNotFound;
        case EMFILE:
        case ENFILE:
            return DosError::TooManyOpenFiles;
        case EXDEV:
            return DosError::NotSameDevice;
        case EROFS:
            return DosError::WriteProtected;
        case EIO:
            return DosError::GeneralFailure;
        default:
            return DosError::AccessDenied;
    }
}

// Keeps no state of its own: the current directory is the host process's, so ChangeDirectory
// shifts what each later relative path means and which file system FreeSpace measures.
class PosixDos final : public DosServices {
public:
    char CurrentDrive() override { return 'C'; }
    void SelectDrive(char) override {}

    // Builds the DOS form from getcwd whatever drive is asked for: /home/bbs gives C:\HOME\BBS,
    // and the root gives C:\, which is also the answer when getcwd fails.
    std::string CurrentDirectoryOf(int) override {
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer) == nullptr) {
            return "C:\\";
        }
        std::string dos = "C:";
        for (const char* p = buffer; *p != '\0'; ++p) {
            // Only ASCII a to z are raised, by 32; bytes of multi-byte characters pass unchanged.
            dos.push_back(*p == '/' ? '\\' : static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 32 : *p));
        }
        return dos;
    }

    DosResult ChangeDirectory(std::string_view path) override {
        return chdir(Host(path).c_str()) == 0 ? 0 : FromErrno(errno);
    }
    DosResult MakeDirectory(std::string_view path) override {
        return mkdir(Host(path).c_str(), 0777) == 0 ? 0 : FromErrno(errno);
    }
    DosResult RemoveDirectory(std::string_view path) override {
        return rmdir(Host(path).c_str()) == 0 ? 0 : FromErrno(errno);
    }

    DosResult FindFirst(std::string_view, std::uint16_t, SearchRecord&) override {
        return DosError::NoMoreFiles;
    }
    DosResult FindNext(SearchRecord&) override { return DosError::NoMoreFiles; }

    DosResult OpenFile(std::string_view path, OpenMode mode, FileHandle& handle) override {
        // A mode other than Write or ReadWrite opens for reading only.
        const int flags = mode == OpenMode::Write ? O_WRONLY : mode == OpenMode::ReadWrite ? O_RDWR : O_RDONLY;
        // The handle is the host descriptor itself, -1 after a failure; O_CLOEXEC keeps it out of
        // programs started by exec.
        handle = open(Host(path).c_str(), flags | O_CLOEXEC);
        return handle >= 0 ? 0 : FromErrno(errno);
    }
    DosResult CreateFile(std::string_view path, FileHandle& handle) override {
        // An existing file is emptied, and the handle can only write. The umask still takes bits
        // away from 0666.
        handle = open(Host(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        return handle >= 0 ? 0 : FromErrno(errno);
    }
    DosResult ReadFile(FileHandle handle, std::span<std::uint8_t> buffer, std::size_t& count) override {
        const ssize_t n = read(handle, buffer.data(), buffer.size());
        // The signed result is tested before the cast, since -1 would become a huge count. End of
        // file is success with a count of 0.
        count = n > 0 ? static_cast<std::size_t>(n) : 0;
        return n >= 0 ? 0 : DosError::ReadFault;
    }
    // A short write still returns 0, so callers must compare count with the size they passed.
    DosResult WriteFile(FileHandle handle, std::span<const std::uint8_t> data, std::size_t& count) override {
        const ssize_t n = write(handle, data.data(), data.size());
        count = n > 0 ? static_cast<std::size_t>(n) : 0;
        return n >= 0 ? 0 : DosError::WriteFault;
    }
    DosResult CloseFile(FileHandle handle) override {
        return close(handle) == 0 ? 0 : DosError::InvalidHandle;
    }
    DosResult DeleteFile(std::string_view path) override {
        return unlink(Host(path).c_str()) == 0 ? 0 : FromErrno(errno);
    }
    // Works only within one file system; across two, rename gives EXDEV and the caller gets
    // NotSameDevice.
    DosResult RenameFile(std::string_view from, std::string_view to) override {
        return rename(Host(from).c_str(), Host(to).c_str()) == 0 ? 0 : FromErrno(errno);
    }
    DosResult GetAttributes(std::string_view path, std::uint8_t& attributes) override {
        struct stat info {};
        // stat follows symbolic links, so a link to a directory reports Directory.
        if (stat(Host(path).c_str(), &info) != 0) {
            return FromErrno(errno);
        }
        attributes = S_ISDIR(info.st_mode) ? FileAttribute::Directory : FileAttribute::Archive;
        return 0;
    }
    DosResult CreateUniqueFile(std::string_view directory, std::string& fullName, FileHandle& handle) override {
        std::string pattern = Host(directory);
        // An empty directory gets no slash, which would otherwise move the file from the current
        // directory to the root.
        if (!pattern.empty() && pattern.back() != '/') {
            pattern += '/';
        }
        // mkstemp needs the six X at the end and replaces them; with the K they are the seven
        // characters taken back below.
        pattern += "KXXXXXX";
        std::string writable = pattern;
        handle = mkstemp(writable.data());
        if (handle < 0) {
            return FromErrno(errno);
        }
        fullName = std::string(directory) + writable.substr(writable.size() - 7);
        return 0;
    }
    std::int64_t FreeSpace(int) override {
        struct statvfs info {};
        if (statvfs(".", &info) != 0) {
            return -1;
        }
        // Both factors are widened before multiplying: 1000 free blocks of 4096 bytes give
        // 4096000. A result of -1 means the query failed.
        return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
    }
    std::optional<std::string> HostPath(std::string_view dosPath) override { return Host(dosPath); }

    std::optional<std::string> Environment(std::string_view name) override {
        // The copy supplies the terminating null that getenv needs and a string_view need not
        // have. A variable set to nothing yields an empty string, not nullopt.
        const char* value = getenv(std::string(name).c_str());
        if (value == nullptr) {
            return std::nullopt;
        }
        return std::string(value);
    }
    DosVersion Version() override { return DosVersion{5, 0}; }

private:
    // Drops whatever drive letter is given and turns the slashes, keeping case: C:\DOORS\A.DAT
    // becomes /DOORS/A.DAT, while C:A.DAT becomes A.DAT, relative to the working directory.
    static std::string Host(std::string_view dos) {
        if (dos.size() >= 2 && dos[1] == ':') {
            dos.remove_prefix(2);
        }
        std::string host(dos);
        for (char& c : host) {
            if (c == '\\') {
                c = '/';
            }
        }
        return host;
    }
};

}  // namespace

std::unique_ptr<DosServices> MakePosixDos() { return std::make_unique<PosixDos>(); }

}  // namespace korax::platform
