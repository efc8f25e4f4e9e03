/*
 * Confines the door and the programs it starts with the kernel's Landlock. DescribeNode gathers
 * the drives, settings and environment into one description of resolved paths, and the rulesets
 * for the door and for its children are derived from that description. For children,
 * ChildSandbox::Prepare opens the rule paths once, Begin makes a ruleset, a temporary directory
 * and an environment for each start, and Enter applies the ruleset in the process about to become
 * the program. Destroying the SandboxedStart removes the temporary directory. ConfineDoor
 * restricts the door itself, and what it applies cannot be taken back.
 */
#include "platform/process/sandbox.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

extern char** environ;

namespace korax::platform {

namespace {

// The kernel's structures, as the newest ABI this door knows has them; the
// kernel takes a shorter ruleset attribute from an older caller and this
// one from a newer kernel.
struct RulesetAttribute {
    // The field order is the kernel's and must stay: CreateKernelRuleset passes only a leading
    // part of this structure, cut by size. A right named in a mask here is denied everywhere
    // except where a rule grants it.
    std::uint64_t HandledAccessFs;
    std::uint64_t HandledAccessNet;  // ABI 4
    std::uint64_t Scoped;            // ABI 6
};

// Laid out as the kernel declares it: eight bytes of rights and four of descriptor, twelve in all
// with no padding at the end.
struct __attribute__((packed)) PathBeneathAttribute {
    std::uint64_t AllowedAccess;
    std::int32_t ParentFd;
};

// With this flag the create call makes no ruleset and returns the ABI number instead; it then
// wants a null attribute and size 0.
constexpr unsigned CreateRulesetVersion = 1U << 0;
constexpr int RulePathBeneath = 1;

// The result is a new descriptor or, with CreateRulesetVersion, the ABI number; a failure is -1
// with the reason in errno.
long CreateRuleset(const RulesetAttribute* attribute, std::size_t size, unsigned flags) {
    return syscall(SYS_landlock_create_ruleset, attribute, size, flags);
}

// Three phrases a, b and c become "a, b and c": the first gets no separator, the second a comma,
// and the last " and " because i + 1 equals the size. One phrase stands alone, and no phrases give
// an empty text.
std::string Joined(const std::vector<std::string>& phrases) {
    std::string text;
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == phrases.size() ? " and " : ", ") + phrases[i];
    }
    return text;
}

// Removes what the directory holds, never following a link; a directory
// is gone into by its descriptor, so a swapped name leads nowhere.
void RemoveContents(int directory) {
    // closedir closes the descriptor fdopendir was given, so the listing gets a copy and the
    // caller's descriptor stays open for the unlinkat calls below.
    const int copy = fcntl(directory, F_DUPFD_CLOEXEC, 0);
    DIR* listing = copy >= 0 ? fdopendir(copy) : nullptr;
    if (listing == nullptr) {
        if (copy >= 0) {
            close(copy);
        }
        return;
    }
    // The names are gathered before anything is removed, since removing entries while readdir
    // walks the directory may change what it still returns.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(listing);
    for (const std::string& name : names) {
        // Without AT_REMOVEDIR this removes files and links themselves but fails on a directory,
        // so a directory goes on to the steps below.
        if (unlinkat(directory, name.c_str(), 0) == 0) {
            continue;
        }
        // A child may have taken its own rights from a directory it made.
        fchmodat(directory, name.c_str(), S_IRWXU, AT_SYMLINK_NOFOLLOW);
        const int inner =
            openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner >= 0) {
            // The listing is already closed here, so each level of depth holds just one descriptor
            // open. The directory can be removed by name only after this call has emptied it.
            RemoveContents(inner);
            close(inner);
            unlinkat(directory, name.c_str(), AT_REMOVEDIR);
        }
    }
}

// Removes the directory and what it holds.
void RemoveTree(const std::string& path) {
    fchmodat(AT_FDCWD, path.c_str(), S_IRWXU, AT_SYMLINK_NOFOLLOW);
    const int directory = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory >= 0) {
        RemoveContents(directory);
        close(directory);
    }
    // rmdir takes only an empty directory: if something inside could not be removed, the directory
    // stays, and no error is reported.
    rmdir(path.c_str());
}

