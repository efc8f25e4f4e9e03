// Any bytes on the watch socket, read as the door reads a watcher's and as
// korax-watch reads the door's: decoding never crashes, never takes more
// bytes than there are, and a message taken encodes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/watch/watch_messages.h"

using namespace korax::platform;

namespace {

std::string Encoded(const WatchMessage& message) {
    switch (message.Type) {
        case WatchType::Hello:
            return EncodeHello(message.Session);
        case WatchType::Session:
            return EncodeSession(message.Session);
        case WatchType::Screen:
            return EncodeScreen(message.Cursor, message.Image);
        case WatchType::Rows: {
            ScreenImage image{};
            std::string numbers;
            for (const WatchRow& row : message.Rows) {
                std::copy(row.Cells.begin(), row.Cells.end(),
                          image.begin() + (row.Number - 1) * WatchRowBytes);
                numbers += static_cast<char>(row.Number);
            }
            // Rows may repeat in a hostile message; the last copy wins in
            // the image, so only a message of distinct rows round-trips.
            for (std::size_t i = 0; i < numbers.size(); ++i) {
                if (numbers.find(numbers[i], i + 1) != std::string::npos) {
                    return {};
                }
            }
            return EncodeRows(
                message.Cursor, image,
                {reinterpret_cast<const std::uint8_t*>(numbers.data()), numbers.size()});
        }
        case WatchType::Bye:
            return EncodeBye(message.Text);
        case WatchType::Refused:
            return EncodeRefused(message.Text);
        case WatchType::Keys:
            return EncodeKeys(message.Text);
    }
    std::abort();
}

void Stream(std::span<const std::uint8_t> bytes, bool fromDoor) {
    while (!bytes.empty()) {
        WatchMessage message;
        std::size_t used = 0;
        const WatchDecode result = fromDoor ? DecodeFromDoor(bytes, message, used)
                                            : DecodeFromWatcher(bytes, message, used);
        if (result != WatchDecode::Complete) {
            return;
        }
        if (used == 0 || used > bytes.size()) {
            std::abort();
        }
        const bool otherVersion =
            message.Type == WatchType::Hello && message.Version != WatchVersion;
        const std::string again = Encoded(message);
        if (!otherVersion && !again.empty() &&
            again != std::string(reinterpret_cast<const char*>(bytes.data()), used)) {
            std::abort();
        }
        bytes = bytes.subspan(used);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Stream({data, size}, true);
    Stream({data, size}, false);
    return 0;
}
