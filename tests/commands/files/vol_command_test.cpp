// VOL with and without a label, on the current and another drive.
#include "commands/files/vol_command.h"

#include "commands/files/command_fixture.h"

namespace korax::testing {
namespace {

using files::VolCommand;

TEST_F(FileCommandTest, VolShowsTheLabelOrSaysThereIsNone) {
    // Only D: gets a label here, and VOL shows it in capitals.
    Map("", "", "Uploads");
    VolCommand("");
    // A word without a colon works too: DATA gives the same answer as "D:" below.
    VolCommand("DATA");
    VolCommand("D:");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"", "Volume in drive C has no label", "",
                                                 "Volume in drive D is UPLOADS", "",
                                                 "Volume in drive D is UPLOADS"}));
    EXPECT_EQ(AttributeAt(1, 2), 0x0A);
}

TEST_F(FileCommandTest, VolOfADriveThatIsNotThereSaysSo) {
    VolCommand("Q:");
    // A digit is no drive letter and gets the same answer as a letter with no drive behind it.
    VolCommand("1");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Path not found", "Path not found"}));
    EXPECT_EQ(AttributeAt(1, 1), 0x0C);
}

TEST_F(FileCommandTest, VolOfADriveNotReady) {
    // The services are built by hand instead of through Map, as this test needs a drive that is
    // configured while its directory is missing. DriveRoots counts from A: at 0, so C: is 2. A
    // drive with no root at all, like Q: above, gives "Path not found" instead.
    platform::DosSettings settings;
    settings.DriveRoots[2] = tree.Path("c");
    settings.DriveRoots[0] = tree.Path("floppy");  // not there (yet)
    settings.WorkingDirectory = tree.Path("c");
    dos = platform::MakePosixDos(settings);
    // The installed pointer is a plain one and does not follow an assignment to `dos`, so it has
    // to be set again before the command runs.
    platform::Installed().Dos = dos.get();
    VolCommand("A:");
    EXPECT_EQ(Shown(), std::vector<std::string>{"Drive not ready"});
}

TEST_F(FileCommandTest, VolHelp) {
    VolCommand("/?");
    EXPECT_EQ(Shown(),
              (std::vector<std::string>{
                  "", "VOL [drive:]", "",
                  "Display the volume label on drive drive:.  If you omit the drive, current drive",
                  "is assumed."}));
    EXPECT_EQ(AttributeAt(36, 4), 0x0F);  // "drive:"
}

}  // namespace
}  // namespace korax::testing
