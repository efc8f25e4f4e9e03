/*
 * Carries a line's bytes over one or two descriptors without blocking, and turns a setting into an
 * opened device. The constructor prepares both ends, noting which are sockets and which had their
 * flags changed; Read and Write pick their system call by that note and share one translation of
 * the result. Lend and TakeBack bracket a child program's use of the descriptors.
 */
#include "platform/line/line_device.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include "platform/system/end_signals.h"

namespace korax::platform {

namespace {

// Must directly follow the system call, since a negative result is judged by errno.
IoResult FromCall(ssize_t result, std::size_t asked) {
    if (result > 0) {
        return IoResult{IoStatus::Done, static_cast<std::size_t>(result)};
    }
    // Nothing read for a request of 4096 bytes is end of file, so Closed; 0 for a request of 0
    // says nothing about the caller and stays Done.
    if (result == 0) {
        return IoResult{asked == 0 ? IoStatus::Done : IoStatus::Closed, 0};
    }
    // An interrupting signal moved no bytes and counts as WouldBlock, so it does not cost the
    // call.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return IoResult{IoStatus::WouldBlock, 0};
    }
    return IoResult{IoStatus::Closed, 0};
}

}  // namespace

DescriptorDevice::DescriptorDevice(int input, int output, std::string kind, UniqueFd owned)
    : owned_(std::move(owned)), kind_(std::move(kind)) {
    KeepBrokenPipesHarmless();
    input_ = Prepare(input, nullptr);
    output_ = Prepare(output, &input_);
}

DescriptorDevice::~DescriptorDevice() {
    // Runs before owned_ is destroyed, while an owned descriptor is still open.
    GiveBack(output_);
    GiveBack(input_);
}

DescriptorDevice::End DescriptorDevice::Prepare(int descriptor, const End* same) {
    End end;
    end.Descriptor = descriptor;
    struct stat status {};
    end.Socket = fstat(descriptor, &status) == 0 && S_ISSOCK(status.st_mode);
    // An output sharing the input's descriptor keeps SavedFlags at -1, so the flags are given back
    // once, by the input.
    if (end.Socket || (same != nullptr && same->Descriptor == descriptor)) {
        return end;
    }
    const int flags = fcntl(descriptor, F_GETFL);
    // Saved only when O_NONBLOCK was really added. Two descriptors of one open file share flags:
    // the second finds the bit set and saves nothing.
    if (flags >= 0 && !(flags & O_NONBLOCK) &&
        fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0) {
        end.SavedFlags = flags;
    }
    return end;
}

void DescriptorDevice::GiveBack(End& end) {
    if (end.SavedFlags >= 0) {
        fcntl(end.Descriptor, F_SETFL, end.SavedFlags);
        end.SavedFlags = -1;
    }
}

// A socket is read and written with MSG_DONTWAIT and stays blocking, as
// the child needs it; any other descriptor was made non-blocking here (or
// opened so) and is blocking for as long as the child has it.
void DescriptorDevice::MakeBlocking(End& end) {
    if (end.Socket) {
        return;
    }
    const int flags = fcntl(end.Descriptor, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) &&
        fcntl(end.Descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0) {
        end.Lent = true;
    }
}

void DescriptorDevice::MakeNonBlocking(End& end) {
    if (!end.Lent) {
        return;
    }
    // Read afresh, so that other flags changed during the loan are kept.
    const int flags = fcntl(end.Descriptor, F_GETFL);
    if (flags >= 0) {
        fcntl(end.Descriptor, F_SETFL, flags | O_NONBLOCK);
    }
    end.Lent = false;
}

void DescriptorDevice::Lend() {
    MakeBlocking(input_);
    if (output_.Descriptor != input_.Descriptor) {
        MakeBlocking(output_);
    }
}

void DescriptorDevice::TakeBack() {
    MakeNonBlocking(output_);
    MakeNonBlocking(input_);
}

IoResult DescriptorDevice::Read(std::span<std::uint8_t> into) {
    const ssize_t result = input_.Socket
                               ? recv(input_.Descriptor, into.data(), into.size(), MSG_DONTWAIT)
                               : read(input_.Descriptor, into.data(), into.size());
    return FromCall(result, into.size());
}

IoResult DescriptorDevice::Write(std::span<const std::uint8_t> bytes) {
    const ssize_t result = output_.Socket ? send(output_.Descriptor, bytes.data(), bytes.size(),
                                                 MSG_DONTWAIT | MSG_NOSIGNAL)
                                          : write(output_.Descriptor, bytes.data(), bytes.size());
    return FromCall(result, bytes.size());
}

std::unique_ptr<LineDevice> OpenLineDevice(const LineSetting& setting, std::string& error) {
    switch (setting.Kind) {
        case LineKind::Serial:
            return OpenSerialLine(setting.Device, error);
        case LineKind::Stdio:
            return OpenStdioLine(error);
        case LineKind::Descriptor:
        case LineKind::TelnetDescriptor:
            return OpenDescriptorLine(setting.Descriptor, setting.Telnet(), error);
        case LineKind::Connect:
            return OpenConnectLine(setting.Host, setting.Port, error);
        case LineKind::Listen:
            return OpenListenLine(setting.Host, setting.Port, error);
    }
    // Reached only by a Kind outside the cases; error is then left untouched.
    return nullptr;
}

}  // namespace korax::platform
