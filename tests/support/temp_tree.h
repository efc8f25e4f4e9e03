// A real temporary directory tree for file-system tests, removed with
// everything in it at the end. Paths are relative to the tree's root.
#pragma once

#include <ctime>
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

    // Creates a file (and its parent directories) holding `content`.
    void File(const std::string& relative, const std::string& content = "") const;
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

}  // namespace korax::testing
