// The kernel sandbox (Landlock) on Linux: the children's, entered in the
// program's own process right before execve, and the door's own, entered
// once start-up is done. The rules come from sandbox_rules.h.
//
// Settings: KORAX_CONFINE=required|available|off (default available) and
// KORAX_EXT_NETWORK=yes|no (default no: EXT programs get no TCP either).
//
//   const SandboxSettings settings = SandboxSettingsFromEnvironment(refusals);
//   ... start-up ...
//   std::unique_ptr<ChildSandbox> sandbox =
//       ChildSandbox::Prepare(description, settings.Confine, LandlockAbi(), report);
//   children.Confine(sandbox.get());
//   ConfineDoor(description, settings.Confine, LandlockAbi(), report);
//
// and for each child:
//
//   std::unique_ptr<SandboxedStart> start = sandbox->Begin(request.CallersProgram);
//   fork(); in the child: start->Enter(), execve(..., start->Environment())
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/process/sandbox_rules.h"
#include "platform/system/setting_refusals.h"
#include "platform/system/unique_fd.h"

namespace korax::platform {

struct SandboxSettings {
    ConfineSetting Confine = ConfineSetting::Available;
    bool ExtNetwork = false;
};

// KORAX_CONFINE and KORAX_EXT_NETWORK; a value of neither form is refused.
SandboxSettings SandboxSettingsFromEnvironment(SettingRefusals& refusals);

// What the door knows of its node once start-up is done, as host paths.
struct NodeFiles {
    // DOOR.SYS, CONFIG.QX, PROTOCOL.DAT, ARCHIVE.DAT, the configuration file.
    std::vector<std::string> DoorFiles;
    // ArchiverDir, ProtocolDir (those that lie on a drive).
    std::vector<ProgramDirectory> ProgramDirectories;
};

// The description of this host and node: every path resolved (links
// followed, as the kernel follows them when the rules are made), the
// system's directories that exist, the PATH's absolute directories,
// COMSPEC's directory, the door's temporary directory (TEMP, else TMPDIR,
// else /tmp), the screen dump's and the watch socket's directories.
SandboxDescription DescribeNode(const DosSettings& dos, const NodeFiles& files, bool extNetwork);

// Where the door makes its temporary files: TEMP when it names a host
// directory, else TMPDIR, else /tmp.
std::string DoorTemporaryDirectory();

// The Landlock ABI the running kernel offers; 0 when it offers none.
int LandlockAbi();

// A ruleset made in the kernel: every rule's path opened and added.
// Paths that do not exist are passed over.
UniqueFd MakeKernelRuleset(const Ruleset& ruleset);

// One child's start in the sandbox: its ruleset made, its temporary
// directory (TMPDIR and TEMP) made; the directory is removed, with what the
// child left there, when this goes (once the child has ended).
class SandboxedStart {
  public:
    SandboxedStart() = default;
    ~SandboxedStart();
    SandboxedStart(const SandboxedStart&) = delete;
    SandboxedStart& operator=(const SandboxedStart&) = delete;

    // Between fork and execve, only system calls: no_new_privs, then the
    // ruleset. 0, or the errno of the call that failed.
    int Enter() const noexcept;
    // The environment for the child: the door's, with TMPDIR and TEMP its
    // own temporary directory.
    char* const* Environment() const { return environmentPointers_.data(); }
    const std::string& Temporary() const { return temporary_; }

  private:
    friend class ChildSandbox;
    int error_ = 0;  // set: the child is not started (EACCES)
    UniqueFd ruleset_;
    std::string temporary_;
    std::vector<std::string> environment_;
    std::vector<char*> environmentPointers_;
};

// The children's sandbox, prepared once at start: every rule's path is
// opened once, so that a child's start costs a ruleset, its rules and one
// directory.
class ChildSandbox {
  public:
    // Lines for standard error go into report: what the kernel lacks, and
    // what the description cannot confine as the sysop may think. Null for
    // KORAX_CONFINE=off. Each child's temporary directory is made in the
    // description's DoorTemporary.
    static std::unique_ptr<ChildSandbox> Prepare(const SandboxDescription& description,
                                                 ConfineSetting setting, int abi,
                                                 std::vector<std::string>& report);

    // KORAX_CONFINE=required and a protection is missing: no child starts,
    // "Access denied".
    bool RefusesChildren() const { return refuses_; }

    // Before fork: the start of one child (the network ruleset for the
    // caller's own program when KORAX_EXT_NETWORK=yes).
    std::unique_ptr<SandboxedStart> Begin(bool callersProgram) const;

  private:
    struct OpenRule {
        UniqueFd Path;
        std::uint64_t Access = 0;
    };
    struct KernelRules {
        Ruleset Handled;  // the rights handled; its Rules stay empty
        std::vector<OpenRule> Rules;
    };
    static KernelRules Open(const Ruleset& ruleset);
    UniqueFd Make(const KernelRules& rules, const std::string& temporary) const;

    int abi_ = 0;
    bool refuses_ = false;
    std::string temporaryBase_;
    KernelRules rules_;
    KernelRules networkRules_;
    bool network_ = false;  // networkRules_ is for the caller's own program
};

// The door restricts itself: DoorRuleset in force from here on. Not done
// where the kernel has no refer right (ABI 1: MOVE and renames between
// directories would fail), and not for KORAX_CONFINE=off; the report says
// why. True when the door is confined.
bool ConfineDoor(const SandboxDescription& description, ConfineSetting setting, int abi,
                 std::vector<std::string>& report);

// The door gives up the right to set the clock (CAP_SYS_TIME), unless the
// sysop lets callers set it.
void DropClockCapability();

}  // namespace korax::platform
