// A copy's chunks on host descriptors where the pipe it goes through must
// be given up part way: no byte lost, none written twice.
#include "platform/dos/chunk_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace korax::testing {
namespace {

TEST(ChunkCopyTest, ADestinationThatRefusesSpliceAfterTheMoveBeganGetsEveryByteOnce) {
    // The source is a pipe holding more than the copy's own pipe takes, so
    // the chunk fills that pipe and must be written out before the rest can
    // follow; the destination, opened to append, refuses splice then, and
    // the copy goes on through the buffer from where it was.
    std::string content;
    for (std::size_t i = 0; i < 512 * 1024; ++i) {
        content.push_back(static_cast<char>(i * 7919 % 251));
    }
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    platform::UniqueFd source(ends[0]);
    platform::UniqueFd sourceWrite(ends[1]);
    ASSERT_GE(fcntl(sourceWrite.Get(), F_SETPIPE_SZ, static_cast<int>(content.size())),
              static_cast<int>(content.size()));
    ASSERT_EQ(write(sourceWrite.Get(), content.data(), content.size()),
              static_cast<ssize_t>(content.size()));
    sourceWrite.Reset();

    TempTree tree;
    const std::string path = tree.File("copy.bin");
    platform::UniqueFd destination(open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    ASSERT_TRUE(destination.Valid());

    platform::ChunkCopy copy(source.Get(), destination.Get());
    std::vector<std::uint8_t> buffer(content.size());
    EXPECT_EQ(copy.Move(source.Get(), destination.Get(), buffer, content.size(), true),
              platform::DosError::None);
    EXPECT_TRUE(tree.Read("copy.bin") == content) << tree.Read("copy.bin").size() << " bytes";
}

}  // namespace
}  // namespace korax::testing
