#include "startup/start_sources.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "platform/dos/posix_dos.h"
#include "platform/line/line_settings.h"
#include "platform/system/services.h"
#include "platform/system/setting_refusals.h"
#include "startup/host_files.h"
#include "startup/startup.h"
#include "util/text.h"
#include "util/text_reader.h"

namespace korax::startup {

std::optional<ConfigurationText> ConfigurationRead;
DropFileChoice DropFile;

namespace {

// The DOS services made for the drop file, until the door takes them.
std::unique_ptr<platform::DosServices> StartDrives;

constexpr std::string_view SettingPrefix = "KORAX_";

// The door's settings after their prefix (see README's "Settings"); a name
// that is none of them is no setting, as a misspelt keyword is no keyword.
constexpr std::array<std::string_view, 13> SettingNames = {
    "CONSOLE", "SET_CLOCK", "CHARSET", "DEL_KEY", "WATCH", "LOG", "CHILD_LOG", "SCREEN_DUMP",
    "LINE_SPEED", "DISK_RESERVE", "CONFINE", "EXT_NETWORK", "START_FAILURE_EXIT",
};
constexpr std::array<std::string_view, 3> DriveSettingFamilies = {"DRIVE_", "ACCESS_", "LABEL_"};

std::string HostPathOr(const std::string& dosPath) {
    return platform::Dos().HostPath(dosPath).value_or(dosPath);
}

// The lines of a text file, as a board's tools write them (CR LF, LF, CR).
bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
    util::TextReader file;
    if (file.Open(path) != 0) {
        return false;
    }
    while (!file.AtEnd()) {
        lines.push_back(file.ReadLine());
    }
    const bool read = file.Error() == 0;
    file.Close();
    return read;
}

// The file name of a DOS path: what follows its last separator or drive.
std::string FileNameOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The directory of DOOR.SYS as start-up will take it: the last /D: (a
// later switch wins), else the file's last DOORSYS, else none (the current
// directory).
std::optional<std::string> DoorSysDirectory(std::span<const std::string> arguments) {
    std::optional<std::string> directory;
    if (ConfigurationRead) {
        for (const ConfigurationText::Line& line : ConfigurationRead->Lines) {
            const std::size_t equals = line.Text.find('=');
            if (equals != std::string::npos &&
                util::UpperCase(util::Trim(std::string_view(line.Text).substr(0, equals))) ==
                    "DOORSYS") {
                directory = util::UpperCase(util::Trim(std::string_view(line.Text).substr(equals + 1)));
            }
        }
    }
    for (const std::string& argument : arguments) {
        if (argument.size() >= 3 && argument[0] == '/' && (argument[1] == 'D' || argument[1] == 'd') &&
            argument[2] == ':') {
            directory = argument.substr(3);
        }
    }
    return directory;
}

void ChooseDropFile(std::span<const std::string> arguments) {
    DropFile = DropFileChoice{};
    const std::optional<std::string> directory = DoorSysDirectory(arguments);
    // No directory given: the names alone, in the current directory.
    const auto in = [&directory](std::string_view name) {
        return directory ? JoinPath(*directory, name) : std::string(name);
    };
    DropFile.Directory = directory.value_or("");
    DropFile.LookedIn = directory ? HostPathOr(JoinPath(*directory, "")) : HostPathOr(".");
    if (!DropFile.LookedIn.empty() && DropFile.LookedIn.back() != '/' &&
        DropFile.LookedIn.back() != '\\') {
        DropFile.LookedIn += '/';
    }
    if (ExistsAsFile(in("DOOR.SYS"))) {
        return;
    }
    std::string door32;
    if (directory && util::UpperCase(FileNameOf(*directory)) == "DOOR32.SYS" &&
        ExistsAsFile(*directory)) {
        door32 = *directory;
    } else if (ExistsAsFile(in("DOOR32.SYS"))) {
        // The DOS names match without regard to case: door32.sys as well.
        door32 = in("DOOR32.SYS");
    } else {
        return;
    }
    DropFile.Door32 = true;
    DropFile.Door32Path = door32;
    DropFile.Door32HostPath = HostPathOr(door32);
    std::vector<std::string> lines;
    if (!ReadLines(door32, lines)) {
        DropFile.Reason = "it cannot be read";
        return;
    }
    DropFile.Door32File = door::ReadDoor32Sys(lines, DropFile.BadLine, DropFile.Reason);
    if (DropFile.Door32File) {
        const std::string line = door::Door32Line(*DropFile.Door32File);
        if (!line.empty()) {
            platform::SetDropFileLine(line, "line 2 of " + DropFile.Door32HostPath);
        }
    }
}

}  // namespace

bool IsSettingKeyword(const std::string& keyword) {
    if (!keyword.starts_with(SettingPrefix)) {
        return false;
    }
    const std::string_view name = std::string_view(keyword).substr(SettingPrefix.size());
    if (std::find(SettingNames.begin(), SettingNames.end(), name) != SettingNames.end()) {
        return true;
    }
    // KORAX_DRIVE_X, KORAX_ACCESS_X, KORAX_LABEL_X for a letter A to Z.
    for (const std::string_view family : DriveSettingFamilies) {
        if (name.size() == family.size() + 1 && name.starts_with(family) && name.back() >= 'A' &&
            name.back() <= 'Z') {
            return true;
        }
    }
    // KORAX_COMn for a port from 1 to 16, written without a leading 0.
    if (name.starts_with("COM") && name.size() > 3 && name.size() <= 5 && name[3] != '0' &&
        std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::stoi(std::string(name.substr(3))) <= platform::FossilPortCount;
    }
    return false;
}

ConfigurationText ReadConfigurationText(const std::string& name) {
    ConfigurationText text;
    text.Name = name;
    text.Path = SearchFile(name, "");
    if (text.Path.empty()) {
        return text;
    }
    text.HostPath = HostPathOr(text.Path);
    util::TextReader file;
    if (const platform::DosResult opened = file.Open(text.Path); opened != 0) {
        text.Error = opened;
        return text;
    }
    for (int number = 1; !file.AtEnd(); ++number) {
        std::string line = file.ReadLine();
        if (file.Error() != 0) {
            break;
        }
        // ';' starts a comment, at the start of a line or inside it.
        if (const std::size_t comment = line.find(';'); comment != std::string::npos) {
            line.resize(comment);
        }
        line = util::Trim(line);
        if (!line.empty()) {
            text.Lines.push_back({number, line});
        }
    }
    text.Error = file.Error();
    file.Close();
    return text;
}

void ReadStartSources(std::span<const std::string> arguments) {
    for (const std::string& argument : arguments) {
        if (argument.size() >= 3 && argument[0] == '/' && (argument[1] == 'L' || argument[1] == 'l') &&
            argument[2] == ':') {
            platform::SetLineSwitch(argument.substr(3));
        }
    }

    platform::Services& services = platform::Installed();
    platform::DosServices* const installed = services.Dos;

    ConfigurationRead.reset();
    const auto at = std::find_if(arguments.begin(), arguments.end(), [](const std::string& a) {
        return !a.empty() && a.front() == '@';
    });
    if (at != arguments.end()) {
        // The drives of the environment, for the while: the file's own drive
        // settings cannot move the file they are read from. (Without a file
        // they are not made at all: each start would map the working
        // directory once more for nothing.)
        const std::unique_ptr<platform::DosServices> dos = platform::MakeStartUpPosixDos();
        services.Dos = dos.get();
        ConfigurationRead = ReadConfigurationText(at->substr(1));
        for (const ConfigurationText::Line& line : ConfigurationRead->Lines) {
            const std::size_t equals = line.Text.find('=');
            if (equals == std::string::npos) {
                continue;
            }
            const std::string keyword =
                util::UpperCase(util::Trim(std::string_view(line.Text).substr(0, equals)));
            if (IsSettingKeyword(keyword)) {
                // Host paths and names: the value keeps its case.
                platform::SetFileSetting(keyword,
                                         util::Trim(std::string_view(line.Text).substr(equals + 1)),
                                         "line " + std::to_string(line.Number) + " of " +
                                             ConfigurationRead->HostPath);
            }
        }
        services.Dos = installed;
    }
    // The drop file is looked for on the drives the door will have, the
    // file's own settings among them (DOORSYS = N:\ with KORAX_DRIVE_N).
    StartDrives = platform::MakeStartUpPosixDos();
    services.Dos = StartDrives.get();
    ChooseDropFile(arguments);
    services.Dos = installed;
}

std::unique_ptr<platform::DosServices> TakeStartDrives() {
    return std::move(StartDrives);
}

}  // namespace korax::startup
