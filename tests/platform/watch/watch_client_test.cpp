// korax-watch's checks on what it meets: whose server it talks to, by the
// credentials the kernel reports (given here, as a server of another user
// cannot be started without root), and how a host path is shown on the
// sysop's terminal.
#include "platform/watch/watch_client.h"

#include <gtest/gtest.h>
#include <pwd.h>

namespace korax::platform {
namespace {

// How the refusal names a user of this host: its name where it has one.
std::string ServerUserName(uid_t user) {
    const passwd* entry = getpwuid(user);
    return (entry != nullptr ? std::string(entry->pw_name) + " " : std::string()) + "(uid " +
           std::to_string(user) + ")";
}

TEST(WatchClientTest, AServerIsTalkedToOnlyWhenItIsOursOrRoots) {
    struct Case {
        uid_t Server;
        uid_t Watcher;
        bool Talked;
    };
    const Case cases[] = {
        {1001, 1001, true},    // the sysop's own door
        {0, 1001, true},       // a door run as root
        {0, 0, true},          // root watching root
        {1002, 1001, false},   // another user's server
        {1001, 0, false},      // root does not hand its keys to a user's server
        {65534, 1001, false},  // nobody
    };
    for (const Case& c : cases) {
        const std::string refusal = ServerRefusal(c.Server, c.Watcher);
        EXPECT_EQ(refusal.empty(), c.Talked) << c.Server << " watched by " << c.Watcher;
        if (!c.Talked) {
            // The refusal says whose server it is.
            EXPECT_NE(refusal.find("(uid " + std::to_string(c.Server) + ")"), std::string::npos)
                << refusal;
        }
    }
    EXPECT_EQ(ServerRefusal(65534, 1001), "not watched: the server on this socket runs as user " +
                                              ServerUserName(65534) + ", neither as you, " +
                                              ServerUserName(1001) + ", nor as root");
    EXPECT_EQ(ServerRefusal(65534, 0), "not watched: the server on this socket runs as user " +
                                           ServerUserName(65534) + ", not as root");
}

TEST(WatchClientTest, APathIsShownWithItsControlCharactersEscaped) {
    struct Case {
        std::string Path;
        std::string Shown;
    };
    const Case cases[] = {
        {"/run/korax/node1.sock", "/run/korax/node1.sock"},
        {"/run/korax/\x1b[2Jnode.sock", "/run/korax/\\x1b[2Jnode.sock"},
        {"a\tb\nc\rd\x7f", "a\\x09b\\x0ac\\x0dd\\x7f"},
        {"back\\slash", "back\\x5cslash"},
        {"Kn\xc3\xb6tchen \xe2\x82\xac \xf0\x9f\x90\x8d", "Kn\xc3\xb6tchen \xe2\x82\xac \xf0\x9f\x90\x8d"},
        {"c1 \xc2\x9b" "31m", "c1 \\xc2\\x9b31m"},      // CSI as UTF-8 writes it
        {"latin1 \x9b" "31m", "latin1 \\x9b31m"},        // CSI as one byte
        {"cut \xe2\x82", "cut \\xe2\\x82"},              // a sequence cut short
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},    // '/' written long
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"nbsp \xc2\xa0", "nbsp \xc2\xa0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShownPath(c.Path), c.Shown);
    }
}

}  // namespace
}  // namespace korax::platform
