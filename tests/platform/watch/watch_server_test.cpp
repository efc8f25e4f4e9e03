// The door's side of the watch socket in one process: what is at the path
// already, the watchers' keys beside the sysop terminal's, the number of
// watchers, and the goodbye.
#include "platform/watch/watch_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/watch/socket_address.h"
#include "platform/watch/watched_console.h"
#include "support/fakes.h"
#include "support/temp_tree.h"
#include "support/watch_stream.h"

namespace korax::platform {
namespace {

// A watcher's end of the socket.
class Client {
  public:
    // Connecting succeeds before the server calls Service, because the kernel queues the
    // connection on the listening socket; that lets one thread play both ends. The checks are
    // EXPECT since ASSERT returns from the function, which a constructor cannot do with a value.
    explicit Client(const std::string& path) : socket_(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        EXPECT_TRUE(WatchSocketAddress(path, address));
        EXPECT_EQ(connect(socket_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    void Send(const std::string& bytes) {
        // A short write fails here, but ASSERT leaves only Send, not the test that called it.
        ASSERT_EQ(write(socket_.Get(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    // The messages the door has sent so far; after a message that ends the
    // conversation, nothing more.
    std::vector<WatchMessage> Messages() {
        char bytes[65536];
        for (;;) {
            // The timeout of 0 keeps this from waiting: the door runs in the same thread, so
            // blocking here would hang the test.
            pollfd door{socket_.Get(), POLLIN, 0};
            if (poll(&door, 1, 0) <= 0) {
                break;
            }
            const ssize_t count = read(socket_.Get(), bytes, sizeof bytes);
            // After the door closes its end, poll keeps reporting the socket as ready and read
            // gives 0; without this exit the loop would spin.
            if (count <= 0) {
                break;
            }
            received_.append(bytes, static_cast<std::size_t>(count));
        }
        // The bytes are kept from call to call and decoded from the beginning each time. The
        // result is therefore everything since the connection, not just what is new, and a message
        // cut by one read is completed by a later one.
        return testing::DoorMessages(received_);
    }

  private:
    UniqueFd socket_;
    std::string received_;
};

class WatchServerTest : public ::testing::Test {
  protected:
    std::unique_ptr<WatchServer> OpenServer() {
        auto server = WatchServer::Open(path);
        EXPECT_NE(server, nullptr);
        return server;
    }

    // Declared before path, whose initializer asks it for the name.
    testing::TempTree directory;
    std::string path = directory.Path("node.sock");
};

TEST_F(WatchServerTest, SomethingElseAtThePathIsLeftAloneAndSaidOnStandardError) {
    directory.File("node.sock", "the sysop's notes");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WatchServer::Open(path), nullptr);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("KORAX_WATCH: " + path + " is there and is not a socket"),
              std::string::npos)
        << said;
    EXPECT_EQ(directory.Read("node.sock"), "the sysop's notes");

    ::testing::internal::CaptureStderr();
    // A socket address holds roughly a hundred bytes of path (108 on Linux), so a name of 120
    // characters is too long whatever the directory.
    EXPECT_EQ(WatchServer::Open(directory.Path(std::string(120, 'n'))), nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("too long for a socket"),
              std::string::npos);
}

TEST_F(WatchServerTest, TheSocketIsForItsOwnerAloneAndGoesWithTheServer) {
    auto server = OpenServer();
    struct stat status {};
    // lstat does not follow a symbolic link, so the checks are about what is at the path itself.
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    server.reset();
    EXPECT_FALSE(directory.Exists("node.sock"));
}

TEST_F(WatchServerTest, WhileADoorRunsNoOtherTakesItsPath) {
    auto server = OpenServer();
    // Even with its socket file gone, the running door's lock keeps the path.
    ASSERT_EQ(unlink(path.c_str()), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WatchServer::Open(path), nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("a running door watches on " + path),
              std::string::npos);
}

TEST_F(WatchServerTest, AnotherDoorsSocketPutAtThePathMeanwhileIsNotRemoved) {
    auto server = OpenServer();
    // Someone removed the socket and its lock, and another door took the path.
    ASSERT_EQ(unlink(path.c_str()), 0);
    // The lock has to go too: as the test before shows, the lock alone is enough to refuse a
    // second server.
    ASSERT_EQ(unlink((path + ".lock").c_str()), 0);
    auto other = OpenServer();
    // The first server ends while the path holds the second one's socket, so removing by name
    // alone would delete a socket it did not make.
    server.reset();
    EXPECT_TRUE(directory.Exists("node.sock"));
}

TEST_F(WatchServerTest, ANewWatcherGetsTheCallAndTheWholeScreenThenTheChanges) {
    auto server = OpenServer();
    CellScreen screen;
    // The session and the screen are set before anyone watches, so the server has to remember them
    // for the watcher that comes later.
    server->SetSession({3, 42, "Ann"});
    server->Publish(screen);
    Client watcher(path);
    // Takes in the waiting connection, so that the next Publish finds a watcher that already has
    // the whole screen and needs just the changed rows.
    server->Service();
    screen.GotoXY(5, 7);
    screen.WriteText("hello");
    server->Publish(screen);
    const std::vector<WatchMessage> messages = watcher.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].Type, WatchType::Hello);
    EXPECT_EQ(messages[0].Session, (SessionFacts{3, 42, "Ann"}));
    EXPECT_EQ(messages[1].Type, WatchType::Screen);
    EXPECT_EQ(messages[2].Type, WatchType::Rows);
    ASSERT_EQ(messages[2].Rows.size(), 1u);
    EXPECT_EQ(messages[2].Rows[0].Number, 7);
    // Writing five characters from column 5 of row 7 leaves the cursor in column 10 of the same
    // row.
    EXPECT_EQ(messages[2].Cursor, (WatchCursor{10, 7, 0}));
    // Nothing changed: nothing is sent.
    server->Publish(screen);
    // Messages counts from the connection on, so an unchanged 3 means the second Publish added
    // nothing.
    EXPECT_TRUE(watcher.Messages().size() == 3u);
}

TEST_F(WatchServerTest, TheSysopTerminalsKeysComeFirstAndAnExtendedKeyStaysWhole) {
    testing::TestPlatform platform;
    auto server = OpenServer();
    auto terminal = std::make_unique<testing::ScriptedKeyboard>();
    // The keyboard takes ownership of the terminal, so the reference is taken before the move to
    // go on scripting keys.
    testing::ScriptedKeyboard& typed = *terminal;
    WatchedKeyboard keyboard(std::move(terminal), *server);
    Client watcher(path);
    // The length 3 is given because the text starts with a 0 byte. The literal is split because
    // "\x2db" would be read as a single hex escape.
    watcher.Send(
        EncodeKeys(std::string("\0\x2d"
                               "b",
                               3)));  // Alt-X, b
    typed.Extended(59);               // F1
    typed.Type("a");
    std::string keys;
    while (keyboard.KeyWaiting()) {
        const std::uint8_t key = keyboard.TakeKey();
        keys += static_cast<char>(key);
        if (key == 0) {
            // The other side has a key waiting too; the scan code still
            // comes from where the 0 came from.
            keys += static_cast<char>(keyboard.TakeKey());
        }
    }
    // The scan code 59 is the character ';', so F1 shows as "\0;". The watcher sent its keys
    // first, yet both terminal keys come out ahead of them.
    EXPECT_EQ(keys, std::string("\0;a\0\x2d"
                                "b",
                                6));
}

TEST_F(WatchServerTest, AWatcherThatReadsNothingIsSkippedThenGetsTheWholeScreen) {
    auto server = OpenServer();
    CellScreen screen;
    server->Publish(screen);
    Client stuck(path);
    server->Service();
    // Far more changed screens than the watcher's socket holds.
    for (int round = 0; round < 200; ++round) {
        screen.GotoXY(1, 1);
        for (int row = 1; row <= 24; ++row) {
            // The letter moves on by one each round, so every one of these rows changes: row 1 is
            // all B in round 0 and all C in round 1.
            screen.WriteText(std::string(79, static_cast<char>('A' + (round + row) % 26)) + "\r\n");
        }
        server->Publish(screen);
    }
    // It reads: what was sent is bounded by the socket, not by the rounds,
    // and once it has drained it gets the whole screen, which is the last.
    std::vector<WatchMessage> messages;
    std::size_t total = 0;
    // Reading makes room and Service lets the server use it, so the two alternate until a look
    // brings nothing new. The limit of 100 ends the test even if messages never stop.
    for (int look = 0; look < 100; ++look) {
        const std::vector<WatchMessage> now = stuck.Messages();
        if (now.size() == messages.size() && look > 0) {
            break;
        }
        messages = now;
        server->Service();
    }
    for (const WatchMessage& message : messages) {
        // A change of 24 rows counts as 6 + 24 * 161 = 3870 bytes, so 200 rounds sent in full
        // would be 774000, far above the 204800 allowed below.
        total += message.Type == WatchType::Rows ? 6 + message.Rows.size() * 161 : 0;
    }
    EXPECT_LT(total, 200u * 1024);
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages.back().Type, WatchType::Screen);
    ScreenImage now{};
    screen.ReadScreen(now);
    EXPECT_EQ(messages.back().Image, now);
}

TEST_F(WatchServerTest, BeyondEightWatchersTheNextIsRefused) {
    auto server = OpenServer();
    CellScreen screen;
    server->Publish(screen);
    std::vector<std::unique_ptr<Client>> watchers;
    // All nine connections wait in the queue until the single Service below, which reaches the
    // last one with eight watchers already in place.
    for (int i = 0; i < 9; ++i) {
        watchers.push_back(std::make_unique<Client>(path));
    }
    server->Service();
    EXPECT_EQ(server->WatcherCount(), 8u);
    const std::vector<WatchMessage> last = watchers.back()->Messages();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].Type, WatchType::Refused);
    EXPECT_EQ(last[0].Text, "Too many watchers on this node.");
}

TEST_F(WatchServerTest, AWatcherThatSendsWhatIsNoMessageIsDropped) {
    auto server = OpenServer();
    Client watcher(path);
    server->Service();
    // Makes sure the watcher was let in, so that the 0 below means dropped and not never accepted.
    ASSERT_EQ(server->WatcherCount(), 1u);
    watcher.Send(
        std::string("\x10\x00\x02"
                    "a\0",
                    5));  // an extended key cut in half
    server->Service();
    EXPECT_EQ(server->WatcherCount(), 0u);
    // The whole key "a" ahead of the half one is not handed on either.
    EXPECT_FALSE(server->KeyWaiting());
}

TEST_F(WatchServerTest, WatchersHearTheGoodbye) {
    auto server = OpenServer();
    CellScreen screen;
    server->Publish(screen);
    Client watcher(path);
    server->Service();
    server.reset();
    // What was sent before the server closed stays readable in the socket, so the goodbye can be
    // read after the server is gone.
    const std::vector<WatchMessage> messages = watcher.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().Type, WatchType::Bye);
    EXPECT_EQ(messages.back().Text, "The session has ended.");
}

}  // namespace
}  // namespace korax::platform
