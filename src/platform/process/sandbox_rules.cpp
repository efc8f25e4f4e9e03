/*
 * Builds the Landlock rulesets as plain data, with no system call made here. ChildRuleset and
 * DoorRuleset first fix which rights the given ABI can handle, then pass drives and common
 * directories through a RuleList, which trims and merges them into the ruleset. Handled rights are
 * refused wherever no rule grants them, while rights left unhandled are not restricted at all.
 * MissingProtections and DescriptionWarnings put into words what the ABI and the description keep
 * from being enforced or used.
 */
#include "platform/process/sandbox_rules.h"

#include <algorithm>

namespace korax::platform {

namespace {

using namespace landlock;

// MakeChar and MakeBlock are handled although no rule in this file grants them, so from ABI 1 on
// making device nodes is refused everywhere.
constexpr std::uint64_t AllFsOfAbi1 = Execute | WriteFile | ReadFile | ReadDir | RemoveDir |
                                      RemoveFile | MakeChar | MakeDir | MakeReg | MakeSock |
                                      MakeFifo | MakeBlock | MakeSym;

// A device file: read and write (a shell's ">/dev/null" truncates).
constexpr std::uint64_t DeviceRights = ReadFile | WriteFile | Truncate;
// The screen dump is written beside its place and renamed over it.
constexpr std::uint64_t ScreenDumpRights = ReadFile | WriteFile | Truncate | MakeReg | RemoveFile;

class RuleList {
  public:
    explicit RuleList(Ruleset& ruleset) : ruleset_(ruleset) {}

    // HandledFs must be set before the first call, as the mask would otherwise drop every rule.
    // The kernel rejects a rule that holds an unhandled right or no right at all, hence the mask
    // and the early return. A path given twice keeps one rule with the rights of both.
    void Add(const std::string& path, std::uint64_t access) {
        access &= ruleset_.HandledFs;
        if (path.empty() || access == 0) {
            return;
        }
        for (PathRule& rule : ruleset_.Rules) {
            if (rule.Path == path) {
                rule.Access |= access;
                return;
            }
        }
        // A rule beneath one that already gives as much adds nothing but a
        // system call at every child's start (/usr/bin on the PATH, /usr).
        for (const PathRule& rule : ruleset_.Rules) {
            // Landlock adds up the rights found on the way from a file to the root, so a broader
            // rule above is enough. Only rules added earlier are looked at: /usr/bin after /usr is
            // dropped, but /usr/bin before /usr stays, which is harmless.
            if (LiesBeneath(path, rule.Path) && (rule.Access & access) == access) {
                return;
            }
        }
        ruleset_.Rules.push_back(PathRule{path, access});
    }

