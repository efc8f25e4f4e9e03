/*
 * Takes a snapshot of the open descriptor numbers and later answers from it, even for a number
 * since closed or reused. Without a snapshot the kernel is asked about the present instead.
 */
#include "platform/system/inherited_descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <set>

namespace korax::platform {

namespace {

bool noted = false;
std::set<int> inherited;

}  // namespace

void NoteInheritedDescriptors() {
    inherited.clear();
    DIR* directory = opendir("/proc/self/fd");
    if (directory == nullptr) {
        // No /proc: the descriptors a board hands on are low numbers.
        for (int descriptor = 0; descriptor < 1024; ++descriptor) {
            if (fcntl(descriptor, F_GETFD) >= 0) {
                inherited.insert(descriptor);
            }
        }
        noted = true;
        return;
    }
    // Reading the directory takes a descriptor that appears in its own listing; it is closed below
    // and so must not count as inherited.
    const int own = dirfd(directory);
    while (const dirent* entry = readdir(directory)) {
        char* end = nullptr;
        const long number = strtol(entry->d_name, &end, 10);
        // For "." and ".." strtol consumes nothing and end stays at the start, so they drop out;
        // "7" is consumed whole and gives 7.
        if (end != entry->d_name && *end == '\0' && number != own && number >= 0) {
            inherited.insert(static_cast<int>(number));
        }
    }
    closedir(directory);
    noted = true;
}

bool DescriptorInherited(int descriptor) {
    if (descriptor < 0) {
        return false;
    }
    return noted ? inherited.contains(descriptor) : fcntl(descriptor, F_GETFD) >= 0;
}

bool DescriptorIsSocket(int descriptor) {
    struct stat status {};
    return fstat(descriptor, &status) == 0 && S_ISSOCK(status.st_mode);
}

}  // namespace korax::platform
