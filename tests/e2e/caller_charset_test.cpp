// The caller's character set on a real line: the door finds out whether the
// caller's terminal decodes UTF-8 or CP437 and speaks to each in its own
// form; keys typed on a UTF-8 terminal become CP437; the keys of today's
// terminals and the history at work.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/caller_session.h"

namespace korax::e2e {
namespace {

using Lines = std::vector<std::string>;

// A box drawn with double lines around two e-acutes, in CP437, and the
// same as a UTF-8 terminal shows it.
const std::string Cp437Box = "\xC9\xCD\xCD\xBB\r\n\xBA\x82\x82\xBA\r\n\xC8\xCD\xCD\xBC\r\n";
const Lines Utf8Box = {"\u2554\u2550\u2550\u2557", "\u2551\u00E9\u00E9\u2551",
                       "\u255A\u2550\u2550\u255D"};

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

struct Caller {
    TempDir node;
    TempDir logs;
    std::unique_ptr<CallerSession> session;

    explicit Caller(bool utf8Terminal, bool answers = true) {
        node.Write("MENU.TXT", Cp437Box);
        CallerOptions options;
        options.Utf8Terminal = utf8Terminal;
        options.Environment = {{"KORAX_LOG", logs.Path("korax.log")}};
        session = std::make_unique<CallerSession>(node, options);
        if (!answers) {
            session->StopAnsweringCursorQuestions();
        }
    }
    std::string Log() const { return ReadFile(logs.Path("korax.log")); }
};

TEST(E2eCallerCharset, AUtf8TerminalIsFoundAndGetsTheBoxInUtf8) {
    Caller caller(true);
    CallerSession& session = *caller.session;
    ASSERT_NE(session.WaitForPrompt(), 0) << session.ScreenText();
    EXPECT_EQ(session.Run("TYPE MENU.TXT"), Utf8Box);
    EXPECT_NE(session.Received().find("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97\n\r"),
              std::string::npos);
    // The probe was erased: nothing of it is left above the banner.
    EXPECT_EQ(session.ScreenText().find("\u00E9\u00E9\n"), std::string::npos);
    EXPECT_NE(caller.Log().find("charset=utf8"), std::string::npos) << caller.Log();
}

TEST(E2eCallerCharset, ACp437TerminalIsFoundAndGetsTodaysBytes) {
    Caller caller(false);
    CallerSession& session = *caller.session;
    ASSERT_NE(session.WaitForPrompt(), 0) << session.ScreenText();
    session.Run("TYPE MENU.TXT");
    EXPECT_NE(session.Received().find("\xC9\xCD\xCD\xBB\n\r\xBA\x82\x82\xBA\n\r\xC8\xCD\xCD\xBC\n\r"),
              std::string::npos);
    EXPECT_EQ(session.Received().find("\xE2\x95"), std::string::npos) << "no UTF-8 at all";
    EXPECT_NE(caller.Log().find("charset=cp437"), std::string::npos) << caller.Log();
}

TEST(E2eCallerCharset, AUtf8TextReachesAUtf8CallerUnchangedAndTheSysopInCp437) {
    Caller caller(true);
    CallerSession& session = *caller.session;
    // A UTF-8 line, a plain one and a CP437 one in one file.
    caller.node.Write("MIXED.TXT", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x94 na\xC3\xAFve\nplain\ncaf\x82\n");
    ASSERT_NE(session.WaitForPrompt(), 0) << session.ScreenText();
    EXPECT_EQ(session.Run("TYPE MIXED.TXT"),
              (Lines{"Gr\u00FC\u00DFe \u2014 na\u00EFve", "plain", "caf\u00E9"}));
    EXPECT_NE(session.Received().find("Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x94 na\xC3\xAFve\n\rplain\n\r"
                                      "caf\xC3\xA9\n\r"),
              std::string::npos);
    // The local screen shows the UTF-8 line in CP437 (the dash has no
    // CP437 character); the dump shows CP437 as UTF-8.
    ASSERT_TRUE(session.Door().RequestScreenDump());
    bool found = false;
    for (int row = 1; row <= 24; ++row) {
        found = found || session.Door().ScreenRow(row).starts_with("Gr\u00FC\u00DFe _ na\u00EFve ");
    }
    EXPECT_TRUE(found) << session.Door().ScreenDump();
}

TEST(E2eCallerCharset, NamesTypedOnAUtf8TerminalAreCp437) {
    Caller caller(true);
    CallerSession& session = *caller.session;
    caller.node.Write("A.TXT", "keep me\r\n");
    ASSERT_NE(session.WaitForPrompt(), 0) << session.ScreenText();
    session.Run("MD CAF\xC3\xA9");
    EXPECT_TRUE(std::filesystem::is_directory(caller.node.Path("CAF\xC3\xA9")));
    EXPECT_NE(session.ScreenText().find("MD CAF\u00E9"), std::string::npos) << "echoed in UTF-8";
    EXPECT_NE(caller.Log().find("line=\"MD CAF\\x82\""), std::string::npos) << caller.Log();
    // A character CP437 lacks is "_", never a wildcard: A.TXT stays.
    EXPECT_EQ(session.Run("DEL \xE2\x82\xAC.TXT"), (Lines{"File not found"}));
    EXPECT_TRUE(std::filesystem::exists(caller.node.Path("A.TXT")));
    // Bytes that are not UTF-8 are each a "_", and the keys after them stay.
    session.Run("MD X\xC3Y\xA9Z");
    EXPECT_TRUE(std::filesystem::is_directory(caller.node.Path("X_Y_Z")));
}

TEST(E2eCallerCharset, ATerminalThatNeverAnswersGetsCp437AndLosesNoKey) {
    Caller caller(true, false);
    CallerSession& session = *caller.session;
    session.Type("VOL\r");
    ASSERT_TRUE(session.WaitForText("Volume in drive")) << session.ScreenText();
    session.Run("TYPE MENU.TXT");
    EXPECT_TRUE(session.WaitUntil(
        [&] { return session.Received().find("\xC9\xCD\xCD\xBB\n\r") != std::string::npos; }));
    EXPECT_NE(caller.Log().find("charset=cp437"), std::string::npos) << caller.Log();
}

TEST(E2eCallerCharset, HistoryAndTodaysBackspaceOnAUtf8Terminal) {
    Caller caller(true);
    CallerSession& session = *caller.session;
    ASSERT_NE(session.WaitForPrompt(), 0) << session.ScreenText();
    session.Run("VOL");
    session.Run("VER");
    // Up twice recalls VOL; DEL is Backspace here; L makes it VOL again.
    const Lines volume = session.Run("VOL");
    ASSERT_FALSE(volume.empty());
    EXPECT_EQ(session.Run("\x1b[A\x1b[A\x1b[A\x7fL"), volume);
    // F3 still copies the previous line.
    EXPECT_EQ(session.Run("\x1bOw"), volume);
    // Down past the newest is an empty line, which runs as one.
    const Lines empty = session.Run("");
    EXPECT_EQ(session.Run("\x1b[A\x1b[B"), empty);
    EXPECT_NE(empty, volume);
}

}  // namespace
}  // namespace korax::e2e
