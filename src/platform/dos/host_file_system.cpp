/*
 * Presents host directories as DOS drives and answers questions about paths, entries, attributes
 * and free space in DOS terms. A DOS path goes through Parse into names, through OpenDirectory,
 * which opens directories one by one from the drive's root descriptor, and through Find, which
 * turns a DOS name into the host's. PathNamesOf goes the other way, from a host path to DOS names.
 * The lookups share the names lately delivered for a directory, so that an alias keeps its meaning
 * while the directory changes. Start-up has looser rules on drives and path length, and keeps
 * listings, until LeaveStartDirectory ends it.
 */
#include "platform/dos/host_file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "platform/dos/directory_names.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/host_errors.h"
#include "platform/dos/staging.h"
#include "platform/system/standard_error.h"

namespace korax::platform {

namespace {

constexpr std::size_t LabelLength = 11;
constexpr const char* DosAttribName = "user.DOSATTRIB";
// The bits that a stored DOS attribute may decide in Inspect. Read-only and directory are left out
// because they come from the host's mode and file type, whatever the stored value says.
constexpr std::uint8_t HostKeptBits =
    FileAttribute::Hidden | FileAttribute::System | FileAttribute::Archive;

// DOS paths are accepted with either separator; host paths are split by SplitHost instead, where a
// backslash is an ordinary character.
bool IsSeparator(char character) {
    return character == '\\' || character == '/';
}

// Keeps empty parts: "A\\B" gives "A" and "B", "A\\" gives "A" and an empty part, and an empty
// text gives one empty part. Parse relies on the last case to see that a path ends in a separator
// and so has no last name.
std::vector<std::string> SplitDos(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Runs one step past the last character, so that the end of the text closes the final part
    // just as a separator would.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsSeparator(text[i])) {
            parts.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// A host path's names: only '/' separates them ('\\' may be part of a name).
std::vector<std::string> SplitHost(std::string_view text) {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= text.size();) {
        // Without a further slash, find returns npos and min turns that into the end of the text;
        // start then moves past the size and the loop ends.
        const std::size_t slash = std::min(text.find('/', start), text.size());
        parts.emplace_back(text.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Resolves links, "." and ".." through realpath when the path exists. Otherwise the joined text is
// returned with only its trailing slashes removed, so Below can still compare it with a drive's
// directory.
std::string Absolute(const std::string& path, const std::string& base) {
    std::string absolute = !path.empty() && path.front() == '/' ? path : base + "/" + path;
    char resolved[PATH_MAX];
    if (realpath(absolute.c_str(), resolved) != nullptr) {
        return resolved;
    }
    // Stops at one character, so "/" itself is not reduced to an empty path.
    while (absolute.size() > 1 && absolute.back() == '/') {
        absolute.pop_back();
    }
    return absolute;
}

// Falls back to "/" when getcwd fails, for example because the working directory has been removed.
std::string WorkingDirectoryOfProcess() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string("/");
}

// The part of `path` below `root`, or none when it lies elsewhere.
std::optional<std::string> Below(const std::string& path, const std::string& root) {
    // The root already ends in a slash, so the separator test further down would not fit it:
    // "/etc" below "/" is "etc".
    if (root == "/") {
        return path.size() > 1 ? path.substr(1) : std::string();
    }
    if (path == root) {
        // An empty string means the root itself and counts as found; callers must test the
        // optional, not whether the text is empty.
        return std::string();
    }
    // The slash after the prefix matters: "/srv/ab" starts with "/srv/a" but does not lie below
    // it, while "/srv/a/b" gives "b".
    if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
        path[root.size()] == '/') {
        return path.substr(root.size() + 1);
    }
    return std::nullopt;
}

// A label as DOS keeps one: upper case, at most 11 characters, nothing that
// would act on a terminal.
std::string SanitisedLabel(const std::string& setting) {
    std::string label = UpperAscii(HostNameToCp437(setting).Text);
    for (char& character : label) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte < 0x20 || byte == 0x7F) {
            character = '_';
        }
    }
    // Cut after the conversion, so that the limit counts the characters of the converted text and
    // not the bytes of the setting.
    label.resize(std::min(label.size(), LabelLength));
    return label;
}

// The caller makes sure that at + width lies within the bytes and that width is at most 4. The
// bytes 34 12 (hex) with width 2 give 0x1234.
std::uint32_t ReadLittleEndian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        // Goes through unsigned char first; a plain char of 0x80 or more may be negative, and
        // widening it would set all the higher bits.
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

// The kernel resolves this path to the object the descriptor has open, so calls that take only a
// path can be used on a descriptor.
std::string ProcFdPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// getxattrat (Linux 6.13): an attribute read relative to a directory's
// descriptor, which the C library may not wrap yet. Its number is the same
// on every architecture but Alpha, which is left to the /proc way.
#if !defined(SYS_getxattrat) && !defined(__alpha__)
#define SYS_getxattrat 464
#endif

// Where a drive's file system can keep no user attributes at all, none is
// asked for.
bool KeepsNoUserAttributes(int fd) {
    struct statfs system {};
    if (fstatfs(fd, &system) != 0) {
        // An unknown file system counts as able to keep attributes; DosAttribOf stops asking by
        // itself once a read reports that they are not supported.
        return false;
    }
    constexpr long ExfatMagic = 0x2011BAB0;
    switch (system.f_type) {
        case MSDOS_SUPER_MAGIC:  // FAT, VFAT
        case ExfatMagic:
        case ISOFS_SUPER_MAGIC:
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Accepts two forms of the stored value: hexadecimal text such as "0x22", or a binary record after
// an empty or other text and its NUL. Only the low eight bits are returned, and anything malformed
// gives none, so that Inspect keeps the attributes it derives from the host.
std::optional<std::uint8_t> ParseDosAttrib(std::string_view value) {
    // The text ends at the first NUL or, without one, at the end of the value; the binary form
    // below needs that NUL to be there.
    const std::size_t end = std::min(value.find('\0'), value.size());
    const std::string_view text = value.substr(0, end);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint32_t bits = 0;
        std::size_t i = 2;
        // Reads at most eight digits, positions 2 to 9, which is what 32 bits hold. "0x22" gives
        // 2, then 2 << 4 | 2 = 0x22.
        for (; i < text.size() && i < 10; ++i) {
            const char c = text[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                break;
            }
            bits = bits << 4 | static_cast<std::uint32_t>(digit);
        }
        // No digit followed the prefix, so there is no number; without this test such a value
        // would read as "all attributes clear".
        if (i == 2) {
            return std::nullopt;
        }
        return static_cast<std::uint8_t>(bits & 0xFF);
    }
    // The binary form: the (empty) text, then a 16-bit version, the version
    // again in 32 bits, a 32-bit mask of the fields given and the 32-bit
    // attributes (versions 3 to 5).
    const std::size_t at = end + 1;
    // The fields take 2 + 4 + 4 + 4 = 14 bytes after the NUL. Checking the length here is what
    // lets the reads below go unchecked.
    if (end == value.size() || value.size() < at + 14) {
        return std::nullopt;
    }
    const std::uint32_t version = ReadLittleEndian(value, at, 2);
    // The 32-bit repeat of the version at offset 2 is skipped, which puts the mask at offset 6 and
    // the attributes at offset 10.
    const std::uint32_t validFields = ReadLittleEndian(value, at + 6, 4);
    // Bit 0 of the mask says that the attributes field is given; without it the last four bytes
    // mean nothing.
    if (version < 3 || version > 5 || (validFields & 1) == 0) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(ReadLittleEndian(value, at + 10, 4) & 0xFF);
}

// Packs local time as DOS does, date in the high word and time in the low one. 15 March 2024,
// 10:30:45 gives the date 44 << 9 | 3 << 5 | 15 = 0x586F and the time 10 << 11 | 30 << 5 | 22 =
// 0x53D6. Times outside 1980 to 2107 are held at the nearest end, because the year has only seven
// bits.
std::uint32_t PackedTimeOf(time_t when) {
    struct tm local {};
    if (localtime_r(&when, &local) == nullptr || local.tm_year + 1900 < 1980) {
        return (1u << 5 | 1u) << 16;  // 1 January 1980, midnight
    }
    if (local.tm_year + 1900 > 2107) {
        // The last moment the format can hold: 31 December 2107, 23:59:58.
        return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
    }
    const auto date = static_cast<std::uint32_t>((local.tm_year + 1900 - 1980) << 9 |
                                                 (local.tm_mon + 1) << 5 | local.tm_mday);
    // Seconds are stored halved, so 45 becomes 22. A leap second, 60, is first brought down to 59,
    // since 60 / 2 = 30 is not a valid value of the field.
    const auto time = static_cast<std::uint32_t>(local.tm_hour << 11 | local.tm_min << 5 |
                                                 std::min(local.tm_sec, 59) / 2);
    return date << 16 | time;
}

// Tries three sources in order: the names already delivered for this directory, then a lookup in
// its listing, then plain guesses when the directory can't be read. The delivered names come first
// because a fresh listing may give the same alias to another file.
std::optional<HostDirectory::Found> HostFileSystem::Find(HostDirectory& directory,
                                                         std::string_view dosName) {
    const std::string upper = UpperAscii(dosName);
    for (DeliveredNames& names : delivered_) {
        // Records are matched by device and inode, not by path, so the same directory is
        // recognised whichever way it was reached.
        if (names.Device != directory.Device || names.Inode != directory.Inode) {
            continue;
        }
        std::string host;
        // Names kept by Remember win over those of the last search.
        if (const auto remembered = names.Remembered.find(upper);
            remembered != names.Remembered.end()) {
            host = remembered->second;
        } else if (names.Search != nullptr) {
            if (const std::optional<std::uint32_t> entry = names.Search->DeliveredAs(upper)) {
                host = names.Search->HostName(names.Search->Entries[*entry]);
            }
        }
        if (host.empty()) {
            // BeginDelivery keeps one record for a directory, so there is no other to look at; a
            // name unknown to it goes on to the listing.
            break;
        }
        // Gone since: not found, rather than whatever holds that name now.
        struct stat info {};
        if (fstatat(directory.Fd.Get(), host.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return std::nullopt;
        }
        return HostDirectory::Found{host, upper};
    }
    if (EnsureListed(directory)) {
        // The match carries its own DOS name, which may differ from what was typed; callers keep
        // that one for the path they build.
        if (std::optional<NameMatch> match =
                LookUpName(directory.Names, dosName, ViewsOf(directory))) {
            return HostDirectory::Found{directory.Names[match->Index], std::move(match->DosName)};
        }
        return std::nullopt;
    }
    // A directory that may be entered but not read: only the name as typed
    // and in lower case can be tried.
    const std::string given = Cp437ToHostName(dosName);
    // For "README.TXT" this tries "README.TXT" and then "readme.txt". Only the letters A to Z are
    // lowered; other characters stay as converted.
    std::string lower = given;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    for (const std::string& candidate : {given, lower}) {
        struct stat info {};
        // A slash, "." or ".." would make fstatat look outside this one directory, so such
        // candidates are passed over.
        if (candidate.find('/') == std::string::npos && candidate != "." && candidate != ".." &&
            fstatat(directory.Fd.Get(), candidate.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            return HostDirectory::Found{candidate, upper};
        }
    }
    return std::nullopt;
}

// Fills directory.Names on first use and says whether they can be used. ReadTried is set before
// the attempt, so a directory that can't be read is tried once and not again until Enter resets
// it.
bool HostFileSystem::EnsureListed(HostDirectory& directory) const {
    if (!directory.ReadTried) {
        directory.ReadTried = true;
        if (!TakeStartListing(directory) && ReadEntries(directory) && keepStartListings_ &&
            !startUpOver_) {
            // The kept copy and this directory share one StartViews, so DOS names worked out for
            // one serve the other too.
            directory.Views = std::make_shared<StartViews>();
            startListings_.push_back(StartListing{directory.Device, directory.Inode,
                                                  directory.Modified, directory.Changed,
                                                  directory.Names, directory.Views});
        }
    }
    return directory.Listed;
}

// Reuses a listing read earlier in start-up if the directory's modification and change times are
// still the same. Enter takes those times before any entry is read, so a change made between the
// two shows as a difference the next time.
bool HostFileSystem::TakeStartListing(HostDirectory& directory) const {
    if (startUpOver_) {
        return false;
    }
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    for (auto at = startListings_.begin(); at != startListings_.end(); ++at) {
        if (at->Device != directory.Device || at->Inode != directory.Inode) {
            continue;
        }
        if (!same(at->Modified, directory.Modified) || !same(at->Changed, directory.Changed)) {
            // The erase invalidates the iterator, so the loop must be left at once.
            startListings_.erase(at);  // changed since: read again, and kept anew
            return false;
        }
        directory.Names = at->Names;
        directory.Views = at->Views;
        directory.Listed = true;
        return true;
    }
    return false;
}

// Works out the DOS names of a whole start-up listing on first demand and returns null where none
// are kept, which includes any time after start-up. The directory must have been listed, as the
// names are made from directory.Names. The result stays valid while some holder of the shared
// StartViews lives.
const std::vector<std::string>* HostFileSystem::ViewsOf(const HostDirectory& directory) const {
    if (directory.Views == nullptr || startUpOver_) {
        return nullptr;
    }
    StartViews& views = *directory.Views;
    if (!views.Made) {
        views.Names = DirectoryView(directory.Names);
        views.Made = true;
    }
    return &views.Names;
}

// Starts a new record of the names given out for a directory, with the newest at the front. An
// earlier record of the same directory is dropped whole, including what Remember added to it. With
// four kept, beginning a fifth directory drops the one begun longest ago.
void HostFileSystem::BeginDelivery(const HostDirectory& directory,
                                   std::shared_ptr<SearchSnapshot> search) {
    constexpr std::size_t Remembered = 4;
    for (auto at = delivered_.begin(); at != delivered_.end(); ++at) {
        if (at->Device == directory.Device && at->Inode == directory.Inode) {
            delivered_.erase(at);
            break;
        }
    }
    delivered_.push_front(DeliveredNames{directory.Device, directory.Inode, std::move(search), {}});
    if (delivered_.size() > Remembered) {
        delivered_.pop_back();
    }
}

// Ties a DOS name to a host name so that Find returns this entry later. Find looks names up in
// upper case, so dosName has to be given that way; a second call with the same name replaces the
// first.
void HostFileSystem::Remember(const HostDirectory& directory, const std::string& dosName,
                              const std::string& hostName) {
    auto known = std::find_if(delivered_.begin(), delivered_.end(), [&](const auto& names) {
        return names.Device == directory.Device && names.Inode == directory.Inode;
    });
    // A directory without a record gets one with no search behind it, which is why Find tests
    // Search for null. BeginDelivery puts it at the front, where it is picked up again.
    if (known == delivered_.end()) {
        BeginDelivery(directory, nullptr);
        known = delivered_.begin();
    }
    known->Remembered.insert_or_assign(dosName, hostName);
}

// Gives a path relative to the drive's directory, without a leading slash: Host "a/b" and name "c"
// give "a/b/c", and at the root, where Host is empty, just "c".
std::string HostDirectory::HostPathOf(std::string_view name) const {
    return Host.empty() ? std::string(name) : Host + "/" + std::string(name);
}

// Opens the drives' root directories once and then finds the starting place. StartAt has to come
// last, because it walks down from the root descriptors opened in the loop.
HostFileSystem::HostFileSystem(const DosSettings& settings)
    : keepStartListings_(settings.ListOnceDuringStartUp), opener_(settings.AllowOpenat2) {
    procAvailable_ = access("/proc/self/fd", F_OK) == 0;
    extendedAttributes_.fill(true);
    const std::string working =
        settings.WorkingDirectory.empty() ? WorkingDirectoryOfProcess() : settings.WorkingDirectory;
    // With no root set, drive C (index 2) shows the whole host file system. As soon as one root is
    // set, only the drives given are mapped and C gets no default.
    const bool anySet = std::any_of(settings.DriveRoots.begin(), settings.DriveRoots.end(),
                                    [](const std::string& root) { return !root.empty(); });
    for (int drive = 0; drive < DriveCount; ++drive) {
        const std::string root = anySet ? settings.DriveRoots[drive] : drive == 2 ? "/" : "";
        if (root.empty()) {
            continue;
        }
        Drive& entry = drives_[drive];
        entry.Mapped = true;
        entry.Access = settings.Access[drive];
        entry.HostRoot = Absolute(root, working);
        entry.Label = SanitisedLabel(settings.Labels[drive]);
        // O_PATH needs no permission to read the directory. If the open fails the drive stays
        // mapped, and RootOf reports it as not ready.
        entry.Root.Reset(open(entry.HostRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (entry.Root.Valid() && KeepsNoUserAttributes(entry.Root.Get())) {
            extendedAttributes_[drive] = false;
        }
    }
    // A working directory given in the settings is fixed; only one taken from the process is
    // followed when the process moves.
    followProcess_ = settings.WorkingDirectory.empty();
    seenWorkingDirectory_ = working;
    StartAt(working);
}

// Makes the drive and directory that contain a host directory the current ones. With C at "/" and
// D at "/srv/files", the directory "/srv/files/a" lies below both, and D wins with the longer
// root. On equal roots the first letter is kept.
void HostFileSystem::StartAt(const std::string& hostDirectory) {
    // The drive whose directory holds the working directory most closely,
    // else the first drive at its root.
    const std::string here = Absolute(hostDirectory, "/");
    std::size_t bestLength = 0;
    bool found = false;
    for (int drive = 0; drive < DriveCount; ++drive) {
        // Tests Mapped and not DriveExists, so start-up may begin on a drive without access;
        // LeaveHiddenDrive moves away from it afterwards.
        if (drives_[drive].Mapped && Below(here, drives_[drive].HostRoot) &&
            (!found || drives_[drive].HostRoot.size() > bestLength)) {
            current_ = drive;
            bestLength = drives_[drive].HostRoot.size();
            found = true;
        }
    }
    if (found) {
        Drive& drive = drives_[current_];
        // If a name on the way can't be given a DOS form, the list is empty and the drive stands
        // at its root.
        drive.Current =
            PathNamesOf(current_, *Below(here, drive.HostRoot)).value_or(std::vector<PathName>());
        drive.CurrentDirectory.clear();
        for (const PathName& name : drive.Current) {
            drive.CurrentDirectory += "\\" + name.Dos;
        }
        if (drive.CurrentDirectory.empty()) {
            drive.CurrentDirectory = "\\";
        }
        // Too long for a DOS current directory. Start-up may still work there, and Parse waives
        // its length limit for relative paths; after start-up the drive is put back to its root
        // right away.
        drive.DeepStart = drive.CurrentDirectory.size() > MaxCurrentDirectory;
        if (drive.DeepStart && startUpOver_) {
            LeaveStartDirectory();
        }
        if (startUpOver_) {
            LeaveHiddenDrive();
        }
        return;
    }
    for (int drive = 0; drive < DriveCount; ++drive) {
        if (drives_[drive].Mapped) {
            current_ = drive;
            break;
        }
    }
    if (startUpOver_) {
        LeaveHiddenDrive();
    }
}

// Moves from a drive that may not be seen to the root of the first one that may. If there is none,
// the current drive stays as it is.
void HostFileSystem::LeaveHiddenDrive() {
    if (DriveExists(current_)) {
        return;
    }
    for (int letter = 0; letter < DriveCount; ++letter) {
        if (DriveExists(letter)) {
            current_ = letter;
            drives_[letter].Current.clear();
            drives_[letter].CurrentDirectory = "\\";
            drives_[letter].DeepStart = false;
            return;
        }
    }
}

// Adopts a change of the process's working directory. It compares with the last one seen, not with
// the DOS current directory, so a directory or drive chosen through DOS stays in force until the
// process itself moves again.
void HostFileSystem::FollowWorkingDirectory() {
    if (!followProcess_) {
        return;
    }
    const std::string now = WorkingDirectoryOfProcess();
    if (now != seenWorkingDirectory_) {
        seenWorkingDirectory_ = now;
        StartAt(now);
    }
}

int HostFileSystem::CurrentDrive() {
    FollowWorkingDirectory();
    return current_;
}

// The drive must be a valid index; it is not checked here. The reference shows later changes of
// directory, so a caller that needs the old value has to copy it.
const std::string& HostFileSystem::CurrentDirectory(int drive) {
    FollowWorkingDirectory();
    return drives_[drive].CurrentDirectory;
}

// Takes any number, in range or not. A drive with access None counts as existing during start-up
// and disappears once startUpOver_ is set.
bool HostFileSystem::DriveExists(int drive) const {
    return drive >= 0 && drive < DriveCount && drives_[drive].Mapped &&
           (drives_[drive].Access != DriveAccess::None || !startUpOver_);
}

bool HostFileSystem::SelectDrive(int drive) {
    // A pending move of the process is taken in first; left for later, it would overwrite the
    // drive chosen here.
    FollowWorkingDirectory();
    if (!DriveExists(drive)) {
        return false;
    }
    current_ = drive;
    return true;
}

// Takes over an opened directory as its drive's current one, without changing the current drive.
// When the DOS path is too long it returns false and nothing has changed.
bool HostFileSystem::SetCurrentDirectory(const HostDirectory& directory) {
    FollowWorkingDirectory();
    std::string dos;
    for (const std::string& name : directory.Dos) {
        dos += "\\" + name;
    }
    if (dos.empty()) {
        dos = "\\";
    }
    if (dos.size() > MaxCurrentDirectory) {
        return false;
    }
    std::vector<PathName> names;
    const std::vector<std::string> hosts = SplitHost(directory.Host);
    // OpenDirectory adds one DOS name for each host name, so the two lists pair up by index. The
    // host names are kept so that later opens reach the same directory without looking the alias
    // up again. At the root, Dos is empty and the loop adds nothing.
    for (std::size_t i = 0; i < directory.Dos.size() && i < hosts.size(); ++i) {
        names.push_back(PathName{directory.Dos[i], hosts[i]});
    }
    Drive& drive = drives_[directory.Drive];
    drive.CurrentDirectory = std::move(dos);
    drive.Current = std::move(names);
    drive.DeepStart = false;
    return true;
}

// Ends start-up: kept listings are dropped, drives without access disappear, and a start directory
// too deep for DOS is given up for the root. StartAt calls it again when the process later moves
// to such a directory.
void HostFileSystem::LeaveStartDirectory() {
    // Set before LeaveHiddenDrive at the end, because DriveExists still accepts drives without
    // access until then.
    startUpOver_ = true;
    startListings_.clear();
    startListings_.shrink_to_fit();
    for (int letter = 0; letter < DriveCount; ++letter) {
        Drive& drive = drives_[letter];
        if (!drive.DeepStart) {
            continue;
        }
        WriteStandardError(std::string("korax: the start directory's DOS path is longer than ") +
                           std::to_string(2 + MaxCurrentDirectory) +
                           " characters; the caller starts at " + static_cast<char>('A' + letter) +
                           ":\\");
        drive.DeepStart = false;
        drive.Current.clear();
        drive.CurrentDirectory = "\\";
    }
    LeaveHiddenDrive();
}

// The current directory's names carry their host names, so it is opened by those and not searched
// for by DOS name.
DosResult HostFileSystem::OpenCurrentDirectory(int drive, HostDirectory& out) {
    FollowWorkingDirectory();
    return OpenDirectory(drive, drives_[drive].Current, out);
}

DosResult HostFileSystem::CheckDrive(int drive) {
    int fd = -1;
    return RootOf(drive, fd);
}

// Lends out the drive's root descriptor; the drive keeps ownership, so callers must not close it.
// The drive must be a valid index.
DosResult HostFileSystem::RootOf(int drive, int& fd) {
    // Never opened again by its path: whoever may write the directory above
    // a missing drive could put a link to anywhere in its place.
    const Drive& entry = drives_[drive];
    if (!entry.Root.Valid()) {
        return DosError::DriveNotReady;
    }
    fd = entry.Root.Get();
    return DosError::None;
}

// Splits a DOS path into a drive and the directory names from its root, without touching the disk
// for the names. With `last` given, the final part is returned there unresolved. From \\A\\B,
// "..\\X.TXT" gives the names A and the last name X.TXT.
DosResult HostFileSystem::Parse(std::string_view path, int& drive, std::vector<PathName>& names,
                                std::string* last, Namer namer) {
    // The length that counts is that of the path meant, once "." and ".."
    // are applied: "..\\..\\.." leads up from any depth, however long the
    // text that says so.
    drive = CurrentDrive();
    if (path.size() >= 2 && path[1] == ':') {
        const char letter = UpperAscii(path.substr(0, 1)).front();
        if (letter < 'A' || letter > 'Z') {
            return DosError::PathNotFound;
        }
        drive = letter - 'A';
        path.remove_prefix(2);
    }
    // The door itself may name a mapped drive even when access to it is None; another namer must
    // pass DriveExists.
    if (namer == Namer::Door ? !(drive >= 0 && drive < DriveCount && drives_[drive].Mapped)
                             : !DriveExists(drive)) {
        return DosError::PathNotFound;
    }
    names.clear();
    const bool absolute = !path.empty() && IsSeparator(path.front());
    if (absolute) {
        path.remove_prefix(1);
    } else {
        FollowWorkingDirectory();
        // A relative path starts from the current directory's names, which carry host names; the
        // parts added below have none, and that tells OpenDirectory to look them up.
        names = drives_[drive].Current;
    }
    std::vector<std::string> parts = path.empty() ? std::vector<std::string>() : SplitDos(path);
    // Taken off before "." and ".." are applied, so a last part of ".." comes back as that text.
    // After a trailing separator it is empty.
    if (last != nullptr) {
        *last = parts.empty() ? std::string() : parts.back();
        if (!parts.empty()) {
            parts.pop_back();
        }
    }
    for (std::string& part : parts) {
        if (part.empty() || part == ".") {
            continue;  // an empty name (two separators in a row) names nothing more
        }
        if (part == "..") {
            // At the root, ".." stays at the root, so a path can't climb above the drive.
            if (!names.empty()) {
                names.pop_back();
            }
            continue;
        }
        names.push_back(PathName{std::move(part), {}});
    }
    if (!absolute && drives_[drive].DeepStart) {
        return DosError::None;  // start-up's own files, in the start directory
    }
    // Counts the letter and colon, then one separator for each name: C:\\A\\B.TXT is 2 + (1 + 5) +
    // (1 + 1) = 10.
    std::size_t length = 2 + (last != nullptr ? 1 + last->size() : 0);
    for (const PathName& name : names) {
        length += 1 + name.Dos.size();
    }
    return length > MaxDosPath ? DosError::PathNotFound : DosError::None;
}

template <typename Take>
bool HostFileSystem::ForEachEntry(int directoryFd, Take take) const {
    return ForEachName(directoryFd, [&take](std::string_view name) {
        // A staging directory is an archiver's work in progress: never a
        // name of the DOS view, on this node or another.
        if (!IsStagingName(name)) {
            take(name);
        }
    });
}

// Replaces the directory's list with a fresh read. Names from a read that broke off are thrown
// away, since an alias depends on the other entries and a partial list could give a wrong one.
bool HostFileSystem::ReadEntries(HostDirectory& directory) const {
    directory.Names.clear();
    directory.Listed = false;
    const bool complete = ForEachEntry(directory.Fd.Get(), [&directory](std::string_view name) {
        directory.Names.emplace_back(name);
    });
    if (!complete) {
        directory.Names.clear();
        return false;
    }
    directory.Listed = true;
    return true;
}

// Reads the entries anew into the caller's list and leaves directory.Names alone. On false the
// list may hold part of the names.
bool HostFileSystem::ReadNames(const HostDirectory& directory, HostNameList& names) const {
    return ForEachEntry(directory.Fd.Get(), [&names](std::string_view name) { names.Add(name); });
}

UniqueFd HostFileSystem::OpenBeneath(int drive, std::string_view host, int flags, int& error) {
    int root = -1;
    if (RootOf(drive, root) != DosError::None) {
        // DosResultOf turns ENXIO into DriveNotReady, so a missing root reads the same here as
        // from RootOf.
        error = ENXIO;
        return UniqueFd();
    }
    return opener_.Open(root, host, flags, error);
}

// Walks from the drive's root one name at a time, since each DOS name can only be looked up in the
// directory before it. On failure `out` may be left at the last directory reached and must not be
// used.
DosResult HostFileSystem::OpenDirectory(int drive, const std::vector<PathName>& names,
                                        HostDirectory& out) {
    int root = -1;
    if (const DosResult result = RootOf(drive, root); result != DosError::None) {
        return result;
    }
    // Enter leaves Dos alone, so the names of an earlier path have to be cleared here before new
    // ones are appended.
    out = HostDirectory{};
    if (const DosResult result = Enter(drive, root, "", out); result != DosError::None) {
        return result;
    }
    for (const PathName& name : names) {
        const std::optional<HostDirectory::Found> found =
            name.Host.empty() ? Find(out, name.Dos)
                              : std::optional<HostDirectory::Found>({name.Host, name.Dos});
        if (!found) {
            return DosError::PathNotFound;
        }
        // Built from the root each time, because Enter opens relative to the drive's root and not
        // to the directory before.
        const std::string host = out.HostPathOf(found->HostName);
        if (const DosResult result = Enter(drive, root, host, out); result != DosError::None) {
            return result;
        }
        out.Dos.push_back(found->DosName);
    }
    return DosError::None;
}

// Makes `out` the directory `host` below the drive's directory; its entries
// are not read yet.
DosResult HostFileSystem::Enter(int drive, int root, const std::string& host, HostDirectory& out) {
    int error = 0;
    UniqueFd fd = opener_.Open(root, host, O_RDONLY | O_DIRECTORY, error);
    // A directory may allow passing through but not reading. An O_PATH descriptor still serves
    // fstatat, and Find then falls back to guessing names.
    if (!fd.Valid() && error == EACCES) {
        fd = opener_.Open(root, host, O_PATH | O_DIRECTORY, error);
    }
    struct stat status {};
    if (!fd.Valid() || fstat(fd.Get(), &status) != 0) {
        return error == ENOENT || error == ENOTDIR || error == ELOOP
                   ? DosError::PathNotFound
                   : DosResultOf(error, HostCall::Directory);
    }
    out.Drive = drive;
    out.Fd = std::move(fd);
    out.Host = host;
    out.Device = status.st_dev;
    out.Inode = status.st_ino;
    out.Modified = status.st_mtim;
    out.Changed = status.st_ctim;
    // The object is reused from one directory to the next, so the previous listing, its views and
    // the read mark must go, or Find would search the wrong names.
    out.Names.clear();
    out.Views.reset();
    out.ReadTried = false;
    out.Listed = false;
    return DosError::None;
}

// Finds what a path names, with its parent directory open. A missing last name is no error: the
// result is still None, Exists is not set, and the target carries the names a new entry would get.
// A missing directory on the way is an error.
DosResult HostFileSystem::Locate(std::string_view path, HostTarget& target, Namer namer) {
    int drive = 0;
    std::vector<PathName> names;
    if (const DosResult result = Parse(path, drive, names, nullptr, namer);
        result != DosError::None) {
        return result;
    }
    target = HostTarget{};
    // The root has no parent, so Parent is the root directory itself and there is no last name.
    if (names.empty()) {
        target.IsRoot = true;
        target.Exists = true;
        return OpenDirectory(drive, names, target.Parent);
    }
    const PathName last = std::move(names.back());
    names.pop_back();
    if (const DosResult result = OpenDirectory(drive, names, target.Parent);
        result != DosError::None) {
        return result;
    }
    if (!last.Host.empty()) {
        // A name of the current directory: the directory the caller entered.
        struct stat status {};
        if (fstatat(target.Parent.Fd.Get(), last.Host.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            target.Exists = true;
            target.HostName = last.Host;
            target.DosName = last.Dos;
        }
        return DosError::None;
    }
    if (std::optional<HostDirectory::Found> found = Find(target.Parent, last.Dos)) {
        target.Exists = true;
        target.HostName = std::move(found->HostName);
        target.DosName = std::move(found->DosName);
    } else {
        // The host name is left empty when NewHostName offers none, so a caller about to create
        // the entry has to check for that.
        target.HostName = NewHostName(last.Dos).value_or("");
        target.DosName = UpperAscii(last.Dos);
    }
    return DosError::None;
}

// Reads the stored DOS attributes of an entry, or of the descriptor itself when name is empty.
// None means that there is nothing usable, whatever the reason, and Inspect then goes by the
// host's own attributes.
std::optional<std::uint8_t> HostFileSystem::DosAttribOf(int directoryFd, const std::string& name,
                                                        int drive) {
    if (!extendedAttributes_[drive]) {
        return std::nullopt;
    }
    char value[256];
    ssize_t length = -1;
    bool asked = false;
#ifdef SYS_getxattrat
    // Relative to the directory, which is already confined: no path is
    // walked again. An entry is read as it is (a link is not followed); a
    // link's target comes as an O_PATH descriptor, which getxattrat does
    // not take, and goes the /proc way.
    if (attributeAtWorks_ && !name.empty()) {
        // Laid out as the kernel expects it: the buffer's address in 64 bits on every
        // architecture, its size, and flags that are zero for a read.
        struct {
            std::uint64_t Value;
            std::uint32_t Size;
            std::uint32_t Flags;
        } arguments{reinterpret_cast<std::uintptr_t>(value), sizeof value, 0};
        length = syscall(SYS_getxattrat, directoryFd, name.c_str(), AT_SYMLINK_NOFOLLOW,
                         DosAttribName, &arguments, sizeof arguments);
        asked = !(length < 0 && errno == ENOSYS);
        attributeAtWorks_ = asked;  // an older kernel: the /proc way from now on
    }
#endif
    if (!asked) {
        if (!procAvailable_) {
            return std::nullopt;
        }
        // The directory's descriptor seen through /proc names the same,
        // already confined, directory.
        const std::string path =
            name.empty() ? ProcFdPath(directoryFd) : ProcFdPath(directoryFd) + "/" + name;
        // For the descriptor itself the /proc entry is a link that must be followed, hence
        // getxattr. For a name in the directory lgetxattr leaves the last part unfollowed, as the
        // direct call does.
        length = name.empty() ? getxattr(path.c_str(), DosAttribName, value, sizeof value)
                              : lgetxattr(path.c_str(), DosAttribName, value, sizeof value);
    }
    if (length < 0) {
        // Only a lack of support turns the whole drive off. An entry without the attribute, or
        // with a value longer than the buffer, gives none for itself alone.
        if (errno == ENOTSUP || errno == ENOSYS) {
            extendedAttributes_[drive] = false;  // this file system keeps none: stop asking
        }
        return std::nullopt;
    }
    return ParseDosAttrib(std::string_view(value, static_cast<std::size_t>(length)));
}

// Fills in the DOS view of one entry and returns 0 or an errno. Type, size and time come from the
// host, following a link on this drive; the stored DOS attributes are then laid over them.
int HostFileSystem::Inspect(const HostDirectory& directory, const std::string& name,
                            EntryInfo& info) {
    struct stat status {};
    if (fstatat(directory.Fd.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    info = EntryInfo{};
    std::optional<std::uint8_t> dosAttrib;
    if (S_ISLNK(status.st_mode)) {
        // A link shows what it leads to on this drive; one that leads nowhere
        // on it is a system entry, which listings leave out.
        int error = 0;
        const UniqueFd target =
            OpenBeneath(directory.Drive, directory.HostPathOf(name), O_PATH, error);
        struct stat followed {};
        if (!target.Valid() || fstat(target.Get(), &followed) != 0) {
            info.Attribute = FileAttribute::System;
            info.PackedTime = PackedTimeOf(status.st_mtime);
            info.Device = status.st_dev;
            info.Inode = status.st_ino;
            // Returns success with the link's own time and identity, so one broken link does not
            // make the inspection fail.
            return 0;
        }
        status = followed;
        if (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) {
            dosAttrib = DosAttribOf(target.Get(), "", directory.Drive);
        }
    } else if (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) {
        dosAttrib = DosAttribOf(directory.Fd.Get(), name, directory.Drive);
    }
    info.Attribute = S_ISDIR(status.st_mode)   ? FileAttribute::Directory
                     : S_ISREG(status.st_mode) ? FileAttribute::Archive
                                               : FileAttribute::System;
    if ((status.st_mode & S_IWUSR) == 0) {
        info.Attribute |= FileAttribute::ReadOnly;
    }
    // Goes by the entry's own name, so a link called ".x" is hidden whatever its target is called.
    if (!name.empty() && name.front() == '.') {
        info.Attribute |= FileAttribute::Hidden;
    }
    if (dosAttrib) {
        // Replaces the three bits instead of adding to them: a dot file whose stored value has
        // only the archive bit is no longer hidden, while read-only and directory stay as derived
        // from the host.
        info.Attribute = static_cast<std::uint8_t>((info.Attribute & ~HostKeptBits) |
                                                   (*dosAttrib & HostKeptBits));
    }
    info.Size = S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size) : 0;
    info.PackedTime = PackedTimeOf(status.st_mtime);
    info.Device = status.st_dev;
    info.Inode = status.st_ino;
    return 0;
}

// Describes a directory already open by its descriptor. The attribute is plain Directory, without
// the read-only, hidden or stored bits that Inspect works out.
int HostFileSystem::InspectDirectory(int fd, EntryInfo& info) const {
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        return errno;
    }
    info = EntryInfo{};
    info.Attribute = FileAttribute::Directory;
    info.PackedTime = PackedTimeOf(status.st_mtime);
    info.Device = status.st_dev;
    info.Inode = status.st_ino;
    return 0;
}

// Gives the DOS path of a host directory after resolving links, or none when no visible drive
// holds it or a name has no DOS form. The drive with the longest root is taken, as in StartAt.
std::optional<std::string> HostFileSystem::DosPathOfHost(std::string_view hostPath) {
    const std::string path = Absolute(std::string(hostPath), WorkingDirectoryOfProcess());
    int best = -1;
    for (int drive = 0; drive < DriveCount; ++drive) {
        if (DriveExists(drive) && Below(path, drives_[drive].HostRoot) &&
            (best < 0 || drives_[drive].HostRoot.size() > drives_[best].HostRoot.size())) {
            best = drive;
        }
    }
    if (best < 0) {
        return std::nullopt;
    }
    const std::optional<std::vector<PathName>> names =
        PathNamesOf(best, *Below(path, drives_[best].HostRoot));
    if (!names) {
        return std::nullopt;
    }
    std::string dos = std::string(1, static_cast<char>('A' + best)) + ":";
    for (const PathName& name : *names) {
        dos += "\\" + name.Dos;
    }
    // Only the letter and colon are there, so the path is the drive's root and needs its
    // backslash.
    if (dos.size() == 2) {
        dos += "\\";
    }
    return dos;
}

// Like DosPathOfHost, but for an entry of any kind, which need not be a directory. Only the parent
// is resolved, so a link as the last name keeps its own name and is not replaced by its target.
std::optional<std::string> HostFileSystem::DosPathOfEntry(std::string_view hostPath) {
    std::string path(hostPath);
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const std::size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    // Without a real last name to keep, as for "/", "name" or "a/..", the whole path is resolved
    // instead.
    if (slash == std::string::npos || last == "." || last == ".." || last.empty()) {
        return DosPathOfHost(path);
    }
    const std::string parent =
        Absolute(slash == 0 ? "/" : path.substr(0, slash), WorkingDirectoryOfProcess());
    // A parent of "/" is dropped before joining; otherwise "/x" would become "//x" and no longer
    // match below a drive's directory.
    const std::string full = (parent == "/" ? "" : parent) + "/" + last;
    int best = -1;
    for (int drive = 0; drive < DriveCount; ++drive) {
        // Tests Mapped alone, so entries on a drive without access get a DOS path here even after
        // start-up, unlike in DosPathOfHost.
        if (drives_[drive].Mapped && Below(full, drives_[drive].HostRoot) &&
            (best < 0 || drives_[drive].HostRoot.size() > drives_[best].HostRoot.size())) {
            best = drive;
        }
    }
    if (best < 0) {
        return std::nullopt;
    }
    const std::optional<std::vector<PathName>> names =
        PathNamesOf(best, *Below(full, drives_[best].HostRoot), true);
    if (!names) {
        return std::nullopt;
    }
    std::string dos = std::string(1, static_cast<char>('A' + best)) + ":";
    for (const PathName& name : *names) {
        dos += "\\" + name.Dos;
    }
    return dos.size() == 2 ? dos + "\\" : dos;
}

// Walks a host path down from the drive's root and finds the DOS name of each part in its own
// directory, because an alias depends on the entries beside it. One part that is missing or has no
// DOS name makes the whole result none.
std::optional<std::vector<PathName>> HostFileSystem::PathNamesOf(int drive,
                                                                 const std::string& below,
                                                                 bool lastIsAnyEntry) {
    HostDirectory directory;
    int root = -1;
    if (RootOf(drive, root) != DosError::None ||
        Enter(drive, root, "", directory) != DosError::None) {
        return std::nullopt;
    }
    std::vector<PathName> names;
    const std::vector<std::string> parts = SplitHost(below);
    for (const std::string& name : parts) {
        if (name.empty()) {
            continue;
        }
        std::string view;
        if (EnsureListed(directory)) {
            const auto at = std::find(directory.Names.begin(), directory.Names.end(), name);
            if (at == directory.Names.end()) {
                return std::nullopt;
            }
            view = DosNameOf(directory.Names,
                             static_cast<std::size_t>(at - directory.Names.begin()),
                             ViewsOf(directory));
        } else {
            // A directory that may be entered but not read (a 0711 /home):
            // a plain 8.3 name is its own DOS name, and is found again by it.
            const Cp437Name form = HostNameToCp437(name);
            view = UpperAscii(form.Text);
            // The name must lead back to an entry: "home" becomes HOME, which Find reaches through
            // its lower-case try.
            if (!form.Showable || !IsValid83(view) || !Find(directory, view)) {
                view.clear();
            }
        }
        if (view.empty()) {
            return std::nullopt;
        }
        // An alias changes with the directory's contents: another entry
        // made beside this one later must not take its name over.
        if (view != UpperAscii(name)) {
            Remember(directory, view, name);
        }
        // Compared by address, not by text: in "a/b/a" the first name equals the last one but is
        // not the end of the path.
        const bool last = &name == &parts.back();
        // The last name is entered as well unless any entry will do; that is what makes a plain
        // file fail for a directory path.
        if (!(last && lastIsAnyEntry) &&
            Enter(drive, root, directory.HostPathOf(name), directory) != DosError::None) {
            return std::nullopt;
        }
        names.push_back(PathName{std::move(view), name});
    }
    return names;
}

// Asks the kernel where an open descriptor lies now, and falls back to the drive's directory
// joined with the given path when /proc gives no answer.
std::string HostFileSystem::RealHostPath(int fd, int drive, std::string_view host) const {
    char buffer[PATH_MAX];
    const ssize_t length = readlink(ProcFdPath(fd).c_str(), buffer, sizeof buffer - 1);
    // Descriptors that are not files read as text without a leading slash, which is no path.
    // readlink adds no terminating zero, so the length is passed on.
    if (length > 0 && buffer[0] == '/') {
        return std::string(buffer, static_cast<std::size_t>(length));
    }
    const std::string& root = drives_[drive].HostRoot;
    if (host.empty()) {
        return root;
    }
    return (root == "/" ? std::string() : root) + "/" + std::string(host);
}

// Bytes free to an ordinary user, as f_bavail leaves out the blocks reserved for the superuser; -1
// means that the drive is missing or can't be asked.
std::int64_t HostFileSystem::FreeSpace(int drive) {
    int root = -1;
    if (!DriveExists(drive) || RootOf(drive, root) != DosError::None) {
        return -1;
    }
    struct statvfs info {};
    if (fstatvfs(root, &info) != 0) {
        return -1;
    }
    const unsigned long long blocks = info.f_bavail;
    const unsigned long long size = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    const auto largest = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    // Dividing first avoids an overflow in the product: with blocks of 4096 bytes, a count above
    // largest / 4096 returns the largest value, while 1000 blocks give 4096000.
    if (size != 0 && blocks > largest / size) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(blocks * size);
}

}  // namespace korax::platform
