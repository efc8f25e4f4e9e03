// The DOS services start-up reads its files through list each directory
// once; what another node changes must still be seen, during start-up and
// after it.
#include <gtest/gtest.h>

#include <stdio.h>

#include "dos_fixture.h"

namespace korax::testing {
namespace {

class StartListingsTest : public DosTest {
  protected:
    void SetUp() override {
        // Seen as LONGNA~1.TXT until a name that sorts before it comes.
        tree.File("drive/data/longname-b.txt", "b");
        platform::DosSettings settings;
        settings.DriveRoots[2] = tree.Path("drive");
        settings.WorkingDirectory = settings.DriveRoots[2];
        settings.ListOnceDuringStartUp = true;
        dos = platform::MakePosixDos(settings);
        ASSERT_EQ(ReadAll("C:\\DATA\\LONGNA~1.TXT"), "b");
    }
};

TEST_F(StartListingsTest, ADirectoryChangedDuringStartUpIsReadAgain) {
    tree.File("drive/data/longname-a.txt", "a");
    // However coarse the file system's clock, the directory's time moves.
    tree.Touch("drive/data", 2001, 2, 3, 4, 5);
    EXPECT_EQ(ReadAll("C:\\DATA\\LONGNA~1.TXT"), "a");
    EXPECT_EQ(ReadAll("C:\\DATA\\LONGNA~2.TXT"), "b");
}

TEST_F(StartListingsTest, ADirectoryReplacedDuringStartUpIsReadAnew) {
    ASSERT_EQ(rename(tree.Path("drive/data").c_str(), tree.Path("drive/old").c_str()), 0);
    tree.File("drive/data/longname-c.txt", "c");
    EXPECT_EQ(ReadAll("C:\\DATA\\LONGNA~1.TXT"), "c");
    EXPECT_EQ(ReadAll("C:\\OLD\\LONGNA~1.TXT"), "b");
}

TEST_F(StartListingsTest, AfterStartUpEveryLookUpReadsTheDirectoryAsItIs) {
    dos->LeaveStartDirectory();
    tree.File("drive/data/longname-a.txt", "a");  // the directory's times left as they fall
    EXPECT_EQ(ReadAll("C:\\DATA\\LONGNA~1.TXT"), "a");
    EXPECT_EQ(ReadAll("C:\\DATA\\LONGNA~2.TXT"), "b");
}

}  // namespace
}  // namespace korax::testing
