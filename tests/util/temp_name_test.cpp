// Reserving temporary names through the create-unique-file service.
#include "util/temp_name.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "platform/system/services.h"
#include "support/fakes.h"
#include "support/temp_tree.h"

namespace korax::util {
namespace {

class MakeTempNameTest : public ::testing::Test {
protected:
    MakeTempNameTest() {
        if (const char* temp = getenv("TEMP")) {
            savedTemp_ = temp;
        }
    }
    ~MakeTempNameTest() override {
        if (savedTemp_) {
            setenv("TEMP", savedTemp_->c_str(), 1);
        } else {
            unsetenv("TEMP");
        }
    }

    // The host directory in which a reserved name lies.
    static std::string DirectoryOf(const std::string& name) {
        const std::optional<std::string> host = platform::Dos().HostPath(name);
        return host ? std::filesystem::path(*host).parent_path().string() : std::string();
    }

    testing::TestPlatform platform;
    testing::TempTree directory;

private:
    std::optional<std::string> savedTemp_;
};

TEST_F(MakeTempNameTest, WithTempUnsetReservesABareNameInTheCurrentDirectory) {
    unsetenv("TEMP");
    testing::CurrentDirectoryScope inside(directory.Root());
    const std::string name = MakeTempName("");
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name.find_first_of("/\\:"), std::string::npos) << name;
    // Only the name is reserved: the file itself is gone again.
    EXPECT_FALSE(std::filesystem::exists(directory.Path(name))) << name;
    EXPECT_TRUE(std::filesystem::is_empty(directory.Root()));
    EXPECT_NE(MakeTempName(""), "");
}

TEST_F(MakeTempNameTest, EmptyDirectoryMeansTemp) {
    const std::string temp = directory.Root() + "/";
    setenv("TEMP", temp.c_str(), 1);
    const std::string name = MakeTempName("");
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(DirectoryOf(name), directory.Root()) << name;
    EXPECT_TRUE(std::filesystem::is_empty(directory.Root()));
}

TEST_F(MakeTempNameTest, GivenDirectoryWinsOverTemp) {
    setenv("TEMP", "/nonexistent-korax-temp/", 1);
    const std::string name = MakeTempName(directory.Root() + "/");
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(DirectoryOf(name), directory.Root()) << name;
}

TEST_F(MakeTempNameTest, FailureGivesTheEmptyText) {
    EXPECT_EQ(MakeTempName(directory.Path("missing/")), "");
}

}  // namespace
}  // namespace korax::util
