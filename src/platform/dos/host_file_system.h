// The drives of the DOS view and the way from a DOS path to the host object
// it names.
//
// Drive letters map to host directories; each drive keeps its current
// directory in DOS form ("\WORK\SUB"). A DOS path is taken apart as text:
// "\" and "/" separate, "." and ".." are applied to the names ("..", at a
// drive's root, stays there), and a relative path starts at its drive's
// current directory. Each name is then found in its host directory through
// the 8.3 view. Every host access below a drive's directory goes through the
// confined opener, so nothing outside a drive is ever reached. Drive
// numbers here count from 0 for A.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos/confined_open.h"
#include "platform/dos/dos_services.h"
#include "platform/dos/posix_dos.h"
#include "platform/dos/search_snapshot.h"
#include "platform/system/unique_fd.h"

namespace korax::platform {

constexpr int DriveCount = 26;
// The longest DOS path the door handles ("C:\..." included); a longer one is
// refused rather than cut, since a cut one would name another file.
constexpr std::size_t MaxDosPath = 255;
// The longest current directory ("\..." without the drive): one that leaves
// room for a backslash and an 8.3 name within MaxDosPath, so that whatever
// the caller meets in it can still be named.
constexpr std::size_t MaxCurrentDirectory = MaxDosPath - 2 - 1 - 12;

// The DOS names of a directory's entries (DirectoryView), made when first
// asked for and kept with start-up's listing of the directory.
struct StartViews {
    std::vector<std::string> Names;
    bool Made = false;
};

// One opened host directory on a drive. Its entries are read when a name
// must be looked up in them, and then only once.
struct HostDirectory {
    int Drive = 0;
    std::string Host;              // below the drive's directory, '/'-separated; "" for its root
    std::vector<std::string> Dos;  // the DOS names of the path from the root
    UniqueFd Fd;
    dev_t Device = 0;
    ino_t Inode = 0;
    timespec Modified{};  // the directory's times when it was opened
    timespec Changed{};
    std::vector<std::string> Names;  // the entries, "." and ".." left out
    std::shared_ptr<StartViews> Views;  // while start-up keeps the listing
    bool ReadTried = false;
    bool Listed = false;  // the entries were read (false: it may be entered but not read)

    struct Found {
        std::string HostName;
        std::string DosName;
    };
    std::string HostPathOf(std::string_view name) const;
};

// One name of a DOS path. Host is the host name when it is known already:
// the names of a drive's current directory keep naming the directories the
// caller changed into, even when a change of their parents renumbers the
// aliases they are shown by.
struct PathName {
    std::string Dos;
    std::string Host;
};

// A DOS path resolved up to its last name.
struct HostTarget {
    HostDirectory Parent;  // the directory holding the last name; the root for the root
    bool IsRoot = false;
    bool Exists = false;
    std::string HostName;  // the existing entry, or the name to create (empty: DOS refuses it)
    std::string DosName;   // the entry's DOS name, or the name as given
};

// What the door shows of a host entry.
struct EntryInfo {
    std::uint8_t Attribute = 0;
    std::uint32_t PackedTime = 0;
    std::uint64_t Size = 0;
    dev_t Device = 0;  // of the object named, links followed
    ino_t Inode = 0;
};

// Who names a path: the caller, or the door itself for its own files (the
// board's program directories), which may lie on a drive with access none.
enum class Namer { Caller, Door };

class HostFileSystem {
  public:
    explicit HostFileSystem(const DosSettings& settings);

    int CurrentDrive();
    // A drive the caller can name: mapped, and with access none only while
    // start-up reads the door's own files.
    bool DriveExists(int drive) const;
    DriveAccess AccessOf(int drive) const { return drives_[drive].Access; }
    bool SelectDrive(int drive);
    // The DOS form of a drive's current directory, "\" for the root.
    const std::string& CurrentDirectory(int drive);
    // Makes an opened directory the drive's current one; false when its DOS
    // form would be longer than MaxCurrentDirectory.
    bool SetCurrentDirectory(const HostDirectory& directory);
    // Start-up is over. A door started in a directory too deep for a current
    // one keeps it as such while start-up reads DOOR.SYS and the board's
    // files there; from now on the caller works at that drive's root. Drives
    // with access none are the caller's no more: a start on one moves the
    // caller to the root of the first drive that is not.
    void LeaveStartDirectory();
    DosResult OpenCurrentDirectory(int drive, HostDirectory& out);
    const std::string& Label(int drive) const { return drives_[drive].Label; }
    // 0 when the drive's directory can be reached, "drive not ready" otherwise.
    DosResult CheckDrive(int drive);

    // Takes a DOS path apart: the drive and the canonical names from the
    // root. With `last`, the last name is given back as typed instead (the
    // pattern of a search). 0, or the DOS result for a path that cannot be.
    DosResult Parse(std::string_view path, int& drive, std::vector<PathName>& names,
                    std::string* last = nullptr, Namer namer = Namer::Caller);
    // Opens the directory that the names lead to from the root.
    DosResult OpenDirectory(int drive, const std::vector<PathName>& names, HostDirectory& out);
    // Resolves a path to the directory of its last name and finds that name.
    DosResult Locate(std::string_view path, HostTarget& target, Namer namer = Namer::Caller);

