// The stdio backend: the caller on standard input and output (a pipe, a
// socket or a pseudo-terminal the board set up). A terminal is put in raw
// mode while the line is open and given its mode back when it closes.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/line/line_device.h"

namespace korax::platform {

namespace {

// A terminal's mode, saved and given back.
class RawTerminal {
  public:
    explicit RawTerminal(int descriptor) : descriptor_(descriptor) {
        active_ = isatty(descriptor) && tcgetattr(descriptor, &saved_) == 0;
        Apply();
    }
    ~RawTerminal() {
        if (active_) {
            tcsetattr(descriptor_, TCSANOW, &saved_);
        }
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

    void Apply() {
        if (!active_) {
            return;
        }
        termios raw = saved_;
        cfmakeraw(&raw);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(descriptor_, TCSANOW, &raw);
    }
    bool Active() const { return active_; }

  private:
    int descriptor_;
    termios saved_{};
    bool active_ = false;
};

bool SameTerminal(int first, int second) {
    struct stat a {};
    struct stat b {};
    return fstat(first, &a) == 0 && fstat(second, &b) == 0 && a.st_rdev == b.st_rdev &&
           S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode);
}

class StdioDevice final : public DescriptorDevice {
  public:
    StdioDevice()
        : DescriptorDevice(STDIN_FILENO, STDOUT_FILENO, "standard input and output"),
          input_(STDIN_FILENO),
          output_(SameTerminal(STDIN_FILENO, STDOUT_FILENO) && input_.Active() ? -1
                                                                               : STDOUT_FILENO) {}

    void Resume() override {
        input_.Apply();
        output_.Apply();
    }

  private:
    RawTerminal input_;
    RawTerminal output_;
};

bool IsOpen(int descriptor) {
    return fcntl(descriptor, F_GETFD) >= 0;
}

}  // namespace

std::unique_ptr<LineDevice> OpenStdioLine(std::string& error) {
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO}) {
        if (!IsOpen(descriptor)) {
            error = "standard " + std::string(descriptor == STDIN_FILENO ? "input" : "output") +
                    " is not open: " + strerror(errno);
            return nullptr;
        }
    }
    return std::make_unique<StdioDevice>();
}

}  // namespace korax::platform
