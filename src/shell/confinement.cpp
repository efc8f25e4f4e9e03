/*
 * Works out which board directories the programs started for the caller may need, turns them with
 * the drives and door files into one description of the node, and applies that description twice:
 * first to prepare the sandbox handed to the child programs, then to confine the door itself. Each
 * step adds what it could not do to one shared report, which is written out at the end.
 */
#include "shell/confinement.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/services.h"
#include "platform/system/standard_error.h"
#include "startup/host_files.h"

namespace korax::shell {

namespace {

// Kept at file scope because the child programs are given only a raw pointer to it, so it must
// outlive the call that makes it.
std::unique_ptr<platform::ChildSandbox> Sandbox;

// A board's program directory: its host path, or a line saying that it
// lies on no drive (no program can be started from it).
void AddProgramDirectory(const char* name, const std::string& dosDirectory,
                         platform::NodeFiles& files, std::vector<std::string>& report) {
    if (dosDirectory.empty()) {
        return;  // the programs are found along the PATH
    }
    std::string directory = dosDirectory;
    // "C:\ARC\" is looked up as "C:\ARC", but a root such as "C:\" has three characters and keeps
    // its backslash: "C:" alone would mean the drive's current directory.
    if (directory.size() > 3 && (directory.back() == '\\' || directory.back() == '/')) {
        directory.pop_back();
    }
    if (const std::optional<std::string> host = platform::Dos().BoardHostPath(directory)) {
        files.ProgramDirectories.push_back(platform::ProgramDirectory{name, *host});
    } else {
        report.push_back(std::string("korax: ") + name + " \"" + dosDirectory +
                         "\" lies on no drive: programs started from it cannot reach it");
    }
}

}  // namespace

void ConfineAfterStartUp(const startup::StartUpPaths& paths, const platform::DosSettings& dos,
                         const platform::SandboxSettings& settings,
                         platform::PosixChildPrograms& children) {
    platform::NodeFiles files;
    files.DoorFiles = paths.HostFiles;
    std::vector<std::string> report;
    // With Off the directories are not looked up, so no line complains about one that lies on no
    // drive.
    if (settings.Confine != platform::ConfineSetting::Off) {
        AddProgramDirectory("ArchiverDir", startup::HostConfig.ArchiverDir, files, report);
        AddProgramDirectory("ProtocolDir", startup::HostConfig.ProtocolDir, files, report);
    }
    const platform::SandboxDescription description =
        platform::DescribeNode(dos, files, settings.ExtNetwork);
    const int abi = platform::LandlockAbi();
    Sandbox = platform::ChildSandbox::Prepare(description, settings.Confine, abi, report);
    children.Confine(Sandbox.get());
    platform::ConfineDoor(description, settings.Confine, abi, report);
    for (const std::string& line : report) {
        platform::WriteStandardError(line);
    }
}

}  // namespace korax::shell
