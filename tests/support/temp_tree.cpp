#include "support/temp_tree.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace korax::testing {

namespace {

void MakeParents(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0777);
    }
}

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
    // Read-only directories and files must not stop the clean-up.
    chmod(path, 0700);
    return remove(path);
}

int MakeWritable(const char* path, const struct stat* status, int, struct FTW*) {
    if (S_ISDIR(status->st_mode)) {
        chmod(path, 0700);
    }
    return 0;
}

}  // namespace

TempTree::TempTree() {
    std::string pattern = "/tmp/korax-tree-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
}

TempTree::~TempTree() {
    nftw(root_.c_str(), MakeWritable, 16, FTW_PHYS);
    nftw(root_.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

void TempTree::File(const std::string& relative, const std::string& content) const {
    const std::string path = Path(relative);
    MakeParents(path);
    std::ofstream(path, std::ios::binary) << content;
}

void TempTree::Directory(const std::string& relative) const {
    const std::string path = Path(relative);
    MakeParents(path + "/");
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
    local.tm_isdst = -1;
    const struct timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
    utimensat(AT_FDCWD, Path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void TempTree::ReadOnly(const std::string& relative) const {
    struct stat status {};
    stat(Path(relative).c_str(), &status);
    chmod(Path(relative).c_str(), status.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
}

bool TempTree::Exists(const std::string& relative) const {
    struct stat status {};
    return lstat(Path(relative).c_str(), &status) == 0;
}

std::string TempTree::Read(const std::string& relative) const {
    std::ifstream file(Path(relative), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

}  // namespace korax::testing
