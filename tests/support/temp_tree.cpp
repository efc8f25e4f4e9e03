/*
 * Makes a randomly named tree under /tmp, fills it at a test's request, and removes it in the
 * destructor. Files, directories and links get their missing parents first. A failed symlink
 * throws, while failures of chmod, utimensat and the parents' mkdir pass unreported.
 */
#include "support/temp_tree.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace korax::testing {

namespace {

constexpr char NameCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// A fresh directory under a name no other directory has had a moment ago.
// Only upper-case letters and digits, so that no sibling differs from it in
// case alone (which would give one of the two an alias).
std::string MakeRoot() {
    std::random_device seed;
    std::mt19937 random(seed());
    // sizeof counts the closing NUL: 37 bytes less 2 gives 35, the index of 'Z'.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof NameCharacters - 2);
    for (int attempt = 0; attempt < 10000; ++attempt) {
        std::string path = "/tmp/KXT";
        for (int i = 0; i < 5; ++i) {
            path.push_back(NameCharacters[pick(random)]);
        }
        // mkdir is itself the test for a free name, so two processes cannot both get one; only
        // EEXIST is worth another try.
        if (mkdir(path.c_str(), 0700) == 0) {
            return path;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    throw std::runtime_error("cannot make a temporary directory in /tmp");
}

void MakeParents(const std::string& path) {
    // Starting at 1 passes over the leading slash. For /tmp/KXT00000/a/b.txt this makes /tmp,
    // /tmp/KXT00000 and /tmp/KXT00000/a, but not b.txt; directories that exist just fail with
    // EEXIST.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0777);
    }
}

// Read-only directories must not stop the clean-up. Only directories are
// made writable: chmod follows links, and a test's links may lead anywhere.
int MakeWritable(const char* path, const struct stat*, int type, struct FTW*) {
    if (type == FTW_D || type == FTW_DNR) {
        chmod(path, 0700);
    }
    return 0;
}

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
}

}  // namespace

TempTree::TempTree() : root_(MakeRoot()) {}

TempTree::~TempTree() {
    // Deleting an entry needs write permission on its directory, so the chmod pass comes first.
    // FTW_DEPTH then visits contents before their directory, which must be empty to go, and
    // FTW_PHYS keeps both walks from following links out of the tree.
    nftw(root_.c_str(), MakeWritable, 16, FTW_PHYS);
    nftw(root_.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempTree::DosRoot() const {
    return "C:\\TMP\\" + root_.substr(root_.rfind('/') + 1);
}

std::string TempTree::File(const std::string& relative, const std::string& content) const {
    const std::string path = Path(relative);
    MakeParents(path);
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

void TempTree::Directory(const std::string& relative) const {
    // The added slash makes the last name count as a parent, so it is created too.
    MakeParents(Path(relative) + "/");
}

void TempTree::Link(const std::string& relative, const std::string& target) const {
    const std::string path = Path(relative);
    MakeParents(path);
    if (symlink(target.c_str(), path.c_str()) != 0) {
        throw std::runtime_error("symlink failed: " + path);
    }
}

void TempTree::Touch(const std::string& relative, int year, int month, int day, int hour,
                     int minute) const {
    struct tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    // -1 leaves it to mktime to find whether daylight saving time applies.
    local.tm_isdst = -1;
    const time_t when = mktime(&local);
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, Path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void TempTree::ReadOnly(const std::string& relative) const {
    struct stat status {};
    stat(Path(relative).c_str(), &status);
    // Clears the write bits alone: 0644 becomes 0444.
    chmod(Path(relative).c_str(), status.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
}

bool TempTree::Exists(const std::string& relative) const {
    struct stat status {};
    // lstat looks at the link itself, so a dangling link exists.
    return lstat(Path(relative).c_str(), &status) == 0;
}

std::string TempTree::Read(const std::string& relative) const {
    std::ifstream file(Path(relative), std::ios::binary);
    std::stringstream content;
    // A file that cannot be opened reads as an empty string.
    content << file.rdbuf();
    return content.str();
}

CurrentDirectoryScope::CurrentDirectoryScope(const std::string& directory)
    : previous_(std::filesystem::current_path().string()) {
    std::filesystem::current_path(directory);
}

CurrentDirectoryScope::~CurrentDirectoryScope() {
    std::error_code error;
    std::filesystem::current_path(previous_, error);
}

}  // namespace korax::testing