  private:
    Ruleset& ruleset_;
};

bool HoldsDoorFiles(const SandboxDescription& description, const std::string& directory) {
    return std::any_of(description.DoorFiles.begin(), description.DoorFiles.end(),
                       [&directory](const std::string& file) { return LiesBeneath(file, directory); });
}

std::string FirstDoorFileBeneath(const SandboxDescription& description,
                                 const std::string& directory) {
    for (const std::string& file : description.DoorFiles) {
        if (LiesBeneath(file, directory)) {
            return file;
        }
    }
    return {};
}

// Access none gives 0, which RuleList::Add drops, so such a drive gets no rule.
std::uint64_t DriveRights(DriveAccess access) {
    switch (access) {
        case DriveAccess::Write:
            return ReadWrite;
        case DriveAccess::Read:
            return ReadExecute;
        case DriveAccess::None:
            break;
    }
    return 0;
}

// Everything but the drives, which the door and the children take
// differently.
void AddCommonRules(const SandboxDescription& description, RuleList& rules) {
    for (const std::string& directory : description.SystemDirectories) {
        rules.Add(directory, ReadExecute);
    }
    for (const std::string& directory : description.PathDirectories) {
        // A rule covers everything beneath its directory and no other rule can take a part back,
        // so the whole directory is left out.
        if (!HoldsDoorFiles(description, directory)) {
            rules.Add(directory, ReadExecute);
        }
    }
    for (const ProgramDirectory& directory : description.ProgramDirectories) {
        if (!HoldsDoorFiles(description, directory.Path)) {
            rules.Add(directory.Path, ReadExecute);
        }
    }
    rules.Add(description.ReadOnlyDirectory, ReadOnly);
    for (const std::string& device : description.Devices) {
        // The kernel refuses directory rights on a rule for a file; the mask keeps them out should
        // DeviceRights ever gain one.
        rules.Add(device, DeviceRights & FileRights);
    }
}

}  // namespace

std::uint64_t HandledFsOf(int abi) {
    if (abi < 1) {
        return 0;
    }
    // Starts from the newest set and takes out what the ABI does not know, since the kernel
    // refuses a ruleset with unknown bits. ABI 3, for example, keeps Refer and Truncate but loses
    // IoctlDev and ResolveUnix.
    std::uint64_t handled = AllFsOfAbi1 | Refer | Truncate | IoctlDev | ResolveUnix;
    if (abi < 2) {
        handled &= ~Refer;
    }
    if (abi < 3) {
        handled &= ~Truncate;
    }
    if (abi < 5) {
        handled &= ~IoctlDev;
    }
    if (abi < 9) {
        handled &= ~ResolveUnix;
    }
    return handled;
}

std::uint64_t HandledNetOf(int abi) {
    std::uint64_t handled = NetBindTcp | NetConnectTcp | NetBindUdp | NetConnectSendUdp;
    if (abi < 4) {
        handled = 0;
    }
    // ABI 4 to 9 keep the two TCP rights only.
    if (abi < 10) {
        handled &= ~(NetBindUdp | NetConnectSendUdp);
    }
    return handled;
}

std::uint64_t ScopedOf(int abi) {
    return abi < 6 ? 0 : (ScopeAbstractUnixSocket | ScopeSignal);
}

// Compares text only, so links and ".." must be resolved beforehand. The character after the
// prefix must be a slash: /srv/bbs/x lies beneath /srv/bbs, /srv/bbs2 does not.
bool LiesBeneath(std::string_view path, std::string_view directory) {
    if (directory.empty() || path.empty()) {
        return false;
    }
    if (directory == "/") {
        return path.front() == '/';
    }
    if (directory.back() == '/') {
        directory.remove_suffix(1);
    }
    return path.starts_with(directory) &&
           (path.size() == directory.size() || path[directory.size()] == '/');
}

Ruleset ChildRuleset(const SandboxDescription& description, int abi, bool network) {
    Ruleset ruleset;
    if (abi < 1) {
        return ruleset;
    }
    ruleset.HandledFs = HandledFsOf(abi);
    // 0 means that no network right is handled, which leaves the network open rather than closed.
    ruleset.HandledNet = network ? 0 : HandledNetOf(abi);
    ruleset.Scoped = ScopedOf(abi);
    RuleList rules(ruleset);
    for (const SandboxDrive& drive : description.Drives) {
        // The host-root drive of an unmapped door holds everything, the
        // door's files too: keeping it from children would keep them from
        // every file they are started for.
        if (description.DrivesMapped && HoldsDoorFiles(description, drive.Root)) {
            continue;
        }
        rules.Add(drive.Root, DriveRights(drive.Access));
    }
    // Added after the drives, so that a directory on a drive whose rule already gives read and
    // execute costs no rule of its own.
    AddCommonRules(description, rules);
    return ruleset;
}

PathRule ChildTemporaryRule(const std::string& directory, int abi) {
    // This rule does not pass through RuleList::Add, so it is masked here to the rights the ABI
    // handles.
    return PathRule{directory, ReadWrite & HandledFsOf(abi)};
}

Ruleset DoorRuleset(const SandboxDescription& description, int abi) {
    Ruleset ruleset;
    if (abi < 1) {
        return ruleset;
    }
    ruleset.HandledFs = HandledFsOf(abi);
    // Nested sandboxes can only narrow: a child could not regain a network the door's own ruleset
    // had refused.
    ruleset.HandledNet = description.ExtNetwork ? 0 : HandledNetOf(abi);
    ruleset.Scoped = ScopedOf(abi);
    RuleList rules(ruleset);
    // The door serves the caller on every drive, the one holding its own
    // files included. A drive with access none it read at start; the
    // board's program directories there are among the children's rules.
    for (const SandboxDrive& drive : description.Drives) {
        rules.Add(drive.Root, DriveRights(drive.Access));
    }
    AddCommonRules(description, rules);
    rules.Add(description.DoorTemporary, ReadWrite);
    rules.Add(description.ScreenDumpDirectory, ScreenDumpRights);
    rules.Add(description.WatchSocketDirectory, RemoveFile);
    rules.Add(description.ProcDirectory, ReadOnly);
    return ruleset;
}

// The tests add up, so an older ABI gets a longer list: ABI 4 yields device ioctls, scoping and
// pathname Unix sockets.
std::vector<std::string> MissingProtections(int abi) {
    if (abi < 1) {
        return {"Landlock itself (the kernel offers none)"};
    }
    std::vector<std::string> missing;
    if (abi < 2) {
        missing.push_back("renames and links between directories (ABI 2)");
    }
    if (abi < 3) {
        missing.push_back("truncation (ABI 3)");
    }
    if (abi < 4) {
        missing.push_back("TCP bind and connect (ABI 4)");
    }
    if (abi < 5) {
        missing.push_back("device ioctls (ABI 5)");
    }
    if (abi < 6) {
        missing.push_back("signal and abstract Unix socket scoping (ABI 6)");
    }
    if (abi < 9) {
        missing.push_back("pathname Unix sockets made outside the sandbox (ABI 9)");
    }
    return missing;
}

// Uses the same test as AddCommonRules, so a line appears exactly for the directories left out
// there. Only the first door file found is named.
std::vector<std::string> DescriptionWarnings(const SandboxDescription& description) {
    std::vector<std::string> lines;
    for (const std::string& directory : description.PathDirectories) {
        const std::string file = FirstDoorFileBeneath(description, directory);
        if (!file.empty()) {
            lines.push_back("korax: the PATH directory " + directory + " holds the door's own files (" +
                            file + "): programs started for the caller cannot use it");
        }
    }
    for (const ProgramDirectory& directory : description.ProgramDirectories) {
        const std::string file = FirstDoorFileBeneath(description, directory.Path);
        if (!file.empty()) {
            lines.push_back("korax: " + directory.Name + " (" + directory.Path +
                            ") holds the door's own files (" + file +
                            "): programs started for the caller cannot use it");
        }
    }
    return lines;
}

}  // namespace korax::platform
