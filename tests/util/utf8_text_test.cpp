// CP437 text made UTF-8 for a caller, a text's lines that are UTF-8
// already, UTF-8 shown in CP437, and the keys typed on a UTF-8 terminal.
#include "util/utf8_text.h"

#include <gtest/gtest.h>

#include "util/text.h"

namespace korax::util {
namespace {

std::string AsUtf8(std::string_view cp437) {
    std::string out = "[";
    AppendCp437AsUtf8(out, cp437);
    return out;
}

TEST(Cp437AsUtf8Test, EveryHighByteBecomesItsCharacterAndTheRestStays) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "["},
        {"plain text, 0-9", "[plain text, 0-9"},
        {"\x1b[1;33;44m\r\n\x07\x08\x7f", "[\x1b[1;33;44m\r\n\x07\x08\x7f"},
        {std::string("a\0b\x82", 4), std::string("[a\0b\u00E9", 6)},
        {"\xC9\xCD\xBB", "[\u2554\u2550\u2557"},
        {"caf\x82 \x9C \xE1 \xFF", "[caf\u00E9 \u00A3 \u00DF \u00A0"},
        {"\x80\xB0\xDB\xFE", "[\u00C7\u2591\u2588\u25A0"},
        // Long enough for the sixteen-byte blocks, a high byte in the second.
        {std::string(20, 'a') + "\xBA" + std::string(20, 'b'),
         "[" + std::string(20, 'a') + "\u2551" + std::string(20, 'b')},
    };
    for (const auto& [cp437, utf8] : cases) {
        EXPECT_EQ(AsUtf8(cp437), utf8) << cp437;
    }
}

TEST(Cp437AsUtf8Test, AllOfTheUpperHalfComesBackThroughTheKeys) {
    for (int byte = 128; byte < 256; ++byte) {
        std::string utf8;
        AppendCp437AsUtf8(utf8, std::string(1, static_cast<char>(byte)));
        std::uint8_t key = 0;
        EXPECT_EQ(DecodeUtf8Key(utf8, key), Utf8KeyStep::Complete) << byte;
        EXPECT_EQ(key, byte);
    }
}

TEST(Utf8LineLengthTest, TellsAUtf8LineFromACp437One) {
    const std::string cutInTwo = "\xC3\xA9" + std::string(MaxText - 3, 'x') + "\xC3";
    const std::string cutInThree = "\xC3\xA9" + std::string(MaxText - 4, 'x') + "\xE2\x95";
    const std::string asciiCut = std::string(MaxText - 1, 'x') + "\xC3";
    const std::string wholeAtTheLimit = std::string(MaxText - 2, 'x') + "\xC3\xA9";
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {"plain ASCII", 0},
        {"caf\xC3\xA9", 5},
        {"\xE2\x95\x94\xE2\x95\x90", 6},
        {"emoji \xF0\x9F\x98\x80", 10},
        {"caf\x82", 0},                  // CP437
        {"\xC9\xCD\xCD\xBB", 0},          // CP437 box drawing
        {"\xC3\xA9 and \x82", 0},         // UTF-8 and CP437 mixed: CP437
        {"\xC0\xAF", 0},                  // overlong
        {"\xED\xA0\x80", 0},              // surrogate
        {"\xF4\x90\x80\x80", 0},          // beyond U+10FFFF
        {"short line cut \xC3", 0},       // not at the limit: not UTF-8
        {cutInTwo, MaxText - 1},          // cut by the reader: up to the character
        {cutInThree, MaxText - 2},
        {wholeAtTheLimit, MaxText},
        {asciiCut, 0},  // nothing whole beyond ASCII: CP437
    };
    for (const auto& [line, length] : cases) {
        EXPECT_EQ(Utf8LineLength(line), length) << line;
    }
}

TEST(TextLineAsUtf8Test, AUtf8LineStandsAndACp437LineIsMadeUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
        {"caf\x82", "caf\xC3\xA9"},
        {"\xC3\xA9" + std::string(MaxText - 3, 'x') + "\xC3",
         "\xC3\xA9" + std::string(MaxText - 3, 'x')},
    };
    for (const auto& [line, sent] : cases) {
        std::string out;
        AppendTextLineAsUtf8(out, line);
        EXPECT_EQ(out, sent) << line;
    }
}

