// The door's standard error as a sysop's shell or a board's log reads it:
// plain UTF-8 lines, and nothing while the terminal view has the terminal.
#include "platform/system/standard_error.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/system/services.h"
#include "platform/system/unique_fd.h"

namespace korax::platform {
namespace {

// Standard error goes to the descriptor given while the object lives.
class StandardErrorTo {
  public:
    explicit StandardErrorTo(int descriptor) : saved_(dup(STDERR_FILENO)) {
        dup2(descriptor, STDERR_FILENO);
    }
    ~StandardErrorTo() { dup2(saved_.Get(), STDERR_FILENO); }
    StandardErrorTo(const StandardErrorTo&) = delete;
    StandardErrorTo& operator=(const StandardErrorTo&) = delete;

  private:
    UniqueFd saved_;
};

// What arrived on a descriptor within a short while.
std::string Available(int descriptor) {
    std::string text;
    pollfd ready{descriptor, POLLIN, 0};
    while (poll(&ready, 1, 200) > 0 && (ready.revents & POLLIN)) {
        char buffer[256];
        const ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

TEST(StandardError, WritesPlainUtf8LinesOfTheLocalText) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const UniqueFd reader(ends[0]);
    const UniqueFd writer(ends[1]);
    {
        const StandardErrorTo pipe(writer.Get());
        // Code page 437 (0x82 is é, 0xE9 is Θ), every kind of line end, and
        // an escape that would act on a terminal.
        WriteStandardError("Error reading C:\\CAF\x82\\\xE9.DAT\r\nsecond\rthird\x1b[2J\nlast");
    }
    EXPECT_EQ(Available(reader.Get()), "Error reading C:\\CAFé\\Θ.DAT\nsecond\nthird[2J\nlast\n");
}

// Host paths, arguments and settings are the host's UTF-8: each of their
// characters stays as it is, beside the door's own code page 437.
TEST(StandardError, KeepsTheHostsUtf8BesideCodePage437) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const UniqueFd reader(ends[0]);
    const UniqueFd writer(ends[1]);
    {
        const StandardErrorTo pipe(writer.Get());
        WriteStandardError("Error reading C:\\N\x94" "DE\\CONFIG.QX (/srv/n\xC3\xB6" "de/CONFIG.QX, "
                           "\xE2\x82\xAC, \xF0\x9F\x93\x81; not UTF-8: \xC3 \xE0\x80\xAF \xED\xA0\x80)");
    }
    EXPECT_EQ(Available(reader.Get()),
              "Error reading C:\\N\u00F6DE\\CONFIG.QX (/srv/n\u00F6de/CONFIG.QX, \u20AC, "
              "\U0001F4C1; not UTF-8: \u251C \u03B1\u00C7\u00BB \u03C6\u00E1\u00C7)\n");
}

TEST(StandardError, AStartUpMessageKeepsItsFramingOnTheScreenOnly) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const UniqueFd reader(ends[0]);
    const UniqueFd writer(ends[1]);
    CellScreen screen;
    Services& services = Installed();
    CellScreen* const before = services.Screen;
    services.Screen = &screen;
    {
        const StandardErrorTo pipe(writer.Get());
        ShowStartUpMessage("\r\nInvalid overflow wait value:  abc\r\n\r\n");
    }
    services.Screen = before;
    EXPECT_EQ(Available(reader.Get()), "korax: Invalid overflow wait value:  abc\n");
    EXPECT_EQ(screen.At(1, 2).Character, 'I');
    EXPECT_EQ(screen.CursorRow(), 4);
}

// On the terminal the view draws, lines wait until it gives the terminal back.
TEST(StandardError, WaitsWhileTheViewHoldsTheTerminal) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const UniqueFd masterEnd(master);
    const UniqueFd slaveEnd(slave);
    termios modes{};
    tcgetattr(slave, &modes);
    cfmakeraw(&modes);
    tcsetattr(slave, TCSANOW, &modes);
    {
        const StandardErrorTo terminal(slave);
        HoldStandardError();
        WriteStandardError("korax: held back");
        EXPECT_EQ(Available(master), "");
        ReleaseStandardError();
        EXPECT_EQ(Available(master), "korax: held back\n");
        WriteStandardError("korax: straight out");
        EXPECT_EQ(Available(master), "korax: straight out\n");
    }
}

}  // namespace
}  // namespace korax::platform
