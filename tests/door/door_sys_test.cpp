// DoorLink Init from DOOR.SYS: real files in a temporary directory, read
// through the real DOS services; the port through a recording driver.
#include "support/door_sys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "door/door_link.h"
#include "support/fake_fossil.h"
#include "support/fakes.h"
#include "support/ordinary_user.h"
#include "support/temp_tree.h"

namespace korax::door {
namespace {

std::string DoorSys(const std::map<int, std::string>& lines, const std::string& lineEnd = "\r\n") {
    return testing::DoorSysText(lines, lineEnd);
}

// The first lines of a text, each with its line end.
std::string FirstLines(const std::string& text, int count) {
    std::size_t end = 0;
    for (int line = 0; line < count && end != std::string::npos; ++line) {
        end = text.find('\n', end);
        end = end == std::string::npos ? end : end + 1;
    }
    return text.substr(0, end);
}

class DoorSysTest : public ::testing::Test {
  protected:
    DoorSysTest() { platform::Installed().Fossil = &driver; }

    bool InitFrom(const std::string& content) {
        directory.File("DOOR.SYS", content);
        return link.Init("DOOR.SYS");
    }

    testing::TestPlatform platform;
    testing::RecordingFossilDriver driver;
    testing::TempTree directory;
    testing::CurrentDirectoryScope inDirectory{directory.Root()};
    DoorLink link;
};

struct Expected {
    std::uint8_t Port = 0;  // 0-based, 255 for local mode
    std::int32_t ConnectSpeed = 9600;
    std::uint16_t Baud = 9600;
    std::uint8_t Parity = 0;
    std::uint8_t DataBits = 3;
    std::uint8_t Node = 3;
    std::string Caller = "Ann Caller";
    std::uint16_t Minutes = 45;
    bool Ansi = true;
    char Protocol = 'Z';
};

struct DoorSysCase {
    const char* Name;
    std::string Content;
    Expected Want;
};

Expected With(std::function<void(Expected&)> change) {
    Expected expected;
    change(expected);
    return expected;
}

const DoorSysCase Cases[] = {
    {"plain", DoorSys({}), {}},
    {"lf_line_ends", DoorSys({}, "\n"), {}},
    {"cr_line_ends", DoorSys({}, "\r"), {}},
    {"com0_is_local", DoorSys({{1, "COM0:"}}), With([](Expected& e) { e.Port = 255; })},
    {"com2", DoorSys({{1, "COM2:"}}), With([](Expected& e) { e.Port = 1; })},
    {"com10", DoorSys({{1, "COM10:"}}), With([](Expected& e) { e.Port = 9; })},
    {"com16", DoorSys({{1, "COM16:"}}), With([](Expected& e) { e.Port = 15; })},
    {"com17_is_local", DoorSys({{1, "COM17:"}}), With([](Expected& e) { e.Port = 255; })},
    {"port_beyond_a_byte", DoorSys({{1, "COM99999:"}}), With([](Expected& e) { e.Port = 255; })},
    {"port_not_a_number", DoorSys({{1, "COMX1:"}}), With([](Expected& e) { e.Port = 255; })},
    {"port_line_empty", DoorSys({{1, ""}}), With([](Expected& e) { e.Port = 255; })},
    {"speed_14400", DoorSys({{2, "14400"}}), With([](Expected& e) {
         e.ConnectSpeed = 14400;
         e.Baud = 19200;
     })},
    {"speed_above_38400", DoorSys({{2, "115200"}}), With([](Expected& e) {
         e.ConnectSpeed = 38400;
         e.Baud = 38400;
     })},
    {"speed_0", DoorSys({{2, "0"}}), With([](Expected& e) {
         e.ConnectSpeed = 0;
         e.Baud = 19200;
     })},
    {"speed_not_listed", DoorSys({{2, "3000"}}), With([](Expected& e) {
         e.ConnectSpeed = 3000;
         e.Baud = 19200;
     })},
    {"speed_with_blanks_and_words", DoorSys({{2, "  2400 baud"}}), With([](Expected& e) {
         e.ConnectSpeed = 2400;
         e.Baud = 2400;
     })},
    {"speed_not_a_number", DoorSys({{2, "fast"}}), With([](Expected& e) {
         e.ConnectSpeed = 0;
         e.Baud = 19200;
     })},
    {"speed_of_many_digits", DoorSys({{2, "99999999999999999999999999"}}), With([](Expected& e) {
         e.ConnectSpeed = 38400;
         e.Baud = 38400;
     })},
    {"locked_port", DoorSys({{2, "2400"}, {5, "Y"}}), With([](Expected& e) {
         e.ConnectSpeed = 2400;
         e.Baud = 38400;
     })},
    {"locked_lower_case_has_no_effect", DoorSys({{2, "2400"}, {5, "y"}}), With([](Expected& e) {
         e.ConnectSpeed = 2400;
         e.Baud = 2400;
     })},
    {"seven_data_bits", DoorSys({{3, "7"}}), With([](Expected& e) {
         e.Parity = 2;
         e.DataBits = 2;
     })},
    {"data_bits_0", DoorSys({{3, "0"}}), {}},
    {"node_beyond_a_byte", DoorSys({{4, "300"}}), With([](Expected& e) { e.Node = 255; })},
    {"node_negative", DoorSys({{4, "-4"}}), With([](Expected& e) { e.Node = 0; })},
    {"long_name_cut_to_40",
     DoorSys({{10, "Bartholomew Maximilian Featherstonehaugh-Smythe the Third"}}),
     With([](Expected& e) { e.Caller = "Bartholomew Maximilian Featherstonehaugh"; })},
    {"minutes_beyond_range", DoorSys({{19, "99999"}}),
     With([](Expected& e) { e.Minutes = 65535; })},
    {"minutes_negative", DoorSys({{19, "-10"}}), With([](Expected& e) { e.Minutes = 0; })},
    {"minutes_not_a_number", DoorSys({{19, "ten"}}), With([](Expected& e) { e.Minutes = 0; })},
    {"ansi_lower_case", DoorSys({{20, "gr"}}), With([](Expected& e) { e.Ansi = false; })},
    {"ansi_with_trailing_blank", DoorSys({{20, "GR "}}), With([](Expected& e) { e.Ansi = false; })},
    {"no_default_protocol", DoorSys({{27, "!"}}), With([](Expected& e) { e.Protocol = '\0'; })},
    {"protocol_first_character", DoorSys({{27, "Xmodem"}}),
     With([](Expected& e) { e.Protocol = 'X'; })},
    {"ends_after_line_20", FirstLines(DoorSys({}), 20),
     With([](Expected& e) { e.Protocol = '\0'; })},
    {"ends_in_the_middle_of_line_20", FirstLines(DoorSys({}, "\n"), 19) + "GR",
     With([](Expected& e) { e.Protocol = '\0'; })},
};

class DoorSysCaseTest : public DoorSysTest, public ::testing::WithParamInterface<DoorSysCase> {};

TEST_P(DoorSysCaseTest, ReadsTheFieldsOfTheCall) {
    const DoorSysCase& c = GetParam();
    DefaultProtocol = '?';
    ASSERT_TRUE(InitFrom(c.Content));
    const Expected& want = c.Want;
    EXPECT_EQ(link.PortNumber(), want.Port);
    EXPECT_EQ(link.ConnectSpeed, want.ConnectSpeed);
    EXPECT_EQ(link.Baud, want.Baud);
    EXPECT_EQ(link.Parity, want.Parity);
    EXPECT_EQ(link.DataBits, want.DataBits);
    EXPECT_EQ(link.StopBits, 0);
    EXPECT_EQ(link.NodeNumber, want.Node);
    EXPECT_EQ(link.CallerName, want.Caller);
    EXPECT_EQ(link.MinutesLeft, want.Minutes);
    EXPECT_EQ(link.AnsiEnabled, want.Ansi);
    EXPECT_EQ(DefaultProtocol, want.Protocol);
    EXPECT_EQ(driver.Calls.empty(), want.Port == serial::NoPort);
}

INSTANTIATE_TEST_SUITE_P(Lines, DoorSysCaseTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A file that ends before line 20 lacks the minutes or the ANSI flag: a
// board's fault, read as unreadable rather than as a caller out of time.
TEST_F(DoorSysTest, AFileThatEndsBeforeLine20CannotBeRead) {
    for (const std::string& content :
         {std::string(), std::string("COM1:"), FirstLines(DoorSys({}), 1),
          FirstLines(DoorSys({{1, "COM0:"}}), 5), FirstLines(DoorSys({}, "\n"), 19)}) {
        platform.Screen.ClearWindow();
        driver.Calls.clear();
        EXPECT_FALSE(InitFrom(content)) << content;
        EXPECT_EQ(platform.Screen.RowText(1).substr(0, 27), "DOOR.SYS could not be read!")
            << content;
        EXPECT_TRUE(driver.Calls.empty()) << content;
    }
}

TEST_F(DoorSysTest, ReferenceTimeIsTheMomentTheMinutesWereRead) {
    platform.Clock.Set(2026, 3, 4, 5, 6, 7);
    ASSERT_TRUE(InitFrom(DoorSys({})));
    EXPECT_EQ(link.ReferenceTime, (util::DateTime{2026, 3, 4, 5, 6, 7}));
}

TEST_F(DoorSysTest, InitDrawsTheStatusLineAndClearsTheMainWindow) {
    platform.Screen.WriteText("banner\r\n");
    ASSERT_TRUE(InitFrom(DoorSys({})));
    EXPECT_EQ(platform.Screen.RowText(1), std::string(80, ' '));
    EXPECT_EQ(platform.Screen.RowText(25).substr(0, 17), "User:  Ann Caller");
    EXPECT_EQ(platform.Screen.CursorColumn(), 1);
    EXPECT_EQ(platform.Screen.CursorRow(), 1);
    EXPECT_EQ(platform.Screen.CurrentWindow(), (platform::Window{1, 1, 80, 24}));
    EXPECT_EQ(driver.Sent, "");  // nothing goes to the caller
}

TEST_F(DoorSysTest, BinaryGarbageNeverStopsTheReader) {
    std::string garbage;
    for (int i = 0; i < 5000; ++i) {
        garbage.push_back(static_cast<char>((i * 7919) % 256));
    }
    EXPECT_TRUE(InitFrom(garbage));
    EXPECT_LE(link.CallerName.size(), 40u);
}

TEST_F(DoorSysTest, MissingDoorSysIsReportedLocallyAndFails) {
    EXPECT_FALSE(link.Init("DOOR.SYS"));
    EXPECT_EQ(platform.Screen.RowText(1).substr(0, 19), "DOOR.SYS not found!");
    EXPECT_EQ(platform.Screen.CursorRow(), 3);  // the message, then an empty line
    EXPECT_TRUE(driver.Calls.empty());
}

TEST_F(DoorSysTest, ADirectoryNamedDoorSysIsNotFound) {
    std::filesystem::create_directory(directory.Path("DOOR.SYS"));
    EXPECT_FALSE(link.Init("DOOR.SYS"));
    EXPECT_EQ(platform.Screen.RowText(1).substr(0, 19), "DOOR.SYS not found!");
}

TEST_F(DoorSysTest, ADoorSysThatCannotBeReadIsReportedInWords) {
    // Reading /proc/self/mem from its start fails with an I/O error.
    std::filesystem::create_symlink("/proc/self/mem", directory.Path("DOOR.SYS"));
    EXPECT_FALSE(link.Init("DOOR.SYS"));
    EXPECT_EQ(platform.Screen.RowText(1).substr(0, 27), "DOOR.SYS could not be read!");
    EXPECT_TRUE(driver.Calls.empty());
}

TEST_F(DoorSysTest, ADoorSysThatCannotBeOpenedIsReportedInWords) {
    directory.File("DOOR.SYS", DoorSys({}));
    std::filesystem::permissions(directory.Path("DOOR.SYS"), std::filesystem::perms::none);
    std::filesystem::permissions(
        directory.Root(), std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    EXPECT_TRUE(testing::AsOrdinaryUser([&] {
        return !link.Init("DOOR.SYS") &&
               platform.Screen.RowText(1).substr(0, 27) == "DOOR.SYS could not be read!";
    }));
}

TEST_F(DoorSysTest, APortThatCannotBeOpenedFailsWithoutAMessageOfItsOwn) {
    driver.Answers1C = driver.Answers04 = false;
    platform.Screen.WriteText("before");
    EXPECT_FALSE(InitFrom(DoorSys({})));
    EXPECT_EQ(platform.Screen.RowText(1).substr(0, 7), "before ");
    EXPECT_EQ(platform.Screen.RowText(2), std::string(80, ' '));
    EXPECT_EQ(driver.Sent, "");
}

}  // namespace
}  // namespace korax::door