TEST(TextLinesAsUtf8Test, EachLineByTheRuleTheLineEndsKept) {
    struct Case {
        std::string Lines;
        std::string Sent;
        bool Utf8Lines;
    };
    const Case cases[] = {
        {"", "", false},
        {"a\n\rb\n\r", "a\n\rb\n\r", false},
        {"caf\x82\n\r\xC9\n\r", "caf\xC3\xA9\n\r\xE2\x95\x94\n\r", false},
        {"caf\x82\n\rcaf\xC3\xA9\n\r\xC9\n\r", "caf\xC3\xA9\n\rcaf\xC3\xA9\n\r\xE2\x95\x94\n\r", true},
        {"\xC3\xA9\n\r\xC3\xA9\n\r", "\xC3\xA9\n\r\xC3\xA9\n\r", true},
        {"no end \x82", "no end \xC3\xA9", false},
        {"\xC3\xA9" + std::string(MaxText - 3, 'x') + "\xC3\n\r\x82\n\r",
         "\xC3\xA9" + std::string(MaxText - 3, 'x') + "\n\r\xC3\xA9\n\r", true},
        {"\xC9\xCD\xCD\xBB\n\r\xC3\xA9\n\r", "\u2554\u2550\u2550\u2557\n\r\xC3\xA9\n\r", true},
        {"\xC3\xA9\n\r\xCD\xCD\xBB\n\r", "\xC3\xA9\n\r\u2550\u2550\u2557\n\r", true},
        // Two CP437 characters that happen to be one in UTF-8 are taken as UTF-8.
        {"\xCD\xBB\n\r", "\xCD\xBB\n\r", true},
        {std::string(40, 'a') + "\n\r" + std::string(30, 'b') + "\xC3\xA9\n\rc\x82\n\r",
         std::string(40, 'a') + "\n\r" + std::string(30, 'b') + "\xC3\xA9\n\rc\xC3\xA9\n\r", true},
    };
    for (const Case& c : cases) {
        std::string out(Cp437AsUtf8Room(c.Lines.size()), '\0');
        bool utf8Lines = false;
        const char* const end = TextLinesAsUtf8(c.Lines, "\n\r", out.data(), utf8Lines);
        out.resize(static_cast<std::size_t>(end - out.data()));
        EXPECT_EQ(out, c.Sent) << c.Lines;
        EXPECT_EQ(utf8Lines, c.Utf8Lines) << c.Lines;
    }
}

TEST(Utf8AsCp437Test, EachCharacterAsItsCp437ByteOrAnUnderscore) {
    const std::pair<std::string, std::string> cases[] = {
        {"caf\xC3\xA9", "caf\x82"},
        {"\xE2\x95\x94\xE2\x95\x90", "\xC9\xCD"},
        {"\xE2\x80\x94", "_"},   // a dash CP437 lacks
        {"\xE2\x98\xBA", "_"},   // a smiley: CP437 1, a control character to the door
        {"\xC3", "_"},
        {"a\x82z", "a_z"},
    };
    for (const auto& [utf8, cp437] : cases) {
        std::string out;
        AppendUtf8AsCp437(out, utf8);
        EXPECT_EQ(out, cp437) << utf8;
    }
}

TEST(Utf8KeyTest, ACharacterBecomesCp437AndABadByteAnUnderscore) {
    struct Case {
        std::string Bytes;
        Utf8KeyStep Step;
        int Key;  // for Complete and Bad
    };
    const Case cases[] = {
        {"\xC3\xA9", Utf8KeyStep::Complete, 130},
        {"\xE2\x95\x90", Utf8KeyStep::Complete, 0xCD},
        {"\xC2\xA0", Utf8KeyStep::Complete, 0xFF},
        {"\xE2\x82\xAC", Utf8KeyStep::Complete, '_'},  // euro: none in CP437, and no wildcard
        {"\xE2\x98\xBA", Utf8KeyStep::Complete, '_'},  // smiley: never control character 1
        {"\xE2\x8C\x82", Utf8KeyStep::Complete, '_'},  // house: never DEL
        {"\xC2\x85", Utf8KeyStep::Complete, '_'},      // a C1 control character
        {"\xF0\x9F\x98\x80", Utf8KeyStep::Complete, '_'},
        {"\xC3", Utf8KeyStep::NeedMore, 0},
        {"\xE2\x95", Utf8KeyStep::NeedMore, 0},
        {"\xF0\x9F\x98", Utf8KeyStep::NeedMore, 0},
        {"\xA9", Utf8KeyStep::Bad, '_'},           // a lone continuation byte
        {"\xC0\xAF", Utf8KeyStep::Bad, '_'},       // overlong
        {"\xE0\x80\xAF", Utf8KeyStep::Bad, '_'},   // overlong
        {"\xED\xA0\x80", Utf8KeyStep::Bad, '_'},   // surrogate
        {"\xF4\x90\x80\x80", Utf8KeyStep::Bad, '_'},
        {"\xF5", Utf8KeyStep::Bad, '_'},
        {"\xFF", Utf8KeyStep::Bad, '_'},
        {"\xC3x", Utf8KeyStep::Bad, '_'},          // broken off by a key
    };
    for (const Case& c : cases) {
        std::uint8_t key = 0;
        EXPECT_EQ(DecodeUtf8Key(c.Bytes, key), c.Step) << c.Bytes;
        if (c.Step != Utf8KeyStep::NeedMore) {
            EXPECT_EQ(key, c.Key) << c.Bytes;
        }
    }
}

TEST(HasHighBytesTest, FindsAHighByteAnywhere) {
    for (std::size_t at = 0; at < 40; ++at) {
        std::string text(40, 'a');
        EXPECT_FALSE(HasHighBytes(text));
        text[at] = '\x80';
        EXPECT_TRUE(HasHighBytes(text)) << at;
    }
}

}  // namespace
}  // namespace korax::util
