// The sandbox's rules as a pure function of the node's description: what
// each drive access, each setting and each ABI adds or takes away, for the
// children and for the door.
#include "platform/process/sandbox_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korax::platform {
namespace {

using namespace landlock;

constexpr int Newest = 11;
constexpr std::uint64_t DeviceRights = ReadFile | WriteFile | Truncate;
constexpr std::uint64_t TcpAndUdp = NetBindTcp | NetConnectTcp | NetBindUdp | NetConnectSendUdp;

// The access a ruleset gives a path, or nothing when no rule names it.
std::optional<std::uint64_t> AccessOf(const Ruleset& ruleset, const std::string& path) {
    for (const PathRule& rule : ruleset.Rules) {
        if (rule.Path == path) {
            return rule.Access;
        }
    }
    return std::nullopt;
}

SandboxDescription Node() {
    SandboxDescription description;
    description.Drives = {{'C', "/srv/files", DriveAccess::Write},
                          {'N', "/srv/node1", DriveAccess::None}};
    description.DoorFiles = {"/srv/node1/DOOR.SYS", "/srv/node1/CONFIG.QX"};
    description.SystemDirectories = {"/usr", "/lib64"};
    description.PathDirectories = {"/usr/local/bin", "/opt/tools"};
    description.ProgramDirectories = {{"ArchiverDir", "/srv/arc"}};
    description.Devices = {"/dev/null", "/dev/zero", "/dev/urandom"};
    description.ReadOnlyDirectory = "/etc";
    description.DoorTemporary = "/var/tmp/korax";
    description.ScreenDumpDirectory = "/var/log/bbs";
    description.WatchSocketDirectory = "/run/korax";
    description.ProcDirectory = "/proc";
    return description;
}

TEST(SandboxRules, EachDriveAccessGivesItsRightsAndADriveHoldingTheDoorsFilesNoChildAny) {
    struct Case {
        const char* Name;
        DriveAccess Access;
        bool HoldsDoorFiles;
        bool Mapped;
        std::optional<std::uint64_t> Child;
        std::optional<std::uint64_t> Door;
    };
    const std::vector<Case> cases = {
        {"write", DriveAccess::Write, false, true, ReadWrite, ReadWrite},
        {"read", DriveAccess::Read, false, true, ReadExecute, ReadExecute},
        {"none", DriveAccess::None, false, true, std::nullopt, std::nullopt},
        {"write, door files", DriveAccess::Write, true, true, std::nullopt, ReadWrite},
        {"read, door files", DriveAccess::Read, true, true, std::nullopt, ReadExecute},
        {"none, door files", DriveAccess::None, true, true, std::nullopt, std::nullopt},
        // No drive mapped: C is the host root and holds everything.
        {"host root", DriveAccess::Write, true, false, ReadWrite, ReadWrite},
    };
    for (const Case& c : cases) {
        SandboxDescription description = Node();
        description.DrivesMapped = c.Mapped;
        description.Drives = {{'D', "/srv/area", c.Access}};
        description.DoorFiles = {c.HoldsDoorFiles ? "/srv/area/node/DOOR.SYS" : "/srv/n/DOOR.SYS"};
        EXPECT_EQ(AccessOf(ChildRuleset(description, Newest, false), "/srv/area"), c.Child)
            << c.Name;
        EXPECT_EQ(AccessOf(DoorRuleset(description, Newest), "/srv/area"), c.Door) << c.Name;
    }
    // A write drive has no right to make device nodes.
    EXPECT_EQ(ReadWrite & (MakeChar | MakeBlock), 0u);
}

TEST(SandboxRules, AChildGetsTheDrivesTheSystemPathAndProgramDirectoriesAndNothingElse) {
    const Ruleset child = ChildRuleset(Node(), Newest, false);
    // /usr/local/bin on the PATH lies in /usr, which gives as much already.
    const std::vector<PathRule> expected = {
        {"/srv/files", ReadWrite},   {"/usr", ReadExecute},       {"/lib64", ReadExecute},
        {"/opt/tools", ReadExecute}, {"/srv/arc", ReadExecute},   {"/etc", ReadOnly},
        {"/dev/null", DeviceRights}, {"/dev/zero", DeviceRights}, {"/dev/urandom", DeviceRights},
    };
    EXPECT_EQ(child.Rules, expected);
    EXPECT_EQ(child.HandledFs, HandledFsOf(Newest));
    // Nothing of the door's own: its temporary directory, logs, sockets, /proc.
    for (const char* path : {"/var/tmp/korax", "/var/log/bbs", "/run/korax", "/proc", "/srv/node1"}) {
        EXPECT_FALSE(AccessOf(child, path)) << path;
    }
    EXPECT_EQ(ChildTemporaryRule("/var/tmp/korax/korax-child-1", Newest),
              (PathRule{"/var/tmp/korax/korax-child-1", ReadWrite}));
}

TEST(SandboxRules, PathAndProgramDirectoriesThatHoldTheDoorsFilesAreLeftOut) {
    SandboxDescription description = Node();
    description.PathDirectories = {"/srv/node1", "/srv", "/opt/bin"};
    description.ProgramDirectories = {{"ProtocolDir", "/srv/node1"}, {"ArchiverDir", "/srv/arc"}};
    const Ruleset child = ChildRuleset(description, Newest, false);
    EXPECT_FALSE(AccessOf(child, "/srv/node1"));
    EXPECT_FALSE(AccessOf(child, "/srv"));
    EXPECT_EQ(AccessOf(child, "/opt/bin"), ReadExecute);
    EXPECT_EQ(AccessOf(child, "/srv/arc"), ReadExecute);
}

TEST(SandboxRules, TheDoorHasEveryChildsRulesAndItsOwn) {
    const SandboxDescription description = Node();
    const Ruleset door = DoorRuleset(description, Newest);
    for (const PathRule& rule : ChildRuleset(description, Newest, false).Rules) {
        ASSERT_TRUE(AccessOf(door, rule.Path)) << rule.Path;
        EXPECT_EQ(*AccessOf(door, rule.Path) & rule.Access, rule.Access) << rule.Path;
    }
    EXPECT_EQ(AccessOf(door, "/var/tmp/korax"), ReadWrite);
    EXPECT_EQ(AccessOf(door, "/var/log/bbs"),
              ReadFile | WriteFile | Truncate | MakeReg | RemoveFile);
    EXPECT_EQ(AccessOf(door, "/run/korax"), RemoveFile);
    EXPECT_EQ(AccessOf(door, "/proc"), ReadOnly);
    EXPECT_FALSE(AccessOf(door, "/srv/node1"));  // access none: read at start only
}

TEST(SandboxRules, TheNetworkIsHandledUnlessGivenAndScopesComeWithAbi6) {
    struct Case {
        int Abi;
        bool ExtNetwork;
        bool CallersProgram;
        std::uint64_t ChildNet;
        std::uint64_t DoorNet;
        std::uint64_t Scoped;
    };
    constexpr std::uint64_t Tcp = NetBindTcp | NetConnectTcp;
    constexpr std::uint64_t Scopes = ScopeSignal | ScopeAbstractUnixSocket;
    const std::vector<Case> cases = {
        {Newest, false, false, TcpAndUdp, TcpAndUdp, Scopes},
        {Newest, true, false, TcpAndUdp, 0, Scopes},
        {Newest, true, true, 0, 0, Scopes},
        {9, false, false, Tcp, Tcp, Scopes},
        {6, false, false, Tcp, Tcp, Scopes},
        {5, false, false, Tcp, Tcp, 0},
        {4, false, false, Tcp, Tcp, 0},
        {3, false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SandboxDescription description = Node();
        description.ExtNetwork = c.ExtNetwork;
        const bool network = c.CallersProgram && c.ExtNetwork;
        const Ruleset child = ChildRuleset(description, c.Abi, network);
        const Ruleset door = DoorRuleset(description, c.Abi);
        EXPECT_EQ(child.HandledNet, c.ChildNet) << c.Abi << c.ExtNetwork << c.CallersProgram;
        EXPECT_EQ(door.HandledNet, c.DoorNet) << c.Abi << c.ExtNetwork;
        EXPECT_EQ(child.Scoped, c.Scoped) << c.Abi;
        EXPECT_EQ(door.Scoped, c.Scoped) << c.Abi;
    }
}

TEST(SandboxRules, EachAbiHandlesItsRightsAndRulesHoldOnlyThose) {
    constexpr std::uint64_t Abi1 = Execute | WriteFile | ReadFile | ReadDir | RemoveDir |
                                   RemoveFile | MakeChar | MakeDir | MakeReg | MakeSock |
                                   MakeFifo | MakeBlock | MakeSym;
    struct Case {
        int Abi;
        std::uint64_t HandledFs;
        std::vector<std::string> Missing;
    };
    const std::vector<Case> cases = {
        {0, 0, {"Landlock itself (the kernel offers none)"}},
        {1,
         Abi1,
         {"renames and links between directories (ABI 2)", "truncation (ABI 3)",
          "TCP bind and connect (ABI 4)", "device ioctls (ABI 5)",
          "signal and abstract Unix socket scoping (ABI 6)",
          "pathname Unix sockets made outside the sandbox (ABI 9)"}},
        {2,
         Abi1 | Refer,
         {"truncation (ABI 3)", "TCP bind and connect (ABI 4)", "device ioctls (ABI 5)",
          "signal and abstract Unix socket scoping (ABI 6)",
          "pathname Unix sockets made outside the sandbox (ABI 9)"}},
        {3,
         Abi1 | Refer | Truncate,
         {"TCP bind and connect (ABI 4)", "device ioctls (ABI 5)",
          "signal and abstract Unix socket scoping (ABI 6)",
          "pathname Unix sockets made outside the sandbox (ABI 9)"}},
        {5,
         Abi1 | Refer | Truncate | IoctlDev,
         {"signal and abstract Unix socket scoping (ABI 6)",
          "pathname Unix sockets made outside the sandbox (ABI 9)"}},
        {8, Abi1 | Refer | Truncate | IoctlDev,
         {"pathname Unix sockets made outside the sandbox (ABI 9)"}},
        {9, Abi1 | Refer | Truncate | IoctlDev | ResolveUnix, {}},
        {Newest, Abi1 | Refer | Truncate | IoctlDev | ResolveUnix, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HandledFsOf(c.Abi), c.HandledFs) << c.Abi;
        EXPECT_EQ(MissingProtections(c.Abi), c.Missing) << c.Abi;
        const Ruleset child = ChildRuleset(Node(), c.Abi, false);
        EXPECT_EQ(child.HandledFs, c.HandledFs) << c.Abi;
        for (const PathRule& rule : child.Rules) {
            EXPECT_EQ(rule.Access & ~c.HandledFs, 0u) << c.Abi << " " << rule.Path;
        }
    }
    // ABI 1 has neither refer nor truncate to give a write drive; no ABI: no
    // rules.
    EXPECT_EQ(AccessOf(ChildRuleset(Node(), 1, false), "/srv/files"),
              ReadWrite & ~(Refer | Truncate));
    EXPECT_TRUE(ChildRuleset(Node(), 0, false).Rules.empty());
    EXPECT_TRUE(DoorRuleset(Node(), 0).Rules.empty());
}

TEST(SandboxRules, DirectoriesLeftOutForHoldingTheDoorsFilesAreSaid) {
    struct Case {
        const char* Name;
        std::vector<std::string> PathDirectories;
        std::vector<ProgramDirectory> ProgramDirectories;
        std::vector<std::string> Lines;
    };
    const std::vector<Case> cases = {
        {"apart", {"/usr/bin", "/n2"}, {{"ArchiverDir", "/arc"}}, {}},
        {"a PATH directory holding them",
         {"/n", "/usr/bin"},
         {},
         {"korax: the PATH directory /n holds the door's own files (/n/DOOR.SYS): programs "
          "started for the caller cannot use it"}},
        {"a program directory above them",
         {},
         {{"ProtocolDir", "/"}},
         {"korax: ProtocolDir (/) holds the door's own files (/n/DOOR.SYS): programs started "
          "for the caller cannot use it"}},
    };
    for (const Case& c : cases) {
        SandboxDescription description;
        description.Drives = {{'N', "/n", DriveAccess::Write}};
        description.PathDirectories = c.PathDirectories;
        description.ProgramDirectories = c.ProgramDirectories;
        description.DoorFiles = {"/n/DOOR.SYS"};
        EXPECT_EQ(DescriptionWarnings(description), c.Lines) << c.Name;
    }
}

TEST(SandboxRules, LiesBeneathComparesWholeNames) {
    struct Case {
        const char* Path;
        const char* Directory;
        bool Beneath;
    };
    const std::vector<Case> cases = {
        {"/a/b", "/a", true},  {"/a", "/a", true},   {"/ab", "/a", false},
        {"/a/b", "/a/", true}, {"/x", "/", true},    {"/a", "/a/b", false},
        {"", "/a", false},     {"/a", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LiesBeneath(c.Path, c.Directory), c.Beneath) << c.Path << " " << c.Directory;
    }
}

}  // namespace
}  // namespace korax::platform
