// The temporary file for a child's output: made and kept, for its owner
// only, in the host's temporary directory, never in the current directory.
#include "util/temp_name.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/fakes.h"
#include "support/temp_tree.h"

namespace korax::util {
namespace {

// Sets an environment variable for the life of the object.
class EnvironmentScope {
  public:
    // A null value unsets the variable, which is not the same as setting it to an empty text.
    EnvironmentScope(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) {
            // The old value is copied before the change, because setenv or unsetenv may invalidate
            // the pointer getenv returned.
            saved_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvironmentScope() {
        // A variable that was unset before is unset again; an empty saved_ tells that case from
        // one that held an empty text.
        if (saved_) {
            setenv(name_, saved_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, perhaps over a value set in between.
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

  private:
    // Only the pointer is kept and the destructor uses it again, so the name must outlive the
    // object; a string literal does.
    const char* name_;
    std::optional<std::string> saved_;
};

class MakeTempNameTest : public ::testing::Test {
  protected:
    // The file was made and kept: a plain empty file for its owner only.
    static void ExpectKeptFile(const std::string& name) {
        struct stat status {};
        // lstat does not follow a symbolic link, so a link to a regular file would fail the
        // S_ISREG check below. A failed ASSERT leaves only this helper, and the calling test goes
        // on.
        ASSERT_EQ(lstat(name.c_str(), &status), 0) << name;
        EXPECT_TRUE(S_ISREG(status.st_mode)) << name;
        EXPECT_EQ(status.st_mode & 0777, 0600u) << name;
        EXPECT_EQ(status.st_size, 0) << name;
    }

    static std::string DirectoryOf(const std::string& name) {
        return std::filesystem::path(name).parent_path().string();
    }

    testing::TestPlatform platform;
    testing::TempTree temp;
    testing::TempTree tmpdir;
    testing::TempTree current;
};

TEST_F(MakeTempNameTest, TheTemporaryDirectoryIsTempThenTmpdirThenTmp) {
    struct Case {
        std::optional<std::string> Temp;
        std::optional<std::string> Tmpdir;
        std::string Expected;
    };
    const std::string relative = std::filesystem::path(current.Root()).filename().string();
    // The first of TEMP and TMPDIR that names an existing directory by an absolute path wins, else
    // /tmp. With TEMP missing and TMPDIR present, TMPDIR is expected; a trailing slash on TEMP
    // does not show in the result.
    for (const Case& c : {
             Case{temp.Root(), tmpdir.Root(), temp.Root()},
             Case{temp.Root() + "/", std::nullopt, temp.Root()},
             Case{std::nullopt, tmpdir.Root(), tmpdir.Root()},
             Case{temp.Path("missing"), tmpdir.Root(), tmpdir.Root()},
             Case{"C:\\TEMP", std::nullopt, "/tmp"},
             Case{std::nullopt, std::nullopt, "/tmp"},
             // A relative name would lie below the caller's current directory.
             Case{".", relative, "/tmp"},
             Case{temp.Path("missing"), tmpdir.Path("missing"), "/tmp"},
         }) {
        // All three scopes end with each round, so the next case starts from the original
        // directory and environment.
        testing::CurrentDirectoryScope inside(current.Root());
        EnvironmentScope setTemp("TEMP", c.Temp ? c.Temp->c_str() : nullptr);
        EnvironmentScope setTmpdir("TMPDIR", c.Tmpdir ? c.Tmpdir->c_str() : nullptr);
        const std::string name = MakeTempName("");
        SCOPED_TRACE(c.Temp.value_or("(unset)") + " " + c.Tmpdir.value_or("(unset)"));
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(DirectoryOf(name), c.Expected) << name;
        ExpectKeptFile(name);
        EXPECT_TRUE(std::filesystem::is_empty(current.Root()));
        // Some cases put the file in /tmp, outside the temporary trees, so it is removed by hand.
        std::filesystem::remove(name);
    }
}

TEST_F(MakeTempNameTest, EveryCallMakesAFileOfItsOwn) {
    const std::string first = MakeTempName(temp.Root());
    // The first file still exists here, so the second call has to find another name.
    const std::string second = MakeTempName(temp.Root());
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(DirectoryOf(first), temp.Root());
    ExpectKeptFile(first);
    ExpectKeptFile(second);
}

TEST_F(MakeTempNameTest, NoFileMadeGivesTheEmptyText) {
    // A directory given by the caller has no fallback: a missing one, or a plain file in its
    // place, gives the empty text rather than a file in /tmp.
    EXPECT_EQ(MakeTempName(temp.Path("missing")), "");
    temp.File("plain");
    EXPECT_EQ(MakeTempName(temp.Path("plain")), "");
}

}  // namespace
}  // namespace korax::util
