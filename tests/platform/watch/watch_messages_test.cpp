// The watch socket's messages: each type round trip, a message cut short is
// not yet a message, and messages that break their type's rules are refused.
#include "platform/watch/watch_messages.h"

#include <gtest/gtest.h>

namespace korax::platform {
namespace {

// Sends values through the encoders and back through the decoder of the receiving side, and feeds
// hand-made bytes from Raw where a message must break a rule. A message is a type byte, a payload
// length of two bytes with the high one first, and the payload. Decoding answers Complete with the
// number of bytes used, Incomplete while more must arrive, or Refused. Bytes only views the string
// it is given, so that string must live until the decoder returns.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The i / 160 term makes all 25 rows differ. With i * 7 alone a row starts 96 higher than the
// last, modulo 256, and row 25 would equal row 1, as 24 * 96 is 9 * 256; a mix-up of rows would go
// unseen. With the term the step is 97 and row 25 starts at 24.
ScreenImage PatternImage() {
    ScreenImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(i * 7 + i / 160);
    }
    return image;
}

// Also checks that the decoder used exactly the bytes the encoder made. The checks do not stop the
// test, so after a failure the caller still gets a message, perhaps an empty one.
WatchMessage FromDoor(const std::string& bytes) {
    WatchMessage message;
    std::size_t used = 0;
    EXPECT_EQ(DecodeFromDoor(Bytes(bytes), message, used), WatchDecode::Complete);
    EXPECT_EQ(used, bytes.size());
    return message;
}

TEST(WatchMessagesTest, HelloAndSessionCarryTheCall) {
    // 300 does not fit in one byte, so a lost high byte would show, and \x94 lies outside ASCII
    // and must come back unchanged.
    const SessionFacts session{7, 300, "Ann \x94 Caller"};
    const WatchMessage hello = FromDoor(EncodeHello(session));
    EXPECT_EQ(hello.Type, WatchType::Hello);
    EXPECT_EQ(hello.Version, WatchVersion);
    EXPECT_EQ(hello.Session, session);
    const WatchMessage update = FromDoor(EncodeSession(session));
    EXPECT_EQ(update.Type, WatchType::Session);
    EXPECT_EQ(update.Session, session);
}

TEST(WatchMessagesTest, TheCallerNameIsCutToItsFortyCharacters) {
    // The encoder has to cut the name, because the decoder refuses a session whose name has 41
    // characters.
    const WatchMessage hello = FromDoor(EncodeHello({1, 5, std::string(60, 'N')}));
    EXPECT_EQ(hello.Session.Caller, std::string(40, 'N'));
}

TEST(WatchMessagesTest, ScreenAndRowsCarryTheCellsAndTheCursor) {
    const ScreenImage image = PatternImage();
    // Column 80 and row 25 are the last valid position; 81 and 26 are refused further down.
    const WatchCursor cursor{80, 25, 3};
    const WatchMessage screen = FromDoor(EncodeScreen(cursor, image));
    EXPECT_EQ(screen.Type, WatchType::Screen);
    EXPECT_EQ(screen.Cursor, cursor);
    EXPECT_EQ(screen.Image, image);

    // First, middle and last row: numbers count from 1, so row 13 is compared with the image from
    // byte 12 * 160 = 1920.
    const std::uint8_t changed[] = {1, 13, 25};
    const WatchMessage rows = FromDoor(EncodeRows({2, 3, 0}, image, changed));
    EXPECT_EQ(rows.Type, WatchType::Rows);
    EXPECT_EQ(rows.Cursor, (WatchCursor{2, 3, 0}));
    ASSERT_EQ(rows.Rows.size(), 3u);
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        EXPECT_EQ(rows.Rows[i].Number, changed[i]);
        EXPECT_TRUE(std::equal(rows.Rows[i].Cells.begin(), rows.Rows[i].Cells.end(),
                               image.begin() + (changed[i] - 1) * 160));
    }
}

TEST(WatchMessagesTest, RowsWithoutARowMoveOnlyTheCursor) {
    const WatchMessage rows = FromDoor(EncodeRows({9, 4, 1}, PatternImage(), {}));
    EXPECT_EQ(rows.Cursor, (WatchCursor{9, 4, 1}));
    EXPECT_TRUE(rows.Rows.empty());
}

TEST(WatchMessagesTest, ByeRefusedAndKeysCarryTheirText) {
    EXPECT_EQ(FromDoor(EncodeBye("EXIT")).Text, "EXIT");
    EXPECT_EQ(FromDoor(EncodeRefused("not your door")).Type, WatchType::Refused);
    // The length 6 is needed because the text holds a zero byte, where a plain C string would end.
    // The zero and the byte after it form one extended key.
    const std::string keys = EncodeKeys(std::string("VER\r\0\x2d", 6));
    WatchMessage message;
    std::size_t used = 0;
    ASSERT_EQ(DecodeFromWatcher(Bytes(keys), message, used), WatchDecode::Complete);
    EXPECT_EQ(message.Type, WatchType::Keys);
    EXPECT_EQ(message.Text, std::string("VER\r\0\x2d", 6));
}

TEST(WatchMessagesTest, KeysBeyondOneMessageAreCutBeforeTheKeyThatDoesNotFit) {
    // 63 characters, then an extended key that would need bytes 64 and 65.
    const std::string keys = std::string(63, 'a') + std::string("\0\x3b", 2);
    WatchMessage message;
    std::size_t used = 0;
    ASSERT_EQ(DecodeFromWatcher(Bytes(EncodeKeys(keys)), message, used), WatchDecode::Complete);
    // The 64th place stays empty: filling it would send a lone zero byte, and the decoder refuses
    // an extended key cut in half.
    EXPECT_EQ(message.Text, std::string(63, 'a'));
}