// The ruleset with the handled rights, no rules yet: in the shortest form
// that holds what is asked, so that an older kernel takes it.
UniqueFd CreateKernelRuleset(const Ruleset& ruleset) {
    const RulesetAttribute attribute{ruleset.HandledFs, ruleset.HandledNet, ruleset.Scoped};
    // File rights alone pass 8 bytes, network rights make it 16, and any scope makes it 24, even
    // when HandledNet is 0, because Scoped lies behind it.
    const std::size_t size = ruleset.Scoped != 0       ? sizeof attribute
                             : ruleset.HandledNet != 0 ? offsetof(RulesetAttribute, Scoped)
                                                       : offsetof(RulesetAttribute, HandledAccessNet);
    // A refusal becomes an invalid descriptor with the reason left in errno, which Prepare and
    // ConfineDoor put in their reports.
    return UniqueFd(static_cast<int>(CreateRuleset(&attribute, size, 0)));
}

// The kernel refuses a rule that grants nothing, so an empty access is skipped. The result of the
// call is not checked: rules only grant, so a rule that fails leaves its path with fewer rights,
// not more.
void AddPathRule(int ruleset, int path, std::uint64_t access) {
    if (access != 0) {
        PathBeneathAttribute beneath{access, path};
        syscall(SYS_landlock_add_rule, ruleset, RulePathBeneath, &beneath, 0U);
    }
}

// Returns 0 or an errno value. Landlock takes a ruleset from an unprivileged process only once
// no_new_privs is set, so that comes first; it also keeps a later execve from gaining rights
// through set-user-ID files. A negative ruleset sets no_new_privs alone. Both steps are permanent
// and pass on through fork and execve.
int RestrictSelf(int ruleset) {
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return errno;
    }
    if (ruleset >= 0 && syscall(SYS_landlock_restrict_self, ruleset, 0U) != 0) {
        return errno;
    }
    return 0;
}

// Paths with links followed, as the kernel walks them: each path is opened
// once, and where it led is read in the door's descriptor directory in
// /proc, opened once for them all. realpath, which reads every leading part
// of a path as a link (a call each, each walking the path again), is left
// for where /proc cannot tell.
class PathResolver {
  public:
    // /proc/self is followed when this opens, so the descriptor names the directory of the process
    // that built the resolver, and that process must do the resolving.
    PathResolver() : descriptors_(open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

    // The path with links followed; a file that does not exist (yet) is its
    // directory's resolved path and its name.
    std::string Resolved(const std::string& path) const {
        if (path.empty() || path.front() != '/') {
            return {};
        }
        if (std::string real = RealPath(path); !real.empty()) {
            return real;
        }
        // Only the last name may be missing. If /data is a link to /mnt/d and /data/new.log does
        // not exist, the result is /mnt/d/new.log; with /data missing as well it is empty. A
        // directory that resolves to the root adds nothing, which avoids a doubled slash.
        const std::size_t slash = path.find_last_of('/');
        const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
        if (const std::string real = RealPath(directory); !real.empty()) {
            return (real == "/" ? "" : real) + path.substr(slash);
        }
        return {};
    }

    // The resolved directory of a file named by a setting; a relative name
    // is taken from the current directory.
    std::string DirectoryOf(const char* file) const {
        // An unset and an empty setting both mean no directory. Otherwise dumps/a.txt with /home/x
        // as the current directory becomes /home/x/dumps/a.txt, and /home/x/dumps is then
        // resolved.
        if (file == nullptr || file[0] == '\0') {
            return {};
        }
        std::string path(file);
        if (path.front() != '/') {
            // Given a null buffer, getcwd allocates the text itself, so it has to be freed here.
            char* here = getcwd(nullptr, 0);
            if (here == nullptr) {
                return {};
            }
            path = std::string(here) + "/" + path;
            free(here);
        }
        const std::size_t slash = path.find_last_of('/');
        return Resolved(slash == 0 ? "/" : path.substr(0, slash));
    }

  private:
    // An existing path with links followed, empty when it cannot be.
    std::string RealPath(const std::string& path) const {
        // O_PATH needs no right to read the file and does not really open it, so a device or a
        // FIFO is not set off by being resolved.
        const UniqueFd fd(open(path.c_str(), O_PATH | O_CLOEXEC));
        if (!fd.Valid()) {
            return {};
        }
        if (descriptors_.Valid()) {
            char buffer[PATH_MAX];
            const ssize_t length = readlinkat(descriptors_.Get(), std::to_string(fd.Get()).c_str(),
                                              buffer, sizeof buffer);
            // readlinkat writes no terminating zero, so the length it returns bounds the text. A
            // full buffer may hold a cut path, and a name without a leading slash or with the
            // kernel's mark for a removed file is no usable path; these go to realpath.
            const std::string_view named(buffer,
                                         length > 0 ? static_cast<std::size_t>(length) : 0);
            if (!named.empty() && named.size() < sizeof buffer && named.front() == '/' &&
                !named.ends_with(" (deleted)")) {
                return std::string(named);
            }
        }
        if (char* real = realpath(path.c_str(), nullptr)) {
            std::string text(real);
            free(real);
            return text;
        }
        return {};
    }

    UniqueFd descriptors_;
};

// Null, empty and relative paths all give false, so the empty text of a failed Resolved can be
// passed straight in.
bool IsDirectory(const char* path) {
    struct stat status {};
    return path != nullptr && path[0] == '/' && stat(path, &status) == 0 &&
           S_ISDIR(status.st_mode);
}

}  // namespace

