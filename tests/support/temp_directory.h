// A fresh directory under the system's temporary directory for one test,
// removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>

namespace korax::testing {

class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    // Writes a file below the directory; returns its full path.
    std::string Write(const std::string& relative, const std::string& content) const;

private:
    std::filesystem::path path_;
};

// Makes a directory the current one for the life of the object.
class CurrentDirectoryScope {
public:
    explicit CurrentDirectoryScope(const std::filesystem::path& directory);
    ~CurrentDirectoryScope();
    CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
    CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;

private:
    std::filesystem::path previous_;
};

}  // namespace korax::testing
