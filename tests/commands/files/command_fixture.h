// File commands on a real temporary tree: the test platform with the real
// DOS services mapping drive C (and D) to directories of the tree, and the
// DoorLink in local mode with ANSI colours, so what a command writes can be
// read back from the local screen's 24-row main window.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/files/paths.h"
#include "door/door_link.h"
#include "platform/dos/posix_dos.h"
#include "platform/system/services.h"
#include "startup/settings.h"
#include "support/fakes.h"
#include "support/temp_tree.h"
#include "util/calendar.h"

namespace korax::testing {

class FileCommandTest : public ::testing::Test {
  protected:
    FileCommandTest() {
        tree.Directory("c");
        tree.Directory("d");
        Map();
        platform.Screen.SetWindow(1, 1, platform::ScreenColumns, platform::ScreenRows - 1);
        door::DoorLink& link = door::Link();
        link.serial::FossilPort::Init(0, 0, 0, 3, 19200);  // local: no port, whatever came before
        link.AnsiEnabled = true;
        link.MinutesLeft = 60;
        link.ReferenceTime = util::CurrentDateTime();
        link.PendingScanCode = 0;
        link.SetColour(7, 0);
        startup::Settings = startup::ShellSettingsRecord{};
        files::LastDosError = 0;
    }

    // Maps C to tree/c (starting in `start` below it) and D to tree/d.
    void Map(const std::string& start = "", const std::string& labelC = "",
             const std::string& labelD = "") {
        platform::DosSettings settings;
        settings.DriveRoots[2] = tree.Path("c");
        settings.DriveRoots[3] = tree.Path("d");
        settings.Labels[2] = labelC;
        settings.Labels[3] = labelD;
        settings.WorkingDirectory = start.empty() ? tree.Path("c") : tree.Path("c/" + start);
        dos = platform::MakePosixDos(settings);
        platform::Installed().Dos = dos.get();
        files::RefreshCurrentDirectory();
    }

    // The rows of the main window, trailing blanks cut.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int row = 1; row < platform::ScreenRows; ++row) {
            std::string text = platform.Screen.RowText(row);
            text.erase(text.find_last_not_of(' ') + 1);
            rows.push_back(text);
        }
        return rows;
    }

    // What the window shows, from the top to the last row that is not empty.
    std::vector<std::string> Shown() const {
        std::vector<std::string> rows = Rows();
        while (!rows.empty() && rows.back().empty()) {
            rows.pop_back();
        }
        return rows;
    }

    // What the window shows once `command` has run with `argument` on a
    // cleared window.
    std::vector<std::string> ShownAfter(void (*command)(std::string_view),
                                        std::string_view argument) {
        platform.Screen.ClearWindow();
        command(argument);
        return Shown();
    }

    std::uint8_t AttributeAt(int column, int row) const {
        return platform.Screen.At(column, row).Attribute;
    }

    TestPlatform platform;
    TempTree tree;
    std::unique_ptr<platform::DosServices> dos;
};

}  // namespace korax::testing
