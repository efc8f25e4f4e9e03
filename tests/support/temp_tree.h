// A real temporary directory tree for one test, removed with everything in
// it at the end (read-only entries included). Paths are relative to the
// tree's root.
//
// The root is /tmp/KXTnnnnn: "KXT" (KORAX test) and five upper-case letters
// and digits, a plain 8.3 name, so that with no drives mapped its DOS form is
// always C:\TMP\KXTnnnnn. A longer name would be shown through an alias
// numbered in the order of its siblings in /tmp; other tests creating and
// removing their directories there at the same moment renumber it, and a
// DOS path the door made a moment earlier names another directory, or none.
// The tree lies in /tmp itself, whatever TMPDIR says, for the same reason.
#pragma once

#include <string>

namespace korax::testing {

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& Root() const { return root_; }
    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
    // The DOS form of the root with no drives mapped: "C:\TMP\KXTnnnnn".
    std::string DosRoot() const;

    // Creates a file (and its parent directories) holding `content`; its path.
    std::string File(const std::string& relative, const std::string& content = "") const;
    void Directory(const std::string& relative) const;
    void Link(const std::string& relative, const std::string& target) const;
    // Sets the modification time (local time).
    void Touch(const std::string& relative, int year, int month, int day, int hour,
               int minute) const;
    void ReadOnly(const std::string& relative) const;
    bool Exists(const std::string& relative) const;
    std::string Read(const std::string& relative) const;

private:
    std::string root_;
};

// Makes a directory the process's current one for the life of the object.
class CurrentDirectoryScope {
public:
    explicit CurrentDirectoryScope(const std::string& directory);
    ~CurrentDirectoryScope();
    CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
    CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;

private:
    std::string previous_;
};

}  // namespace korax::testing
