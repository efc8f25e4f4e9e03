// How a copy's chunks move from one open file to another on this host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/dos/disk_reserve.h"
#include "platform/dos/dos_services.h"
#include "platform/system/unique_fd.h"

namespace korax::platform {

// The state of one copy, kept with its destination's handle from the first
// chunk to the close.
//
// A chunk of 65,520 bytes ends inside a page, so writing each chunk as it
// comes has the destination written in pieces that start and end inside
// pages; a file system that caches files in large folios then keeps it in
// small ones and writes it a third slower. So the chunks go through a pipe:
// splice takes the source's pages into it without copying them, and out of
// it the destination is written in whole pieces of 64 KiB, the tail of a
// chunk waiting in the pipe for the next chunk's bytes. Where splice is
// refused, each chunk moves whole inside the kernel (copy_file_range) or
// through the caller's buffer.
class ChunkCopy {
  public:
    // Sets aside room in `out` for the rest of `in` where the file system
    // can (nothing changes where it cannot: the writes then meet a full disk
    // themselves), and opens the pipe. With a reserve, the copy stops
    // (WriteFault) once the destination's file system has less than it
    // free: looked at before the first chunk, after the room was set aside,
    // and again after every mebibyte.
    ChunkCopy(int in, int out, std::optional<DiskReserve> reserve = std::nullopt);

    // Moves `length` bytes from `in` at its position to `out` at its
    // position. Unless `last`, up to 64 KiB of them may stay held for the
    // next call; the last chunk's call leaves everything written. ReadFault
    // when the source ends sooner, WriteFault when the destination takes
    // fewer (a full disk). `buffer` holds at least `length` bytes.
    DosResult Move(int in, int out, std::span<std::uint8_t> buffer, std::size_t length, bool last);

  private:
    // Nothing when the files refuse splice; `done` then counts the bytes of
    // the chunk taken from `in` so far, held in the pipe or written, for the
    // rest to follow another way.
    std::optional<DosResult> MoveThroughPipe(int in, int out, std::span<std::uint8_t> buffer,
                                             std::size_t length, bool last, std::size_t& done);
    // Writes `count` held bytes out of the pipe into `out`.
    DosResult WriteHeld(int out, std::size_t count, std::span<std::uint8_t> buffer);
    // Gives up the pipe for this copy, writing what it holds through the
    // buffer first.
    DosResult GiveUpPipe(int out, std::span<std::uint8_t> buffer);

    std::optional<DiskReserve> reserve_;
    std::uint64_t moved_ = 0;     // bytes of all chunks so far
    std::uint64_t nextLook_ = 0;  // when the free space is looked at again
    UniqueFd pipeRead_;
    UniqueFd pipeWrite_;
    std::size_t held_ = 0;       // bytes in the pipe, not yet written
    std::uint64_t written_ = 0;  // the destination's position after them
    bool kernelCopyRefused_ = false;
};

}  // namespace korax::platform
