#include "platform/dos/chunk_copy.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/dos/host_errors.h"

namespace korax::platform {

namespace {

// The destination is written in whole pieces of this size, at positions
// that are multiples of it.
constexpr std::uint64_t PieceSize = 64 * 1024;
// Room for a piece's worth of held bytes and a whole chunk, each of which
// may take a page more than its size.
constexpr int PipeSize = 256 * 1024;

constexpr unsigned SpliceFlags = SPLICE_F_MOVE | SPLICE_F_NONBLOCK;

// The errors with which a file system says that it does not move data
// between these files inside the kernel; any other is the copy's failure.
bool IsRefusal(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == EPERM || error == ETXTBSY;
}

std::uint64_t PositionOf(int fd) {
    const off_t position = lseek(fd, 0, SEEK_CUR);
    return position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

DosResult WriteAll(int out, std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        const ssize_t n = write(out, data.data(), data.size());
        if (n > 0) {
            data = data.subspan(static_cast<std::size_t>(n));
        } else if (n == 0) {
            return DosError::WriteFault;
        } else if (errno != EINTR) {
            return DosResultOf(errno, HostCall::Write);
        }
    }
    return DosError::None;
}

DosResult ReadAll(int in, std::span<std::uint8_t> data) {
    while (!data.empty()) {
        const ssize_t n = read(in, data.data(), data.size());
        if (n > 0) {
            data = data.subspan(static_cast<std::size_t>(n));
        } else if (n == 0) {
            return DosError::ReadFault;  // the source ended early
        } else if (errno != EINTR) {
            return DosResultOf(errno, HostCall::Read);
        }
    }
    return DosError::None;
}

}  // namespace

// How many bytes a copy moves between two looks at the free space: with the
// room set aside first, only other writers can take it meanwhile.
constexpr std::uint64_t ReserveLookBytes = 1 << 20;

ChunkCopy::ChunkCopy(int in, int out, std::optional<DiskReserve> reserve)
    : reserve_(reserve), written_(PositionOf(out)) {
    struct stat source {};
    const std::uint64_t from = PositionOf(in);
    if (fstat(in, &source) == 0 && static_cast<std::uint64_t>(source.st_size) > from) {
        // Kept inside the file's size: a copy that ends early leaves no
        // bytes that were never copied.
        fallocate(out, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(written_),
                  static_cast<off_t>(static_cast<std::uint64_t>(source.st_size) - from));
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    pipeRead_ = UniqueFd(ends[0]);
    pipeWrite_ = UniqueFd(ends[1]);
    if (fcntl(ends[1], F_SETPIPE_SZ, PipeSize) < PipeSize) {
        pipeRead_.Reset();
        pipeWrite_.Reset();
    }
}

DosResult ChunkCopy::Move(int in, int out, std::span<std::uint8_t> buffer, std::size_t length,
                          bool last) {
    if (reserve_ && moved_ >= nextLook_) {
        if (BelowDiskReserve(out, *reserve_)) {
            return DosError::WriteFault;
        }
        nextLook_ = moved_ + ReserveLookBytes;
    }
    moved_ += length;
    std::size_t done = 0;
    if (pipeWrite_.Get() >= 0) {
        if (const std::optional<DosResult> result =
                MoveThroughPipe(in, out, buffer, length, last, done)) {
            return *result;
        }
        if (const DosResult result = GiveUpPipe(out, buffer); result != DosError::None) {
            return result;
        }
    }
    while (done < length && !kernelCopyRefused_) {
        const ssize_t n = copy_file_range(in, nullptr, out, nullptr, length - done, 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0) {
            return DosError::ReadFault;  // the source ended early
        } else if (IsRefusal(errno)) {
            kernelCopyRefused_ = true;
        } else if (errno != EINTR) {
            return DosResultOf(errno, HostCall::Write);
        }
    }
    if (done == length) {
        return DosError::None;
    }
    if (buffer.size() < length - done) {
        return DosError::InvalidHandle;  // a buffer smaller than the chunk
    }
    const std::span<std::uint8_t> rest = buffer.first(length - done);
    if (const DosResult result = ReadAll(in, rest); result != DosError::None) {
        return result;
    }
    return WriteAll(out, rest);
}

std::optional<DosResult> ChunkCopy::MoveThroughPipe(int in, int out, std::span<std::uint8_t> buffer,
                                                    std::size_t length, bool last,
                                                    std::size_t& done) {
    while (done < length) {
        const ssize_t n =
            splice(in, nullptr, pipeWrite_.Get(), nullptr, length - done, SpliceFlags);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            held_ += static_cast<std::size_t>(n);
        } else if (n == 0) {
            return DosError::ReadFault;  // the source ended early
        } else if (errno == EAGAIN) {
            // The pipe is full (a source that hands its bytes over in
            // pieces smaller than a page, or a chunk longer than the room
            // set aside for one): room by writing all it holds.
            if (const DosResult result = WriteHeld(out, held_, buffer); result != DosError::None) {
                return result;
            }
            if (pipeWrite_.Get() < 0) {
                return std::nullopt;
            }
        } else if (IsRefusal(errno)) {
            return std::nullopt;
        } else if (errno != EINTR) {
            return DosResultOf(errno, HostCall::Read);
        }
    }
    std::size_t count = held_;
    if (!last) {
        const std::uint64_t end = (written_ + held_) / PieceSize * PieceSize;
        count = end > written_ ? static_cast<std::size_t>(end - written_) : 0;
    }
    return WriteHeld(out, count, buffer);
}

DosResult ChunkCopy::WriteHeld(int out, std::size_t count, std::span<std::uint8_t> buffer) {
    while (count > 0) {
        const ssize_t n = splice(pipeRead_.Get(), nullptr, out, nullptr, count, SpliceFlags);
        if (n > 0) {
            count -= static_cast<std::size_t>(n);
            held_ -= static_cast<std::size_t>(n);
            written_ += static_cast<std::uint64_t>(n);
        } else if (n == 0) {
            return DosError::WriteFault;
        } else if (IsRefusal(errno)) {
            return GiveUpPipe(out, buffer);  // the destination takes no splice
        } else if (errno != EINTR) {
            return DosResultOf(errno, HostCall::Write);
        }
    }
    return DosError::None;
}

DosResult ChunkCopy::GiveUpPipe(int out, std::span<std::uint8_t> buffer) {
    while (held_ > 0 && !buffer.empty()) {
        const ssize_t n = read(pipeRead_.Get(), buffer.data(), std::min(buffer.size(), held_));
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return DosError::ReadFault;
        }
        const auto count = static_cast<std::size_t>(n);
        if (const DosResult result = WriteAll(out, buffer.first(count)); result != DosError::None) {
            return result;
        }
        held_ -= count;
        written_ += count;
    }
    pipeRead_.Reset();
    pipeWrite_.Reset();
    return held_ == 0 ? DosError::None : DosError::InvalidHandle;
}

}  // namespace korax::platform