    // The entry a DOS name names in a directory: the file a search of the
    // directory last delivered under that name, else by LookUpName.
    std::optional<HostDirectory::Found> Find(HostDirectory& directory, std::string_view dosName);
    // Reads a directory's entries once; false when it cannot be read.
    bool EnsureListed(HostDirectory& directory) const;
    // Reads a directory's entries ("." and ".." left out) into a compact
    // list, for a search; false when it cannot be read to its end.
    bool ReadNames(const HostDirectory& directory, HostNameList& names) const;
    // A search of a directory begins, and delivers one name for one host file.
    // Until the next search of the same directory, that name keeps meaning
    // that file, though later changes renumber the directory's aliases: what
    // DEL, REN or COPY do to the entries of a search lands on those files.
    // The search's snapshot records what it delivered.
    void BeginDelivery(const HostDirectory& directory, std::shared_ptr<SearchSnapshot> search);
    // A name the door was handed in a DOS path of a host directory (TEMP,
    // PATH) keeps naming that directory in the same way, until the
    // directory holding it is searched again.
    void Remember(const HostDirectory& directory, const std::string& dosName,
                  const std::string& hostName);

    // Opens a host path below a drive's directory, confined to it.
    UniqueFd OpenBeneath(int drive, std::string_view host, int flags, int& error);
    // Looks at an entry of an opened directory; the errno when it cannot.
    int Inspect(const HostDirectory& directory, const std::string& name, EntryInfo& info);
    // The same for a directory itself, shown as "." or "..".
    int InspectDirectory(int fd, EntryInfo& info) const;

    // The DOS form ("C:\SRV\BBS") of a host path that lies on a drive.
    std::optional<std::string> DosPathOfHost(std::string_view hostPath);
    // The same for any entry, a file or a link included: the link itself is
    // named, not what it leads to.
    std::optional<std::string> DosPathOfEntry(std::string_view hostPath);
    // The host path of an opened directory or file (through /proc), or the
    // drive's directory joined with `host` when that cannot be read.
    std::string RealHostPath(int fd, int drive, std::string_view host) const;
    // Free bytes of a drive, -1 when they cannot be read.
    std::int64_t FreeSpace(int drive);

  private:
    struct Drive {
        bool Mapped = false;
        DriveAccess Access = DriveAccess::Write;
        std::string HostRoot;  // absolute
        std::string Label;
        std::string CurrentDirectory = "\\";
        std::vector<PathName> Current;  // the same, name by name
        UniqueFd Root;
        // The current directory is the start directory, deeper than a
        // current directory may be: until start-up is over, relative names
        // are found in it whatever the length of its DOS form.
        bool DeepStart = false;
    };
    // The drive's directory as opened at start; a drive whose directory
    // could not be opened then is not ready for the whole run.
    DosResult RootOf(int drive, int& fd);
    // The current drive and directory from a host working directory.
    void StartAt(const std::string& hostDirectory);
    // Once start-up is over, a current drive the caller cannot name gives
    // way to the root of the first one the caller can.
    void LeaveHiddenDrive();
    // The DOS names of a host path below a drive's directory.
    // With `lastIsAnyEntry`, the last name may be a file (or a link), which
    // is named but not entered.
    std::optional<std::vector<PathName>> PathNamesOf(int drive, const std::string& below,
                                                     bool lastIsAnyEntry = false);
    // When the start was the process's working directory and that has been
    // changed since (the door itself never changes it), the DOS view follows.
    void FollowWorkingDirectory();
    bool ReadEntries(HostDirectory& directory) const;
    // The names start-up listed of the directory, when it is unchanged since.
    bool TakeStartListing(HostDirectory& directory) const;
    // The directory's DOS names kept with start-up's listing; none after it.
    const std::vector<std::string>* ViewsOf(const HostDirectory& directory) const;
    // Calls `take` for each entry of the directory but "." and ".."; false
    // when the directory cannot be read to its end.
    template <typename Take>
    bool ForEachEntry(int directoryFd, Take take) const;
    DosResult Enter(int drive, int root, const std::string& host, HostDirectory& out);
    std::optional<std::uint8_t> DosAttribOf(int directoryFd, const std::string& name, int drive);

    std::array<Drive, DriveCount> drives_;
    struct DeliveredNames {
        dev_t Device;
        ino_t Inode;
        std::shared_ptr<SearchSnapshot> Search;  // none when only names were remembered
        std::unordered_map<std::string, std::string> Remembered;  // host names by DOS name
    };
    std::deque<DeliveredNames> delivered_;  // the directories searched last, latest first
    // Start-up names its files (DOOR.SYS, CONFIG.QX, the board's tables) by
    // paths from a drive's root, each walked name by name; while it does,
    // a directory it passes is listed once. A listing is kept by the
    // directory's identity and times, served only while both are the same,
    // and forgotten when start-up is over: from then on every lookup reads
    // the directory as it is, changes by other nodes included.
    struct StartListing {
        dev_t Device;
        ino_t Inode;
        timespec Modified;
        timespec Changed;
        std::vector<std::string> Names;
        std::shared_ptr<StartViews> Views;
    };
    bool keepStartListings_ = false;
    mutable std::vector<StartListing> startListings_;

    int current_ = 2;  // C
    bool startUpOver_ = false;
    bool followProcess_ = false;
    std::string seenWorkingDirectory_;
    ConfinedOpener opener_;
    bool procAvailable_ = false;   // /proc/self/fd, through which attributes are read
    bool attributeAtWorks_ = true;  // the kernel has getxattrat
    std::array<bool, DriveCount>
        extendedAttributes_{};  // off once a drive's file system keeps none
};

// The DOS attributes held in a user.DOSATTRIB value (the text form "0x20",
// or the binary form of versions 3 to 5); none when it holds none.
std::optional<std::uint8_t> ParseDosAttrib(std::string_view value);

// The DOS packed date and time of a host time stamp (local time), held to
// the years DOS can show.
std::uint32_t PackedTimeOf(time_t when);

}  // namespace korax::platform