TEST(WatchMessagesTest, AMessageCutShortIsNotYetAMessage) {
    const std::uint8_t row[] = {4};
    const std::string messages[] = {EncodeHello({1, 60, "Ann"}),
                                    EncodeScreen({1, 1, 0}, PatternImage()),
                                    EncodeRows({1, 1, 0}, PatternImage(), row), EncodeBye("gone")};
    for (const std::string& whole : messages) {
        // Tries every proper prefix, from no bytes at all to one byte short. The assertion stops
        // at the first failure, since a screen message alone has over 4000 prefixes.
        for (std::size_t length = 0; length < whole.size(); ++length) {
            WatchMessage message;
            std::size_t used = 0;
            ASSERT_EQ(DecodeFromDoor(Bytes(whole.substr(0, length)), message, used),
                      WatchDecode::Incomplete)
                << "type " << int(whole[0]) << ", " << length << " bytes";
        }
    }
}

TEST(WatchMessagesTest, MessagesFollowingEachOtherAreTakenOneByOne) {
    const std::string first = EncodeHello({1, 60, "Ann"});
    const std::string stream = first + EncodeBye("gone");
    WatchMessage message;
    std::size_t used = 0;
    ASSERT_EQ(DecodeFromDoor(Bytes(stream), message, used), WatchDecode::Complete);
    EXPECT_EQ(used, first.size());
    // The count used by the first message is where the second begins, which is how a reader walks
    // through a stream.
    ASSERT_EQ(DecodeFromDoor(Bytes(stream).subspan(used), message, used), WatchDecode::Complete);
    EXPECT_EQ(message.Text, "gone");
}

// Frames any payload without checking it, so rules can be broken on purpose. A payload of 4003
// bytes gets the length bytes 0F and A3.
std::string Raw(std::uint8_t type, const std::string& payload) {
    return std::string(1, static_cast<char>(type)) + static_cast<char>(payload.size() >> 8) +
           static_cast<char>(payload.size() & 0xFF) + payload;
}

TEST(WatchMessagesTest, MessagesThatBreakTheRulesAreRefused) {
    const std::string cells(4000, 'x');
    const std::string aRow(160, 'r');
    // FromDoor picks the decoder, as each side accepts only the types the other may send: the same
    // keys message is valid from a watcher and refused from the door.
    struct Case {
        const char* What;
        std::string Bytes;
        bool FromDoor;
    };
    // The three cases with an impossible length carry no payload and must still be Refused, not
    // Incomplete, or a reader would wait for bytes that never make a valid message. The limit
    // depends on the type: for keys 0x41, which is 65, is already too long.
    const Case cases[] = {
        {"an unknown type", Raw(7, "x"), true},
        {"type 0", Raw(0, ""), false},
        {"keys from the door", EncodeKeys("a"), true},
        {"a screen from a watcher", EncodeScreen({1, 1, 0}, ScreenImage{}), false},
        {"a length beyond every message", std::string("\x03\xff\xff", 3), true},
        {"a length beyond every message, from a watcher", std::string("\x10\xff\xff", 3), false},
        {"a screen one byte short", Raw(3, std::string("\x01\x01\x00", 3) + cells.substr(1)), true},
        {"a screen one byte long", Raw(3, std::string("\x01\x01\x00", 3) + cells + "x"), true},
        {"the cursor in column 0", Raw(3, std::string("\x00\x01\x00", 3) + cells), true},
        {"the cursor in column 81", Raw(3, std::string("\x51\x01\x00", 3) + cells), true},
        {"the cursor in row 26", Raw(3, std::string("\x01\x1a\x00", 3) + cells), true},
        {"row 0", Raw(4, std::string("\x01\x01\x00\x00", 4) + aRow), true},
        {"row 26", Raw(4, std::string("\x01\x01\x00\x1a", 4) + aRow), true},
        {"half a row", Raw(4, std::string("\x01\x01\x00\x02", 4) + aRow.substr(80)), true},
        {"a session without minutes", Raw(2, std::string("\x01\x00", 2)), true},
        {"a caller name of 41", Raw(2, std::string("\x01\x00\x05", 3) + std::string(41, 'n')),
         true},
        {"an empty hello", Raw(1, ""), true},
        {"a reason of 81", Raw(5, std::string(81, 'r')), true},
        {"no keys", Raw(16, ""), false},
        {"65 keys", Raw(16, std::string(65, 'k')), false},
        {"a length beyond every keys message", std::string("\x10\x00\x41", 3), false},
        {"an extended key cut in half", Raw(16, std::string("ab\0", 3)), false},
    };
    for (const Case& bad : cases) {
        WatchMessage message;
        std::size_t used = 0;
        const WatchDecode result = bad.FromDoor
                                       ? DecodeFromDoor(Bytes(bad.Bytes), message, used)
                                       : DecodeFromWatcher(Bytes(bad.Bytes), message, used);
        EXPECT_EQ(result, WatchDecode::Refused) << bad.What;
    }
}

TEST(WatchMessagesTest, AHelloOfAnotherVersionGivesOnlyItsVersion) {
    WatchMessage message;
    std::size_t used = 0;
    // The bytes after the version need not fit the known layout, so a newer peer can still be
    // recognised by its number.
    ASSERT_EQ(DecodeFromDoor(Bytes(Raw(1, "\x02whatever comes in version 2")), message, used),
              WatchDecode::Complete);
    EXPECT_EQ(message.Version, 2);
}

}  // namespace
}  // namespace korax::platform
