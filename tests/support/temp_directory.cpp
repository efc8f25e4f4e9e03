/*
 * Gives a test scratch files and a changed current directory, both undone by destructors.
 */
#include "support/temp_directory.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace korax::testing {

TempDirectory::TempDirectory() {
    // mkdtemp overwrites the X's in place, so it needs a writable buffer, which afterwards holds
    // the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "korax-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDirectory::~TempDirectory() {
    // The error_code form reports a failure instead of throwing, which would end the program here.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

std::string TempDirectory::Write(const std::string& relative, const std::string& content) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at this statement's end, before the path is returned.
    std::ofstream(file, std::ios::binary) << content;
    return file.string();
}

CurrentDirectoryScope::CurrentDirectoryScope(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
}

CurrentDirectoryScope::~CurrentDirectoryScope() {
    std::error_code error;
    std::filesystem::current_path(previous_, error);
}

}  // namespace korax::testing
