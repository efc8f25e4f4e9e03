// What the kernel sandbox (Landlock) lets a child program and the door
// reach: a pure function from a description of the node to the rules, so
// that every drive access and setting can be checked without a kernel.
//
// A child may use, and nothing else:
//   - each drive with access write: read, write, create, remove, execute,
//     and refer (a rename between two of its directories);
//   - each drive with access read: read and execute;
//   - the system's program and library directories, the PATH directories it
//     is given and the board's program directories: read and execute;
//   - /etc: read only (the loader's cache, the time zone, locale aliases);
//   - its own temporary directory (TMPDIR and TEMP), made for its run: as
//     a write drive (added when the directory is made, ChildTemporaryRule);
//   - /dev/null, /dev/zero, /dev/urandom.
// No drive that holds the door's own files (DOOR.SYS, the board's files,
// the configuration file) is in a child's rules, whatever its access: a
// drive covers all that lies beneath its root. No TCP (and, from ABI 10,
// UDP) unless the network is given; signals and abstract Unix sockets only
// within the sandbox; pathname Unix sockets made outside it refused.
//
// The door's own rules are the union of every child's (children's sandboxes
// nest in the door's), the drives with access none left out, plus what the
// door itself needs at run time: its temporary directory, the screen dump's
// directory, removal in the watch socket's directory and reading /proc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/posix_dos.h"

namespace korax::platform {

// The Landlock rights, as the kernel numbers them (the installed header may
// be older than the running kernel, so they are defined here).
namespace landlock {
constexpr std::uint64_t Execute = 1ULL << 0;
constexpr std::uint64_t WriteFile = 1ULL << 1;
constexpr std::uint64_t ReadFile = 1ULL << 2;
constexpr std::uint64_t ReadDir = 1ULL << 3;
constexpr std::uint64_t RemoveDir = 1ULL << 4;
constexpr std::uint64_t RemoveFile = 1ULL << 5;
constexpr std::uint64_t MakeChar = 1ULL << 6;
constexpr std::uint64_t MakeDir = 1ULL << 7;
constexpr std::uint64_t MakeReg = 1ULL << 8;
constexpr std::uint64_t MakeSock = 1ULL << 9;
constexpr std::uint64_t MakeFifo = 1ULL << 10;
constexpr std::uint64_t MakeBlock = 1ULL << 11;
constexpr std::uint64_t MakeSym = 1ULL << 12;
constexpr std::uint64_t Refer = 1ULL << 13;        // ABI 2
constexpr std::uint64_t Truncate = 1ULL << 14;     // ABI 3
constexpr std::uint64_t IoctlDev = 1ULL << 15;     // ABI 5
constexpr std::uint64_t ResolveUnix = 1ULL << 16;  // ABI 9

constexpr std::uint64_t NetBindTcp = 1ULL << 0;        // ABI 4
constexpr std::uint64_t NetConnectTcp = 1ULL << 1;     // ABI 4
constexpr std::uint64_t NetBindUdp = 1ULL << 2;        // ABI 10
constexpr std::uint64_t NetConnectSendUdp = 1ULL << 3; // ABI 10

constexpr std::uint64_t ScopeAbstractUnixSocket = 1ULL << 0;  // ABI 6
constexpr std::uint64_t ScopeSignal = 1ULL << 1;              // ABI 6

// The rights that apply to a file (a rule on a file may hold only these).
constexpr std::uint64_t FileRights = Execute | WriteFile | ReadFile | Truncate | IoctlDev;
constexpr std::uint64_t ReadExecute = Execute | ReadFile | ReadDir;
constexpr std::uint64_t ReadOnly = ReadFile | ReadDir;
// A drive callers may change. No device nodes: a node made on a drive would
// be a way past every rule (for a door that has the right to make one).
constexpr std::uint64_t ReadWrite = ReadExecute | WriteFile | Truncate | RemoveDir | RemoveFile |
                                    MakeDir | MakeReg | MakeSym | MakeFifo | MakeSock | Refer;
}  // namespace landlock

// Which protections the sysop asks for (KORAX_CONFINE).
enum class ConfineSetting {
    Required,   // a child is started only with every protection in force
    Available,  // as far as the kernel goes
    Off,        // no sandbox at all
};

struct SandboxDrive {
    char Letter = 'C';
    std::string Root;  // the host directory, resolved
    DriveAccess Access = DriveAccess::Write;
};

struct ProgramDirectory {
    std::string Name;  // as the sysop knows it: "ArchiverDir", "COMSPEC"
    std::string Path;  // the host directory, resolved
};

struct SandboxDescription {
    std::vector<SandboxDrive> Drives;
    // False when no drive is mapped and drive C is the host root by
    // default: then it cannot be kept from children (every file they are
    // handed lies on it).
    bool DrivesMapped = true;
    std::vector<std::string> DoorFiles;  // host paths, resolved
    std::vector<std::string> SystemDirectories;
    std::vector<std::string> PathDirectories;
    std::vector<ProgramDirectory> ProgramDirectories;
    std::vector<std::string> Devices;   // files: /dev/null and the like
    std::string ReadOnlyDirectory;      // /etc
    // The door's temporary directory: each child's own temporary directory
    // (its TMPDIR and TEMP) is made in it for the child's run, and added to
    // the child's rules as a write drive when it is made.
    std::string DoorTemporary;
    std::string ScreenDumpDirectory;
    std::string WatchSocketDirectory;
    std::string ProcDirectory;  // /proc
    bool ExtNetwork = false;    // KORAX_EXT_NETWORK=yes
};

struct PathRule {
    std::string Path;
    std::uint64_t Access = 0;
    bool operator==(const PathRule&) const = default;
};

struct Ruleset {
    std::uint64_t HandledFs = 0;
    std::uint64_t HandledNet = 0;
    std::uint64_t Scoped = 0;
    std::vector<PathRule> Rules;
};

// The rights each ABI can handle: every newer field taken out below it.
std::uint64_t HandledFsOf(int abi);
std::uint64_t HandledNetOf(int abi);
std::uint64_t ScopedOf(int abi);

// True when the path is the directory or lies beneath it (both resolved).
bool LiesBeneath(std::string_view path, std::string_view directory);

// The rules for a child; network gives TCP and UDP (EXT with
// KORAX_EXT_NETWORK=yes). An abi below 1 gives an empty ruleset.
Ruleset ChildRuleset(const SandboxDescription& description, int abi, bool network);
// The rule for a child's own temporary directory.
PathRule ChildTemporaryRule(const std::string& directory, int abi);
// The door's own: every child's and what the door needs.
Ruleset DoorRuleset(const SandboxDescription& description, int abi);

// What the kernel's ABI lacks of the protections children are meant to
// have, one phrase each ("refer (ABI 2)"); empty when nothing is missing.
std::vector<std::string> MissingProtections(int abi);

// Lines for standard error about PATH and program directories left out of
// the children's rules for holding the door's own files. (Drives mapped
// twice and the host-root drive are told of as the drives are read.)
std::vector<std::string> DescriptionWarnings(const SandboxDescription& description);

}  // namespace korax::platform
