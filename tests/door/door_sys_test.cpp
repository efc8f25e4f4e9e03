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

// The map replaces single lines, by number, in an otherwise complete file, so a case names only
// what differs.
std::string DoorSys(const std::map<int, std::string>& lines, const std::string& lineEnd = "\r\n") {
    return testing::DoorSysText(lines, lineEnd);
}

// The first lines of a text, each with its line end.
std::string FirstLines(const std::string& text, int count) {
    // Each round moves just past the next line feed. For "a\r\nb" and a count of 1 it is found at
    // 2, end becomes 3, and the result is "a\r\n".
    std::size_t end = 0;
    for (int line = 0; line < count && end != std::string::npos; ++line) {
        end = text.find('\n', end);
        end = end == std::string::npos ? end : end + 1;
    }
    // When the text has too few line feeds, end is npos and substr returns the whole text.
    return text.substr(0, end);
}

// Init reads a real file from a temporary directory, and the driver records the calls made to the
// port. So a test can check the fields of the link, the local screen and whether the port was
// touched.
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
    // Init is given a bare file name, so the temporary directory has to be the current one.
    testing::CurrentDirectoryScope inDirectory{directory.Root()};
    DoorLink link;
};

// The defaults describe what the unchanged file gives; a case changes only the fields that its
// lines affect.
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
         // The connect speed is kept as read, but 14400 is not used as a port speed, so the port
         // runs at 19200. The cases for 0 and 3000 end the same way.
         e.ConnectSpeed = 14400;
         e.Baud = 19200;
     })},
    {"speed_above_38400", DoorSys({{2, "115200"}}), With([](Expected& e) {
         // Speeds above 38400 are lowered to it, for the connection as well as for the port.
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
         // Leading blanks are skipped, and the number ends at the first character that is not a
         // digit.
         e.ConnectSpeed = 2400;
         e.Baud = 2400;
     })},
    {"speed_not_a_number", DoorSys({{2, "fast"}}), With([](Expected& e) {
         // Without any digits the speed counts as 0, and the port gets 19200 as it does for a
         // written 0.
         e.ConnectSpeed = 0;
         e.Baud = 19200;
     })},
    {"speed_of_many_digits", DoorSys({{2, "99999999999999999999999999"}}), With([](Expected& e) {
         // The number is too large for any integer type, so it must end at the upper limit and not
         // wrap round to some smaller speed.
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
         // DataBits holds a code, not a count: 7 bits are stored as 2 and bring parity 2 with
         // them. The next case shows that a 0 on this line gives the same as the unchanged file.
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

// Combines the DOOR.SYS fixture with a parameter, so each case gets its own link, driver and
// directory.
class DoorSysCaseTest : public DoorSysTest, public ::testing::WithParamInterface<DoorSysCase> {};

TEST_P(DoorSysCaseTest, ReadsTheFieldsOfTheCall) {
    const DoorSysCase& c = GetParam();
    // This global is set to a value no case expects. That proves Init assigns it every time, also
    // when the file has no protocol line.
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
    // The driver is called exactly when there is a port; in local mode it must stay untouched.
    EXPECT_EQ(driver.Calls.empty(), want.Port == serial::NoPort);
}

INSTANTIATE_TEST_SUITE_P(Lines, DoorSysCaseTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A file that ends before line 20 lacks the minutes or the ANSI flag: a
// board's fault, read as unreadable rather than as a caller out of time.
TEST_F(DoorSysTest, AFileThatEndsBeforeLine20CannotBeRead) {
    // The contents run from an empty file to one with 19 of the 20 required lines. One of them
    // names the local port, so local mode does not excuse a short file.
    for (const std::string& content :
         {std::string(), std::string("COM1:"), FirstLines(DoorSys({}), 1),
          FirstLines(DoorSys({{1, "COM0:"}}), 5), FirstLines(DoorSys({}, "\n"), 19)}) {
        // Screen and call list are emptied, so a message or a call left by the previous content
        // cannot decide this one.
        platform.Screen.ClearWindow();
        driver.Calls.clear();
        EXPECT_FALSE(InitFrom(content)) << content;
        EXPECT_EQ(platform.Screen.RowText(1).substr(0, 27), "DOOR.SYS could not be read!")
            << content;
        // The file is judged before the port is opened, so a short file causes no driver call.
        EXPECT_TRUE(driver.Calls.empty()) << content;
    }
}

// The moment is kept along with the minutes, since a count of minutes left only means something
// together with the time it was taken.
TEST_F(DoorSysTest, ReferenceTimeIsTheMomentTheMinutesWereRead) {
    platform.Clock.Set(2026, 3, 4, 5, 6, 7);
    ASSERT_TRUE(InitFrom(DoorSys({})));
    EXPECT_EQ(link.ReferenceTime, (util::DateTime{2026, 3, 4, 5, 6, 7}));
}

TEST_F(DoorSysTest, InitDrawsTheStatusLineAndClearsTheMainWindow) {
    // Text left in the window shows that Init clears it. The status line on row 25 lies outside
    // the window of rows 1 to 24 that is set afterwards.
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
    // The limit on the name holds for arbitrary bytes as well.
    EXPECT_LE(link.CallerName.size(), 40u);
}

TEST_F(DoorSysTest, MissingDoorSysIsReportedLocallyAndFails) {
    EXPECT_FALSE(link.Init("DOOR.SYS"));
    EXPECT_EQ(platform.Screen.RowText(1).substr(0, 19), "DOOR.SYS not found!");
    EXPECT_EQ(platform.Screen.CursorRow(), 3);  // the message, then an empty line
    EXPECT_TRUE(driver.Calls.empty());
}

// The name exists but is no file, and the message is the one for a missing file, not the one for
// an unreadable file.
TEST_F(DoorSysTest, ADirectoryNamedDoorSysIsNotFound) {
    std::filesystem::create_directory(directory.Path("DOOR.SYS"));
    EXPECT_FALSE(link.Init("DOOR.SYS"));
    EXPECT_EQ(platform.Screen.RowText(1).substr(0, 19), "DOOR.SYS not found!");
}

TEST_F(DoorSysTest, ADoorSysThatCannotBeReadIsReportedInWords) {
    // Reading /proc/self/mem from its start fails with an I/O error.
    std::filesystem::create_symlink("/proc/self/mem", directory.Path("DOOR.SYS"));
    // Opening succeeds here and only the read fails, so this takes a different path from a file
    // that may not be opened.
    EXPECT_FALSE(link.Init("DOOR.SYS"));
    EXPECT_EQ(platform.Screen.RowText(1).substr(0, 27), "DOOR.SYS could not be read!");
    EXPECT_TRUE(driver.Calls.empty());
}

TEST_F(DoorSysTest, ADoorSysThatCannotBeOpenedIsReportedInWords) {
    directory.File("DOOR.SYS", DoorSys({}));
    // With all permissions removed the file is still found but cannot be opened.
    std::filesystem::permissions(directory.Path("DOOR.SYS"), std::filesystem::perms::none);
    // The other user needs the execute right on the directory to reach the file in it; without it
    // the test would meet a different failure.
    std::filesystem::permissions(
        directory.Root(), std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    // Permission bits do not stop root, so the check has to run as an ordinary user to mean
    // anything. Both conditions are joined into the one result that the function returns.
    EXPECT_TRUE(testing::AsOrdinaryUser([&] {
        return !link.Init("DOOR.SYS") &&
               platform.Screen.RowText(1).substr(0, 27) == "DOOR.SYS could not be read!";
    }));
}

TEST_F(DoorSysTest, APortThatCannotBeOpenedFailsWithoutAMessageOfItsOwn) {
    // With neither call answered, the driver offers no way to open the port.
    driver.Answers1C = driver.Answers04 = false;
    platform.Screen.WriteText("before");
    EXPECT_FALSE(InitFrom(DoorSys({})));
    // The earlier text is still there, so the window is not cleared when the port fails, and the
    // empty second row shows that no message was added.
    EXPECT_EQ(platform.Screen.RowText(1).substr(0, 7), "before ");
    EXPECT_EQ(platform.Screen.RowText(2), std::string(80, ' '));
    EXPECT_EQ(driver.Sent, "");
}

// ---------------------------------------------------------------- DOOR32.SYS

TEST(Door32Sys, IsReadAsTheBoardWroteIt) {
    struct Case {
        const char* Name;
        std::vector<std::string> Lines;
        Door32Sys::Comm Comm;
        int Handle;
        std::int32_t Speed;
        std::string Caller;
        std::uint16_t Minutes;
        bool Ansi;
        std::uint8_t Node;
    };
    const std::vector<Case> cases = {
        {"Local",
         {"0", "0", "38400", "BBS", "1", "Ann Caller", "ann", "10", "60", "1", "4"},
         Door32Sys::Comm::Local, -1, 38400, "Ann Caller", 60, true, 4},
        {"TrailingBlanksAndTheHandleForAnEmptyName",
         {" 0 ", "", "115200 ", "BBS", "1", "   ", "ann  ", "10", "60  ", "0", "2 "},
         Door32Sys::Comm::Local, -1, 115200, "ann", 60, false, 2},
        {"ANameInCodePage437",
         {"0", "0", "2400", "BBS", "1", "J\x81rgen M\x94ller", "j", "10", "5", "2", "1"},
         Door32Sys::Comm::Local, -1, 2400, "J\x81rgen M\x94ller", 5, true, 1},
        {"HugeNumbersAreClamped",
         {"0", "0", "99999999999999999999", "BBS", "1", "Ann", "a", "10", "99999999", "7",
          "4000"},
         Door32Sys::Comm::Local, -1, 2147483647, "Ann", 65535, true, 255},
        // Standard error is open in every test run: a descriptor, not a socket.
        {"SerialOnAnOpenDescriptor",
         {"1", "2", "19200", "BBS", "1", "Ann", "a", "10", "30", "0", "1"},
         Door32Sys::Comm::Serial, 2, 19200, "Ann", 30, false, 1},
    };
    for (const Case& c : cases) {
        int badLine = -1;
        std::string reason;
        const std::optional<Door32Sys> file = ReadDoor32Sys(c.Lines, badLine, reason);
        ASSERT_TRUE(file.has_value()) << c.Name << ": " << reason;
        EXPECT_EQ(file->CommType, c.Comm) << c.Name;
        EXPECT_EQ(file->Handle, c.Handle) << c.Name;
        EXPECT_EQ(file->Speed, c.Speed) << c.Name;
        EXPECT_EQ(file->CallerName, c.Caller) << c.Name;
        EXPECT_EQ(file->MinutesLeft, c.Minutes) << c.Name;
        EXPECT_EQ(file->Ansi, c.Ansi) << c.Name;
        EXPECT_EQ(file->Node, c.Node) << c.Name;
    }
}

// A new record is local and gives an empty text. The handle is only written into the name, so it
// need not be open here.
TEST(Door32Sys, NamesTheLineOfItsCommType) {
    Door32Sys file;
    EXPECT_EQ(Door32Line(file), "");
    file.CommType = Door32Sys::Comm::Telnet;
    file.Handle = 5;
    EXPECT_EQ(Door32Line(file), "telnet-fd:5");
    file.CommType = Door32Sys::Comm::Serial;
    EXPECT_EQ(Door32Line(file), "fd:5");
}

TEST(Door32Sys, ALineThatNamesNoUsableLineIsRefusedNeverGuessed) {
    const std::vector<std::string> rest = {"38400", "BBS", "1", "Ann", "a", "10", "60", "1", "1"};
    const auto with = [&rest](std::string comm, std::string handle) {
        std::vector<std::string> lines = {std::move(comm), std::move(handle)};
        lines.insert(lines.end(), rest.begin(), rest.end());
        return lines;
    };
    struct Case {
        std::vector<std::string> Lines;
        int BadLine;
        std::string Reason;
    };
    // A bad line of 0 means the file as a whole; other numbers count from 1. The length is checked
    // first, so the three-line file is refused for that and not for its handle. The last case uses
    // standard error, which is open but no socket: the serial case above accepts the same number.
    const std::vector<Case> cases = {
        {{"2", "5", "38400"}, 0, "it ends after line 3; a board writes at least 11 lines"},
        {with("3", "5"), 1, "comm type \"3\" is not 0 (local), 1 (serial) or 2 (telnet)"},
        {with("-1", "5"), 1, "comm type \"-1\" is not 0 (local), 1 (serial) or 2 (telnet)"},
        {with("telnet", "5"), 1,
         "comm type \"telnet\" is not 0 (local), 1 (serial) or 2 (telnet)"},
        {with("2", "987"), 2, "handle \"987\" is not an open descriptor"},
        {with("1", "five"), 2, "handle \"five\" is not an open descriptor"},
        {with("2", "99999999999"), 2, "handle \"99999999999\" is not an open descriptor"},
        {with("2", "2"), 2, "handle 2 is not a socket, as comm type 2 (telnet) needs"},
    };
    for (const Case& c : cases) {
        int badLine = -1;
        std::string reason;
        // The text of the expected reason identifies the case when a check fails.
        EXPECT_FALSE(ReadDoor32Sys(c.Lines, badLine, reason).has_value()) << c.Reason;
        EXPECT_EQ(badLine, c.BadLine) << c.Reason;
        EXPECT_EQ(reason, c.Reason);
    }
}

// The link applies its own limits to a record that was filled in directly: 115200 becomes 38400
// and a name of 50 characters is cut to 40. Port number 0 is COM1.
TEST_F(DoorSysTest, ADoor32SysOpensCom1AtItsSpeedWithItsCaller) {
    Door32Sys file;
    file.CommType = Door32Sys::Comm::Telnet;
    file.Handle = 5;
    file.Speed = 115200;
    file.CallerName = std::string(50, 'n');
    file.MinutesLeft = 42;
    file.Ansi = true;
    file.Node = 3;
    ASSERT_TRUE(link.Init(file));
    EXPECT_EQ(link.PortNumber(), 0);
    EXPECT_EQ(link.ConnectSpeed, 38400);
    EXPECT_EQ(link.CallerName, std::string(40, 'n'));
    EXPECT_EQ(link.MinutesLeft, 42);
    EXPECT_TRUE(link.AnsiEnabled);
    EXPECT_EQ(link.NodeNumber, 3);
    // This kind of file has no line for a default protocol, so none is set.
    EXPECT_EQ(DefaultProtocol, '\0');
    // A second Init on the same link must replace the first one fully, so that a local record
    // leaves no remote port behind.
    file.CommType = Door32Sys::Comm::Local;
    ASSERT_TRUE(link.Init(file));
    EXPECT_FALSE(link.IsRemote());
}

}  // namespace
}  // namespace korax::door