// TEMP is asked before TMPDIR, and a value counts only if it is an absolute path to an existing
// directory. A DOS value such as C:\TEMP therefore falls through to TMPDIR. The value is returned
// as written, with links not followed.
std::string DoorTemporaryDirectory() {
    for (const char* variable : {"TEMP", "TMPDIR"}) {
        const char* value = getenv(variable);
        if (IsDirectory(value)) {
            return value;
        }
    }
    return "/tmp";
}

SandboxDescription DescribeNode(const DosSettings& dos, const NodeFiles& files, bool extNetwork) {
    const PathResolver paths;
    SandboxDescription description;
    // One non-empty root is enough to count the drives as mapped, and then the drives without a
    // root do not exist.
    description.DrivesMapped = false;
    for (const std::string& root : dos.DriveRoots) {
        description.DrivesMapped = description.DrivesMapped || !root.empty();
    }
    for (int drive = 0; drive < 26; ++drive) {
        // With nothing mapped, index 2, which is drive C, stands for the whole file system, and
        // the other letters are left out.
        const std::string root = description.DrivesMapped ? dos.DriveRoots[drive]
                                 : drive == 2             ? std::string("/")
                                                          : std::string();
        if (root.empty()) {
            continue;
        }
        const std::string resolved = paths.Resolved(root);
        // Resolved also answers for a last name that does not exist, so the directory test is what
        // drops a drive whose root is missing.
        if (!resolved.empty() && IsDirectory(resolved.c_str())) {
            description.Drives.push_back(
                SandboxDrive{static_cast<char>('A' + drive), resolved, dos.Access[drive]});
        }
    }
    // These files need not exist yet; such a file is kept as its resolved directory and its name.
    for (const std::string& file : files.DoorFiles) {
        if (const std::string resolved = paths.Resolved(file); !resolved.empty()) {
            description.DoorFiles.push_back(resolved);
        }
    }
    // Where /bin is a link to /usr/bin, the resolved target is what gets listed. Directories
    // reached twice are listed twice.
    for (const char* directory : {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
        if (const std::string resolved = paths.Resolved(directory); IsDirectory(resolved.c_str())) {
            description.SystemDirectories.push_back(resolved);
        }
    }
    if (const char* path = getenv("PATH")) {
        std::string_view list(path);
        // A PATH of /usr/bin::bin gives the entries /usr/bin, an empty one and bin; the last two
        // resolve to nothing and are dropped.
        while (!list.empty()) {
            const std::size_t colon = list.find(':');
            const std::string entry(list.substr(0, colon));
            list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
            // A relative entry names a place below whatever the current
            // directory is: it is no directory the sandbox can name.
            if (const std::string resolved = paths.Resolved(entry); IsDirectory(resolved.c_str())) {
                description.PathDirectories.push_back(resolved);
            }
        }
    }
    for (const ProgramDirectory& directory : files.ProgramDirectories) {
        if (const std::string resolved = paths.Resolved(directory.Path);
            IsDirectory(resolved.c_str())) {
            description.ProgramDirectories.push_back(ProgramDirectory{directory.Name, resolved});
        }
    }
    // COMSPEC names a file, so its directory joins the program directories under the setting's own
    // name.
    if (const std::string comspec = paths.DirectoryOf(getenv("COMSPEC")); !comspec.empty()) {
        description.ProgramDirectories.push_back(ProgramDirectory{"COMSPEC", comspec});
    }
    for (const char* device : {"/dev/null", "/dev/zero", "/dev/urandom"}) {
        description.Devices.push_back(device);
    }
    description.ReadOnlyDirectory = paths.Resolved("/etc");
    // Prepare takes this as the base under which Begin makes each start's temporary directory.
    description.DoorTemporary = paths.Resolved(DoorTemporaryDirectory());
    description.ScreenDumpDirectory = paths.DirectoryOf(getenv("KORAX_SCREEN_DUMP"));
    description.WatchSocketDirectory = paths.DirectoryOf(getenv("KORAX_WATCH"));
    description.ProcDirectory = "/proc";
    description.ExtNetwork = extNetwork;
    return description;
}

// An unset variable leaves the default of SandboxSettings. An unknown word is handed to refusals:
// KORAX_CONFINE then keeps its default, while KORAX_EXT_NETWORK ends as false, since only yes
// turns it on.
SandboxSettings SandboxSettingsFromEnvironment(SettingRefusals& refusals) {
    SandboxSettings settings;
    if (const std::optional<std::string> value = SettingValue("KORAX_CONFINE")) {
        const std::string word = SettingWord(*value);
        if (word == "required") {
            settings.Confine = ConfineSetting::Required;
        } else if (word == "available") {
            settings.Confine = ConfineSetting::Available;
        } else if (word == "off") {
            settings.Confine = ConfineSetting::Off;
        } else {
            refusals.Refuse("KORAX_CONFINE", *value, "required, available or off");
        }
    }
    if (const std::optional<std::string> value = SettingValue("KORAX_EXT_NETWORK")) {
        const std::string word = SettingWord(*value);
        if (word != "yes" && word != "no") {
            refusals.Refuse("KORAX_EXT_NETWORK", *value, "yes or no");
        }
        settings.ExtNetwork = word == "yes";
    }
    return settings;
}

// A kernel without Landlock, or with it switched off, answers with an error, which becomes 0;
// callers test for less than 1.
int LandlockAbi() {
    const long abi = CreateRuleset(nullptr, 0, CreateRulesetVersion);
    return abi > 0 ? static_cast<int>(abi) : 0;
}

// Opens each path by name at the time of the call. ChildSandbox instead keeps its paths open and
// builds from them repeatedly. When the kernel refuses the ruleset, an invalid descriptor comes
// back with errno set.
UniqueFd MakeKernelRuleset(const Ruleset& ruleset) {
    UniqueFd created = CreateKernelRuleset(ruleset);
    if (!created.Valid()) {
        return created;
    }
    for (const PathRule& rule : ruleset.Rules) {
        const UniqueFd path(open(rule.Path.c_str(), O_PATH | O_CLOEXEC));
        struct stat status {};
        if (!path.Valid() || fstat(path.Get(), &status) != 0) {
            continue;  // a directory this host has not (/lib32, a PATH entry)
        }
        // The kernel refuses a whole rule that gives directory rights to something that is no
        // directory, so those rights are masked off first.
        AddPathRule(created.Get(), path.Get(),
                    S_ISDIR(status.st_mode) ? rule.Access : rule.Access & landlock::FileRights);
    }
    return created;
}

// Null comes back only for Off. Otherwise the caller gets a sandbox even when no program may run:
// refuses_ is then set, and each Begin hands out a start whose Enter fails. The lines for the
// sysop are appended to report.
std::unique_ptr<ChildSandbox> ChildSandbox::Prepare(const SandboxDescription& description,
                                                    ConfineSetting setting, int abi,
                                                    std::vector<std::string>& report) {
    if (setting == ConfineSetting::Off) {
        return nullptr;
    }
    auto sandbox = std::make_unique<ChildSandbox>();
    sandbox->abi_ = abi;
    sandbox->temporaryBase_ = description.DoorTemporary;
    const std::vector<std::string> missing = MissingProtections(abi);
    const std::string kernel =
        abi < 1 ? std::string("the kernel offers no Landlock")
                : "the kernel's Landlock (ABI " + std::to_string(abi) + ") lacks " + Joined(missing);
    // Required turns any missing protection into a refusal. Available goes on with what the kernel
    // has and reports the gap; with ABI 0 neither rules nor temporary directories are made.
    if (setting == ConfineSetting::Required && !missing.empty()) {
        sandbox->refuses_ = true;
        report.push_back("korax: KORAX_CONFINE=required and " + kernel +
                         ": no program is started for the caller");
    } else if (!missing.empty()) {
        report.push_back("korax: " + kernel +
                         (abi < 1 ? ": programs started for the caller are not confined to the "
                                    "drives"
                                  : ": programs started for the caller run without it"));
    }
    const std::vector<std::string> warnings = DescriptionWarnings(description);
    report.insert(report.end(), warnings.begin(), warnings.end());
    if (abi >= 1) {
        sandbox->rules_ = Open(ChildRuleset(description, abi, false));
        // Both the setting and a kernel that can handle network rights are needed for the second
        // set of rules. Otherwise Begin uses rules_ for each program.
        sandbox->network_ = description.ExtNetwork && HandledNetOf(abi) != 0;
        if (sandbox->network_) {
            sandbox->networkRules_ = Open(ChildRuleset(description, abi, true));
        }
        // Made once now, so that a kernel that refuses it is known at start.
        if (!sandbox->Make(sandbox->rules_, "").Valid()) {
            report.push_back(std::string("korax: the kernel refuses the children's sandbox (") +
                             strerror(errno) + "): no program is started for the caller");
            // This refusal holds under Available too: a kernel that offers Landlock but rejects
            // the ruleset stops the programs rather than letting them run unconfined.
            sandbox->refuses_ = true;
        }
    }
    return sandbox;
}

// Turns the paths into descriptors kept as long as the sandbox, so each later ruleset applies to
// the directories found now, even if one has since been renamed.
ChildSandbox::KernelRules ChildSandbox::Open(const Ruleset& ruleset) {
    KernelRules rules;
    // The rights are copied without the path rules, whose place the opened descriptors take.
    rules.Handled = Ruleset{ruleset.HandledFs, ruleset.HandledNet, ruleset.Scoped, {}};
    for (const PathRule& rule : ruleset.Rules) {
        OpenRule opened{UniqueFd(open(rule.Path.c_str(), O_PATH | O_CLOEXEC)), rule.Access};
        struct stat status {};
        if (!opened.Path.Valid() || fstat(opened.Path.Get(), &status) != 0) {
            continue;  // a directory this host has not (/lib32, a PATH entry)
        }
        if (!S_ISDIR(status.st_mode)) {
            opened.Access &= landlock::FileRights;
        }
        if (opened.Access != 0) {
            // The descriptor moves into the list along with its rights; a rule left with no rights
            // is dropped and its descriptor closed.
            rules.Rules.push_back(std::move(opened));
        }
    }
    return rules;
}

// Builds a new kernel ruleset at each call, because the rule for the temporary directory differs
// from start to start and a rule cannot be taken out of a ruleset again. An empty temporary adds
// no such rule, as in the trial that Prepare makes.
UniqueFd ChildSandbox::Make(const KernelRules& rules, const std::string& temporary) const {
    UniqueFd ruleset = CreateKernelRuleset(rules.Handled);
    if (!ruleset.Valid()) {
        return ruleset;
    }
    for (const OpenRule& rule : rules.Rules) {
        AddPathRule(ruleset.Get(), rule.Path.Get(), rule.Access);
    }
    if (!temporary.empty()) {
        const UniqueFd directory(open(temporary.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const PathRule rule = ChildTemporaryRule(temporary, abi_);
        if (directory.Valid()) {
            AddPathRule(ruleset.Get(), directory.Get(), rule.Access);
        }
    }
    return ruleset;
}

// Does the work that allocates memory and touches the file system before the program's process
// needs it, which leaves Enter with system calls alone. A failure is not returned here but stored
// in error_, so the start is always non-null and Enter must be checked.
std::unique_ptr<SandboxedStart> ChildSandbox::Begin(bool callersProgram) const {
    auto start = std::make_unique<SandboxedStart>();
    if (refuses_) {
        start->error_ = EACCES;
        return start;
    }
    if (abi_ >= 1) {
        // mkdtemp writes the chosen name over the six X's in place and makes the directory for its
        // owner only. It comes before Make, which needs the directory to exist to grant rights on
        // it. If it fails, temporary_ stays empty and the program keeps the inherited TMPDIR and
        // TEMP.
        std::string pattern = temporaryBase_ + "/korax-child-XXXXXX";
        if (!temporaryBase_.empty() && mkdtemp(pattern.data()) != nullptr) {
            start->temporary_ = pattern;
        }
        // The network rules need both a program of the caller's and network_; other starts get the
        // plain rules.
        start->ruleset_ =
            Make(callersProgram && network_ ? networkRules_ : rules_, start->temporary_);
        if (!start->ruleset_.Valid()) {
            start->error_ = EACCES;
        }
    }
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // The inherited entries are left out only when new ones replace them. Kept, they would
        // stand first in the list, and getenv returns the first match.
        if (!start->temporary_.empty() &&
            (text.starts_with("TMPDIR=") || text.starts_with("TEMP="))) {
            continue;
        }
        start->environment_.emplace_back(text);
    }
    if (!start->temporary_.empty()) {
        start->environment_.push_back("TMPDIR=" + start->temporary_);
        start->environment_.push_back("TEMP=" + start->temporary_);
    }
    // The pointers are taken after the last entry is added, because a growing vector moves its
    // strings and short ones hold their text inside the object. environment_ must not change after
    // this.
    for (std::string& entry : start->environment_) {
        start->environmentPointers_.push_back(entry.data());
    }
    // execve finds the end of the environment by this null.
    start->environmentPointers_.push_back(nullptr);
    return start;
}

// The start has to outlive the program, whose temporary directory goes with it.
SandboxedStart::~SandboxedStart() {
    if (!temporary_.empty()) {
        RemoveTree(temporary_);
    }
}

// Meant for the new process just before execve: it allocates nothing and returns 0 or an errno
// value. After anything but 0 the program must not be started, since the process may not be
// confined.
int SandboxedStart::Enter() const noexcept {
    if (error_ != 0) {
        return error_;
    }
    return RestrictSelf(ruleset_.Get());
}

// Returns true only when the restriction is in force; other outcomes except Off add a line to
// report. Landlock binds the calling thread and what it creates later, so threads already running
// stay outside. Children started afterwards inherit these limits, and their own ruleset can only
// narrow them further.
bool ConfineDoor(const SandboxDescription& description, ConfineSetting setting, int abi,
                 std::vector<std::string>& report) {
    if (setting == ConfineSetting::Off) {
        return false;
    }
    if (abi < 2) {
        report.push_back(abi < 1 ? "korax: without Landlock the door does not confine itself"
                                 : "korax: the kernel's Landlock has no refer right (ABI 1): the "
                                   "door does not confine itself (MOVE renames between "
                                   "directories)");
        return false;
    }
    const UniqueFd ruleset = MakeKernelRuleset(DoorRuleset(description, abi));
    const int error = ruleset.Valid() ? RestrictSelf(ruleset.Get()) : errno;
    if (error != 0) {
        report.push_back(std::string("korax: the door could not confine itself: ") +
                         strerror(error));
        return false;
    }
    return true;
}

// Takes the right to set the system clock from the calling thread and from what it starts. The
// ambient and bounding sets govern what an execve can pass on or regain, while the capset at the
// end clears the thread's own sets. Errors are not reported.
void DropClockCapability() {
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_LOWER, CAP_SYS_TIME, 0, 0);
    // Gone from the bounding set only where the door may change it.
    prctl(PR_CAPBSET_DROP, CAP_SYS_TIME, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0) {
        return;
    }
    // Version 3 splits the capabilities over two 32-bit words. CAP_SYS_TIME is 25, so it is bit 25
    // of word 0.
    const unsigned bit = 1U << (CAP_SYS_TIME % 32);
    __user_cap_data_struct& word = data[CAP_SYS_TIME / 32];
    // All three sets are cleared in one call, as the kernel refuses an effective capability that
    // is not also permitted.
    word.effective &= ~bit;
    word.permitted &= ~bit;
    word.inheritable &= ~bit;
    syscall(SYS_capset, &header, data);
}

}  // namespace korax::platform
