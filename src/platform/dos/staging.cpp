/*
 * Makes a private directory for extraction, moves acceptable results from it into the destination,
 * and clears away the rest. MakeStagingDirectory comes first, PlaceStaged then renames files
 * across, and RemoveStaging deletes what was left along with the directory. Both walks judge a
 * name by fstatat without following links, and open directories with O_NOFOLLOW relative to a
 * descriptor, so a link is not entered. PlaceStaged recurses to a limited depth, while
 * EmptyDirectory loops so that depth costs it no descriptors.
 */
#include "platform/dos/staging.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <random>

#include "platform/dos/directory_names.h"
#include "platform/dos/dos_names.h"

namespace korax::platform {

namespace {

constexpr int NameAttempts = 100;
constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The names of an opened directory ("." and ".." left out), in host-name
// order; none when it cannot be read to its end.
std::optional<std::vector<std::string>> NamesIn(int directory) {
    // Opened afresh for reading: the directory may be held by a path alone.
    const UniqueFd readable(openat(directory, ".", DirectoryFlags));
    std::vector<std::string> names;
    if (!readable.Valid() || !ForEachName(readable.Get(), [&names](std::string_view name) {
            names.emplace_back(name);
        })) {
        return std::nullopt;
    }
    // Sorting makes the order of placing, and of the left-out list, independent of the order in
    // which the file system lists names.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return HostNameBefore(a, b); });
    return names;
}

std::string Joined(const std::string& below, const std::string& name) {
    return below.empty() ? name : below + "/" + name;
}

// A regular file put in the place of a name of the destination, where
// nothing has the name or a regular file that is not read-only has it.
bool PutInPlace(int from, int to, const std::string& name) {
    struct stat existing {};
    if (fstatat(to, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        // A rename asks for rights on the directory, not on the file it replaces, so a read-only
        // file has to be ruled out here.
        if (!S_ISREG(existing.st_mode) || (existing.st_mode & S_IWUSR) == 0) {
            return false;
        }
        return renameat(from, name.c_str(), to, name.c_str()) == 0;
    }
    // The kernel refuses this rename if something has taken the name since the look above, so a
    // newcomer is not overwritten.
    if (renameat2(from, name.c_str(), to, name.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // Only these two errors mean that the flag itself is unsupported. Any other, such as EEXIST
    // for a name that has just appeared, is final.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the no-replace rename: looked at just before.
    return renameat(from, name.c_str(), to, name.c_str()) == 0;
}

// Brings one level across and calls itself for subdirectories, with `below` as the path for
// reports and depthLeft as the levels still allowed. With a maxDepth of 1, directory A is entered
// with 0 left, so its files are placed but A/B is reported as NotExtracted.
void PlaceDirectory(int from, int to, const std::string& below, int depthLeft,
                    std::vector<StagedLeftOut>& leftOut) {
    const std::optional<std::vector<std::string>> names = NamesIn(from);
    if (!names) {
        return;
    }
    for (const std::string& name : *names) {
        const std::string path = Joined(below, name);
        struct stat member {};
        if (fstatat(from, name.c_str(), &member, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        // A name with the staging prefix would be hidden from the DOS view once placed, so it
        // stays behind whatever its type.
        if (IsStagingName(name)) {
            leftOut.push_back({path, Placement::NotExtracted});
            continue;
        }
        if (S_ISDIR(member.st_mode)) {
            if (depthLeft <= 0) {
                leftOut.push_back({path, Placement::NotExtracted});
                continue;
            }
            struct stat existing {};
            if (fstatat(to, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
                // The new directory gets default rights, as reduced by the umask; the mode the
                // archive gave its own directory is not carried over.
                if (mkdirat(to, name.c_str(), 0777) != 0) {
                    leftOut.push_back({path, Placement::NotExtracted});
                    continue;
                }
            } else if (!S_ISDIR(existing.st_mode)) {
                leftOut.push_back({path, Placement::NotReplaced});
                continue;
            }
            // An archive may give a directory no rights for its owner.
            fchmodat(from, name.c_str(), (member.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
            const UniqueFd source(openat(from, name.c_str(), DirectoryFlags));
            // O_NOFOLLOW and O_DIRECTORY make this fail if the name has become a link or a file
            // since it was looked at.
            const UniqueFd target(openat(to, name.c_str(), DirectoryFlags));
            if (!target.Valid()) {
                leftOut.push_back({path, Placement::NotReplaced});
                continue;
            }
            if (source.Valid()) {
                PlaceDirectory(source.Get(), target.Get(), path, depthLeft - 1, leftOut);
            }
            continue;
        }
        // A link count above one means that the same file can be reached under another name, so
        // changes made there would show in the placed file.
        if (S_ISREG(member.st_mode) && member.st_nlink == 1) {
            if (!PutInPlace(from, to, name)) {
                leftOut.push_back({path, Placement::NotReplaced});
            }
            continue;
        }
        leftOut.push_back({path, Placement::NotExtracted});
    }
}

std::string RandomSuffix() {
    static constexpr char Characters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 random{std::random_device{}()};
    // The array's size counts the closing zero: 37 bytes less 2 gives 35, the index of the last
    // character.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof Characters) - 2);
    std::string suffix;
    for (int i = 0; i < 10; ++i) {
        suffix.push_back(Characters[pick(random)]);
    }
    return suffix;
}

}  // namespace

bool IsStagingName(std::string_view hostName) {
    return hostName.starts_with(StagingPrefix);
}

// Sets `name` only on success and `error` only on failure. The suffix is random, so a name already
// in use just costs another attempt; any other mkdirat error ends the search at once.
UniqueFd MakeStagingDirectory(int parent, std::string& name, int& error) {
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        const std::string candidate = std::string(StagingPrefix) + RandomSuffix();
        if (mkdirat(parent, candidate.c_str(), 0700) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            error = errno;
            return UniqueFd();
        }
        UniqueFd fd(openat(parent, candidate.c_str(), DirectoryFlags));
        struct stat status {};
        // Making and opening are two steps, and the name could change hands in between. The owner
        // is therefore checked on the opened descriptor, not on the name.
        if (!fd.Valid() || fstat(fd.Get(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != geteuid()) {
            // With a valid descriptor errno need not describe a refusal by type or owner, so
            // EACCES stands for it.
            error = fd.Valid() ? EACCES : errno;
            return UniqueFd();
        }
        name = candidate;
        return fd;
    }
    error = EEXIST;
    return UniqueFd();
}

std::vector<StagedLeftOut> PlaceStaged(int staging, int destination, int maxDepth) {
    std::vector<StagedLeftOut> leftOut;
    PlaceDirectory(staging, destination, "", maxDepth, leftOut);
    return leftOut;
}

// Walks depth first without recursion: it deletes the files of the current directory, goes down
// into the first subdirectory, and once a directory is empty climbs to its parent, removes it
// there and lists the parent anew. For A/B, `down` grows to A, B; B is removed from A, then A from
// the top, and an empty `down` ends the walk.
bool EmptyDirectory(int directory) {
    // One directory open at a time: an archive may nest directories far
    // deeper than the descriptors a process may hold.
    UniqueFd current(openat(directory, ".", DirectoryFlags));
    std::vector<std::string> down;  // the names from `directory` to `current`
    while (current.Valid()) {
        // Deleting names needs write and search rights on the directory that holds them.
        fchmod(current.Get(), S_IRWXU);
        const std::optional<std::vector<std::string>> names = NamesIn(current.Get());
        if (!names) {
            return false;
        }
        std::optional<std::string> subdirectory;
        for (const std::string& name : *names) {
            struct stat member {};
            if (fstatat(current.Get(), name.c_str(), &member, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            if (S_ISDIR(member.st_mode)) {
                // Remembering one is enough, since the parent is listed again after that one is
                // removed.
                if (!subdirectory) {
                    subdirectory = name;
                }
            } else if (unlinkat(current.Get(), name.c_str(), 0) != 0) {
                return false;
            }
        }
        if (subdirectory) {
            // An archive may give a directory no rights for its owner: it
            // could be neither read nor emptied.
            fchmodat(current.Get(), subdirectory->c_str(), S_IRWXU, AT_SYMLINK_NOFOLLOW);
            UniqueFd next(openat(current.Get(), subdirectory->c_str(), DirectoryFlags));
            if (!next.Valid()) {
                return false;
            }
            down.push_back(*subdirectory);
            current = std::move(next);
            continue;
        }
        if (down.empty()) {
            return true;
        }
        // The parent's descriptor was closed on the way down, so it is reached again through "..".
        UniqueFd up(openat(current.Get(), "..", DirectoryFlags));
        const std::string name = down.back();
        down.pop_back();
        if (!up.Valid() || unlinkat(up.Get(), name.c_str(), AT_REMOVEDIR) != 0) {
            return false;
        }
        current = std::move(up);
    }
    // Reached only when the top directory could not be opened; inside the loop `current` is
    // replaced by valid descriptors alone.
    return false;
}

// The contents are emptied through the descriptor, whatever the name now refers to. The name
// itself is removed only if its device and inode match those of the open directory.
bool RemoveStaging(int parent, const std::string& name, int staging) {
    const bool emptied = EmptyDirectory(staging);
    struct stat named {};
    struct stat open {};
    if (fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        fstat(staging, &open) != 0 || named.st_dev != open.st_dev || named.st_ino != open.st_ino) {
        return false;  // gone already, or another directory has the name now
    }
    return emptied && unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace korax::platform
