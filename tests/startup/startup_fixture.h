// A fresh node for start-up tests: the test platform, a temporary working
// directory (removed afterwards), every start-up global back at its
// program-start value, and helpers that write DOOR.SYS, configuration
// files and board files made from a description the way korax-boardfiles
// makes them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "door/door_link.h"
#include "platform/system/end_of_run.h"
#include "startup/board_description.h"
#include "startup/host_files.h"
#include "startup/settings.h"
#include "startup/startup.h"
#include "support/fakes.h"
#include "support/temp_tree.h"
#include "util/text.h"
#include "util/windows.h"

namespace korax::testing {

class StartUpFixture : public ::testing::Test {
protected:
    StartUpFixture() : Node(node_.Root()), inNode_(node_.Root()) {
        startup::Settings = startup::ShellSettingsRecord{};
        startup::ExitRegistrations = startup::ExitRegistrationsRecord{};
        startup::HostConfig = startup::HostConfigRecord{};
        startup::ProtocolTable = startup::ProtocolTableRecord{};
        startup::ArchiveTable = startup::ArchiveTableRecord{};
        util::WindowsInfo = util::WindowsInfoRecord{};
        platform::ExitProc = nullptr;
    }

    ~StartUpFixture() override { platform::ExitProc = nullptr; }

    // The DOS form of a host path: with no drives mapped, drive C is the root.
    static std::string Dos(const std::filesystem::path& host) {
        std::string dos = "C:";
        for (const char c : host.string()) {
            dos += c == '/' ? '\\' : c;
        }
        return dos;
    }
    std::string DosNode() const { return Dos(Node) + "\\"; }

    void Write(const std::string& relative, const std::string& content) const {
        const std::filesystem::path file = Node / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }

    static std::string DoorSys(const std::string& port = "COM0:", int minutes = 60) {
        std::vector<std::string> lines(27);
        lines[0] = port;
        lines[1] = "38400";
        lines[2] = "8";
        lines[3] = "1";
        lines[4] = "N";
        lines[9] = "Test Caller";
        lines[18] = std::to_string(minutes);
        lines[19] = "NG";
        lines[26] = "Z";
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\r\n";
        }
        return text;
    }

    // Writes CONFIG.QX, PROTOCOL.DAT and ARCHIVE.DAT from a description into
    // a directory below the node.
    void WriteBoard(const std::string& description, const std::string& relativeDir = ".") const {
        std::vector<startup::DescriptionError> errors;
        const std::optional<startup::BoardDescription> board =
            startup::ReadBoardDescription(description, errors);
        ASSERT_TRUE(board.has_value()) << (errors.empty() ? "" : errors.front().Message);
        WriteBytes(relativeDir + "/CONFIG.QX", startup::HostConfigFile(*board));
        WriteBytes(relativeDir + "/PROTOCOL.DAT", startup::ProtocolFile(*board));
        WriteBytes(relativeDir + "/ARCHIVE.DAT", startup::ArchiveFile(*board));
    }

    void WriteBytes(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
        Write(relative, std::string(bytes.begin(), bytes.end()));
    }

    // A board whose data files lie in the node directory itself.
    std::string BoardHere(const std::string& rest = "") const {
        return "[config]\nDataDir = " + DosNode() + "\n" + rest;
    }

    // Runs StartUp with these arguments; true when it ended the program.
    bool RunStartUp(std::vector<std::string> arguments) {
        std::vector<char*> argv;
        std::string program = "korax";
        argv.push_back(program.data());
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        try {
            startup::StartUp(static_cast<int>(argv.size()), argv.data());
        } catch (const platform::ProgramEnded&) {
            return true;
        }
        return false;
    }

    // Runs ReadSettings; nothing when it ended the program.
    std::optional<startup::StartUpPaths> RunReadSettings(
        const std::vector<std::string>& arguments) {
        try {
            return startup::ReadSettings(arguments);
        } catch (const platform::ProgramEnded&) {
            return std::nullopt;
        }
    }

    // The screen's rows 1 to 24 with trailing blanks removed.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int row = 1; row < platform::ScreenRows; ++row) {
            std::string text = Platform.Screen.RowText(row);
            text.erase(text.find_last_not_of(' ') + 1);
            rows.push_back(text);
        }
        return rows;
    }
    // The rows from the first to the cursor's row, exclusive: what was written.
    std::vector<std::string> Written() const {
        std::vector<std::string> rows = Rows();
        const int cursorRow = Platform.Screen.CurrentWindow().Top + Platform.Screen.CursorRow() - 1;
        rows.resize(static_cast<std::size_t>(cursorRow - 1));
        return rows;
    }

private:
    TempTree node_;

protected:
    TestPlatform Platform;
    const std::filesystem::path Node;

private:
    CurrentDirectoryScope inNode_;
};

}  // namespace korax::testing
