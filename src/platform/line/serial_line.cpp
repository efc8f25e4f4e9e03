// The serial backend: a serial device through termios. Raw mode, hardware
// flow control, the FOSSIL parameter byte's data bits, parity, stop bits and
// speed; DTR and the modem status through the modem-control lines. The
// device's settings are saved at open and given back at close, without the
// hang-up on close, so the line stays up for the board.
//
// A device without modem lines (a pseudo-terminal) has no DTR to switch, and
// its carrier means "still open".
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <array>

#include "platform/line/line_device.h"

namespace korax::platform {

namespace {

// Bits 7..5 of the parameter byte, in order 000 to 111.
constexpr std::array<speed_t, 8> SpeedBits = {B19200, B38400, B300,  B600,
                                              B1200,  B2400,  B4800, B9600};
constexpr std::array<tcflag_t, 4> DataBits = {CS5, CS6, CS7, CS8};

class SerialDevice final : public DescriptorDevice {
  public:
    SerialDevice(int descriptor, UniqueFd owned, const std::string& path, const termios& saved)
        : DescriptorDevice(descriptor, descriptor, "serial " + path, std::move(owned)),
          saved_(saved),
          mode_(saved) {
        cfmakeraw(&mode_);
        mode_.c_cflag |= CLOCAL | CREAD | CRTSCTS;
        mode_.c_cflag &= ~HUPCL;
        mode_.c_cc[VMIN] = 1;
        mode_.c_cc[VTIME] = 0;
        tcsetattr(InputDescriptor(), TCSANOW, &mode_);
        int lines = 0;
        hasModemLines_ = ioctl(InputDescriptor(), TIOCMGET, &lines) == 0;
    }

    ~SerialDevice() override {
        termios restored = saved_;
        restored.c_cflag &= ~HUPCL;
        tcsetattr(InputDescriptor(), TCSANOW, &restored);
    }

    bool SetLineParameters(std::uint8_t parameters) override {
        termios mode = mode_;
        mode.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
        mode.c_cflag |= DataBits[parameters & 0x03];
        if (parameters & 0x04) {
            mode.c_cflag |= CSTOPB;
        }
        switch ((parameters >> 3) & 0x03) {
            case 1:
                mode.c_cflag |= PARENB | PARODD;
                break;
            case 3:
                mode.c_cflag |= PARENB;
                break;
            default:
                break;
        }
        const speed_t speed = SpeedBits[parameters >> 5];
        if (cfsetispeed(&mode, speed) != 0 || cfsetospeed(&mode, speed) != 0 ||
            tcsetattr(InputDescriptor(), TCSANOW, &mode) != 0) {
            return false;
        }
        mode_ = mode;
        return true;
    }

    void SetDtr(bool raise) override {
        if (hasModemLines_) {
            int dtr = TIOCM_DTR;
            ioctl(InputDescriptor(), raise ? TIOCMBIS : TIOCMBIC, &dtr);
        }
    }

    std::optional<std::uint8_t> ModemStatus() override {
        int lines = 0;
        if (!hasModemLines_ || ioctl(InputDescriptor(), TIOCMGET, &lines) != 0) {
            return std::nullopt;
        }
        std::uint8_t status = 0;
        if (lines & TIOCM_CAR) {
            status |= ModemLine::CarrierDetect;
        }
        if (lines & TIOCM_DSR) {
            status |= ModemLine::DataSetReady;
        }
        if (lines & TIOCM_CTS) {
            status |= ModemLine::ClearToSend;
        }
        return status;
    }

    void Resume() override { tcsetattr(InputDescriptor(), TCSANOW, &mode_); }

  private:
    termios saved_;
    termios mode_;
    bool hasModemLines_ = false;
};

}  // namespace

std::unique_ptr<LineDevice> OpenSerialLine(const std::string& device, std::string& error) {
    UniqueFd descriptor(open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!descriptor.Valid()) {
        error = "cannot open " + device + ": " + strerror(errno);
        return nullptr;
    }
    termios saved{};
    if (tcgetattr(descriptor.Get(), &saved) != 0) {
        error = device + " is not a serial device: " + strerror(errno);
        return nullptr;
    }
    const int raw = descriptor.Get();
    return std::make_unique<SerialDevice>(raw, std::move(descriptor), device, saved);
}

std::unique_ptr<LineDevice> OpenSerialDescriptor(int descriptor, std::string& error) {
    termios saved{};
    if (tcgetattr(descriptor, &saved) != 0) {
        error = "descriptor " + std::to_string(descriptor) + " is not a serial device: " +
                strerror(errno);
        return nullptr;
    }
    // The board's descriptor: its settings go back to it, and it stays open.
    return std::make_unique<SerialDevice>(descriptor, UniqueFd(), "on inherited descriptor " +
                                                                     std::to_string(descriptor),
                                          saved);
}

}  // namespace korax::platform
