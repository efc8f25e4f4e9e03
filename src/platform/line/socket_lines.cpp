// The socket backends: an inherited descriptor (fd:N, telnet-fd:N), a TCP
// connection the door opens (connect:HOST:PORT), and a listening address on
// which the door waits for one caller (listen:HOST:PORT).
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/console/screen_dump.h"
#include "platform/line/line_device.h"
#include "platform/system/end_signals.h"
#include "platform/system/services.h"
#include "platform/system/standard_error.h"

namespace korax::platform {

namespace {

// How long an outgoing connection may take to be answered.
constexpr int ConnectTimeoutMilliseconds = 10000;

struct AddressList {
    addrinfo* First = nullptr;
    ~AddressList() {
        if (First != nullptr) {
            freeaddrinfo(First);
        }
    }
};

std::string Address(const std::string& host, const std::string& port) {
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
}

bool Resolve(const std::string& host, const std::string& port, bool passive, AddressList& list,
             std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = passive ? AI_PASSIVE : 0;
    const int result = getaddrinfo(host.c_str(), port.c_str(), &hints, &list.First);
    if (result != 0) {
        error = "cannot resolve " + Address(host, port) + ": " + gai_strerror(result);
        return false;
    }
    return true;
}

void InteractiveSocket(int descriptor) {
    const int on = 1;
    setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Waits for a descriptor without being stuck when a signal asks the door to end.
bool WaitReady(int descriptor, short events, int timeoutMilliseconds) {
    pollfd watched[2] = {{descriptor, events, 0}, {SignalWakeDescriptor(), POLLIN, 0}};
    for (;;) {
        if (EndSignalled()) {
            return false;
        }
        const int ready = poll(watched, watched[1].fd >= 0 ? 2 : 1, timeoutMilliseconds);
        if (ready > 0 && watched[0].revents != 0) {
            return true;
        }
        if (ready > 0 && watched[1].revents != 0) {
            DrainSignalWake();  // a screen-dump request; the waiter answers it later
            continue;
        }
        if (ready == 0 || (ready < 0 && errno != EINTR)) {
            return false;
        }
    }
}

// The sysop's keys that leave the wait for a caller: Alt-X (NUL, then its
// scan code) as at the prompt, and Ctrl-C.
constexpr std::uint8_t AltXScanCode = 45;
constexpr std::uint8_t CtrlC = 3;

enum class CallerWait { Came, Left, Ended };

// How often the wait for a caller looks at the node's watchers.
constexpr int WatcherLookMilliseconds = 1000;

// Whether the sysop's keys so far ask to leave the wait; other keys mean
// nothing while no caller is there and are dropped.
bool LeaveKeyTyped(LocalKeyboard& keyboard) {
    while (keyboard.KeyWaiting()) {
        const std::uint8_t key = keyboard.TakeKey();
        if (key == CtrlC || (key == 0 && keyboard.TakeKey() == AltXScanCode)) {
            return true;
        }
    }
    return false;
}

// Shows the address on the local screen and waits until a caller comes to
// the listener, the sysop leaves the wait at the local keyboard, or a
// signal asks the door to end. A request for the screen dump is answered
// meanwhile, and once a second the view is presented, which serves the
// node's watchers (KORAX_WATCH) and takes in their keys.
CallerWait WaitForCaller(int listener, const std::string& address) {
    Services& services = Installed();
    if (services.Screen != nullptr) {
        services.Screen->WriteText("Waiting for a caller on " + address + "\r\n");
        if (services.View != nullptr) {
            services.View->Present(*services.Screen);
        }
    }
    const int keyboard = services.Keyboard != nullptr ? services.Keyboard->WaitHandle() : -1;
    for (;;) {
        if (EndSignalled()) {
            return CallerWait::Ended;
        }
        pollfd watched[3] = {
            {listener, POLLIN, 0}, {SignalWakeDescriptor(), POLLIN, 0}, {keyboard, POLLIN, 0}};
        if (poll(watched, 3, WatcherLookMilliseconds) < 0 && errno != EINTR) {
            return CallerWait::Ended;
        }
        if (watched[0].revents != 0) {
            return CallerWait::Came;
        }
        if (watched[1].revents != 0) {
            DrainSignalWake();
            if (TakeScreenDumpRequest() && services.Screen != nullptr) {
                WriteScreenDumpIfAsked(*services.Screen);
            }
        }
        if (services.View != nullptr && services.Screen != nullptr) {
            services.View->Present(*services.Screen);
        }
        if (services.Keyboard != nullptr && LeaveKeyTyped(*services.Keyboard)) {
            RequestEnd();
            return CallerWait::Left;
        }
    }
}

}  // namespace

std::unique_ptr<LineDevice> OpenDescriptorLine(int descriptor, bool telnet, std::string& error) {
    if (fcntl(descriptor, F_GETFD) < 0) {
        error = "descriptor " + std::to_string(descriptor) + " is not open: " + strerror(errno);
        return nullptr;
    }
    // A modem line the board opened: it wants a serial line's settings.
    if (!telnet && isatty(descriptor) == 1) {
        return OpenSerialDescriptor(descriptor, error);
    }
    return std::make_unique<DescriptorDevice>(
        descriptor, descriptor, telnet ? "telnet on an inherited socket" : "inherited descriptor");
}

std::unique_ptr<LineDevice> OpenConnectLine(const std::string& host, const std::string& port,
                                            std::string& error) {
    AddressList addresses;
    if (!Resolve(host, port, false, addresses, error)) {
        return nullptr;
    }
    int lastError = 0;
    for (const addrinfo* address = addresses.First; address != nullptr;
         address = address->ai_next) {
        UniqueFd socket_(socket(address->ai_family,
                                address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                address->ai_protocol));
        if (!socket_.Valid()) {
            lastError = errno;
            continue;
        }
        if (connect(socket_.Get(), address->ai_addr, address->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                lastError = errno;
                continue;
            }
            int result = ETIMEDOUT;
            socklen_t length = sizeof result;
            if (WaitReady(socket_.Get(), POLLOUT, ConnectTimeoutMilliseconds)) {
                getsockopt(socket_.Get(), SOL_SOCKET, SO_ERROR, &result, &length);
            }
            if (result != 0) {
                lastError = result;
                continue;
            }
        }
        InteractiveSocket(socket_.Get());
        const int descriptor = socket_.Get();
        return std::make_unique<DescriptorDevice>(descriptor, descriptor, "TCP connection",
                                                  std::move(socket_));
    }
    error = "cannot connect to " + Address(host, port) + ": " + strerror(lastError);
    return nullptr;
}

std::unique_ptr<LineDevice> OpenListenLine(const std::string& host, const std::string& port,
                                           std::string& error) {
    AddressList addresses;
    if (!Resolve(host, port, true, addresses, error)) {
        return nullptr;
    }
    UniqueFd listener;
    int lastError = 0;
    for (const addrinfo* address = addresses.First; address != nullptr && !listener.Valid();
         address = address->ai_next) {
        UniqueFd candidate(
            socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol));
        if (!candidate.Valid()) {
            lastError = errno;
            continue;
        }
        const int on = 1;
        setsockopt(candidate.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(candidate.Get(), address->ai_addr, address->ai_addrlen) != 0 ||
            listen(candidate.Get(), 1) != 0) {
            lastError = errno;
            continue;
        }
        listener = std::move(candidate);
    }
    if (!listener.Valid()) {
        error = "cannot listen on " + Address(host, port) + ": " + strerror(lastError);
        return nullptr;
    }
    WriteStandardError("korax: waiting for a caller on " + Address(host, port) + "\n");
    switch (WaitForCaller(listener.Get(), Address(host, port))) {
        case CallerWait::Came:
            break;
        case CallerWait::Left:
            error = "the sysop left the wait for a caller on " + Address(host, port);
            return nullptr;
        case CallerWait::Ended:
            error =
                "no caller came to " + Address(host, port) + " before the door was asked to end";
            return nullptr;
    }
    UniqueFd caller(accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!caller.Valid()) {
        error = "cannot take the caller on " + Address(host, port) + ": " + strerror(errno);
        return nullptr;
    }
    InteractiveSocket(caller.Get());
    const int descriptor = caller.Get();
    return std::make_unique<DescriptorDevice>(descriptor, descriptor, "telnet, listening",
                                              std::move(caller));
}

}  // namespace korax::platform
