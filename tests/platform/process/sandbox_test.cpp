// The kernel sandbox really in force: real children started through the
// child-program service reach the drives as their access allows and get
// EACCES ("Permission denied") everywhere else; the door confined in a
// process of its own. Where the kernel has no Landlock the checks say so
// and are skipped.
#include "platform/process/sandbox.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/posix_child_programs.h"
#include "platform/system/unique_fd.h"
#include "support/temp_tree.h"

namespace korax::platform {
namespace {

namespace fs = std::filesystem;

// Maps throwaway host trees to DOS drives of differing access and judges from exit status, error
// text and the files left on disk what a confined process could do. Most checks go through Run,
// which builds a sandbox from Description, hands it to a child-program service and reads back what
// the shell line wrote. Checks that change the rights of the process itself fork first and report
// through the exit status. Checks of enforcement ask the kernel for its Landlock ABI and skip when
// it is too low; checks of messages and refusals pass a fixed ABI instead, so they give the same
// answer on any kernel.
constexpr const char* NoLandlock = "the kernel offers no Landlock: the sandbox cannot be checked here";

// GoogleTest builds a new fixture object for each test, so files one test writes into its trees
// are not seen by the next.
class SandboxTest : public ::testing::Test {
  protected:
    // The files exist before any sandbox is built, so a read that fails later cannot be put down
    // to a missing file.
    SandboxTest() {
        area.File("FILE.TXT", "area\n");
        area.Directory("SUB");
        library.File("BOOK.TXT", "book\n");
        node.File("DOOR.SYS", "COM1:\n");
        boardArea.File("CONFIG.QX", "board\n");
        boardArea.File("OTHER.TXT", "other\n");
        outside.File("SECRET", "the secret\n");
    }

    // Drive roots are indexed from A = 0, so 2, 3, 4 and 13 are C, D, E and N. C and E set no
    // access and keep the default of DosSettings. CONFIG.QX is listed as a door file, and that
    // withholds the whole of E from children: the test below expects even OTHER.TXT beside it to
    // be refused.
    SandboxDescription Description(bool extNetwork = false) const {
        DosSettings dos;
        dos.DriveRoots[2] = area.Root();
        dos.DriveRoots[3] = library.Root();
        dos.Access[3] = DriveAccess::Read;
        dos.DriveRoots[4] = boardArea.Root();  // write, but holds CONFIG.QX
        dos.DriveRoots[13] = node.Root();
        dos.Access[13] = DriveAccess::None;
        NodeFiles files;
        files.DoorFiles = {node.Path("DOOR.SYS"), boardArea.Path("CONFIG.QX")};
        SandboxDescription description = DescribeNode(dos, files, extNetwork);
        description.DoorTemporary = temp.Root();
        return description;
    }

    // Runs the line through /bin/sh in the sandbox; its exit status and
    // what it wrote (output and error).
    std::pair<int, std::string> Run(const std::string& line, bool callersProgram = false,
                                    bool extNetwork = false) {
        std::vector<std::string> report;
        // The service is given only a raw pointer to the sandbox, so this owner must outlive it.
        // It is declared before the service and therefore destroyed after it.
        const std::unique_ptr<ChildSandbox> sandbox = ChildSandbox::Prepare(
            Description(extNetwork), ConfineSetting::Required, LandlockAbi(), report);
        PosixChildPrograms children(ChildConsole{}, nullptr);
        children.Confine(sandbox.get());
        ChildRequest request;
        request.Program = "/bin/sh";
        request.Arguments = {"-c", line};
        request.WorkingDirectory = area.Root();
        // The output tree is on no drive of the description, so it gives the shell line no extra
        // place it could reach by path.
        request.OutputFile = output.Path("out");
        // Marks the child as the caller's own program. Together with extNetwork it decides whether
        // TCP is open to it; neither is enough alone.
        request.CallersProgram = callersProgram;
        const ChildResult result = children.Run(request);
        // Many callers expect a nonzero exit status. Checking the start here keeps a child that
        // never ran from passing for one that was refused access.
        EXPECT_EQ(result.StartError, 0) << line;
        return {result.ExitStatus, output.Read("out")};
    }

    testing::TempTree area;       // C, write
    testing::TempTree library;    // D, read
    testing::TempTree boardArea;  // E, write, holding a door file
    testing::TempTree node;       // N, none: DOOR.SYS
    testing::TempTree outside;    // on no drive
    testing::TempTree temp;       // the door's temporary directory
    testing::TempTree output;     // where the door puts the child's output
};

TEST_F(SandboxTest, AChildReachesTheDrivesAsTheirAccessAllowsAndNothingOutside) {
    if (LandlockAbi() < 1) {
        GTEST_SKIP() << NoLandlock;
    }
    // Allowed speaks of the whole line: steps joined by && give status 0 only if every one of them
    // succeeded.
    struct Case {
        std::string Line;
        bool Allowed;
    };
    // The working directory is the root of C, so bare names such as NEW.TXT, HARD and MOVED lie on
    // the write drive. In the ln and mv lines the target is therefore permitted and only the
    // source is out of bounds. The mv into SUB moves between two directories of one drive, which
    // must work.
    const std::vector<Case> cases = {
        {"cat " + area.Path("FILE.TXT"), true},
        {"echo x > NEW.TXT && mv NEW.TXT SUB/NEW.TXT && rm SUB/NEW.TXT && mkdir D && rmdir D",
         true},
        {"cat " + library.Path("BOOK.TXT"), true},
        {"echo x > " + library.Path("NEW.TXT"), false},
        {"rm " + library.Path("BOOK.TXT"), false},
        {"cat " + outside.Path("SECRET"), false},
        {"echo x > " + outside.Path("WRITTEN"), false},
        {"ls " + outside.Root(), false},
        {"cat " + node.Path("DOOR.SYS"), false},
        {"cat " + boardArea.Path("OTHER.TXT"), false},
        {"ln " + outside.Path("SECRET") + " HARD", false},
        {"mv " + outside.Path("SECRET") + " MOVED", false},
        {"cat /proc/version", false},
        {"echo x > /dev/null && head -c 4 /dev/urandom > /dev/null", true},
        {"ls /usr/bin > /dev/null && cat /etc/passwd > /dev/null", true},
        {"echo x > /etc/korax-sandbox-test", false},
        {"cat /dev/tty", false},
    };
    for (const Case& c : cases) {
        // Every line gets a sandbox and a shell of its own, but they share the trees, so a line
        // that left files behind could affect those after it.
        const auto [status, text] = Run(c.Line);
        EXPECT_EQ(status == 0, c.Allowed) << c.Line << "\n" << text;
        // find returning 0 means the line begins with "ln ". A refused hard link is left out of
        // the text check because Landlock can answer it with EXDEV, which ln reports as a
        // cross-device link and not as "Permission denied".
        if (!c.Allowed && c.Line.find("ln ") != 0) {
            EXPECT_NE(text.find("Permission denied"), std::string::npos) << c.Line << "\n" << text;
        }
    }
    // The disk is checked from outside the sandbox as well, because a failing status does not
    // prove that nothing happened: mv could copy the secret to MOVED, fail to remove the source
    // and still exit nonzero.
    EXPECT_FALSE(outside.Exists("WRITTEN"));
    EXPECT_FALSE(area.Exists("HARD"));
    EXPECT_FALSE(area.Exists("MOVED"));
    EXPECT_TRUE(outside.Exists("SECRET"));
    EXPECT_TRUE(library.Exists("BOOK.TXT"));
}

TEST_F(SandboxTest, AChildHasATemporaryDirectoryOfItsOwnForItsRun) {
    if (LandlockAbi() < 1) {
        GTEST_SKIP() << NoLandlock;
    }
    // The file is written through TMPDIR and read through TEMP, so the line succeeds only if both
    // name the same directory. The output is "kept" on one line and the directory on the next.
    const auto [status, text] =
        Run("echo kept > \"$TMPDIR/T\" && cat \"$TEMP/T\" && echo \"$TMPDIR\"");
    EXPECT_EQ(status, 0) << text;
    // The newline after "kept" is at index 4, so the directory starts at 5. It keeps its own
    // trailing newline, which does no harm as only its beginning is compared.
    const std::string directory = text.substr(text.find('\n') + 1);
    EXPECT_EQ(text.substr(0, 5), "kept\n");
    // rfind with position 0 looks for a match at the very start only, so 0 means "begins with" and
    // anything else gives npos.
    EXPECT_EQ(directory.rfind(temp.Root() + "/korax-child-", 0), 0u) << directory;
    EXPECT_TRUE(fs::is_empty(temp.Root()));  // gone with what the child left in it
    // Another node's files in the same temporary directory are not its.
    temp.File("OTHER-NODE", "theirs\n");
    EXPECT_NE(Run("cat " + temp.Path("OTHER-NODE")).first, 0);
}

TEST_F(SandboxTest, TcpAndSignalsOutsideAreRefusedUnlessTheNetworkIsGiven) {
    // The test needs both the TCP rules, which come with ABI 4, and the signal scope, which comes
    // with ABI 6, so the higher number decides.
    const int abi = LandlockAbi();
    if (abi < 6) {
        GTEST_SKIP() << (abi < 1 ? NoLandlock : "the kernel's Landlock has no network and scopes");
    }
    // The listener belongs to the unconfined test process. Nothing calls accept: the kernel
    // completes a connection into the backlog, which is enough for connect to succeed.
    const UniqueFd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener.Get(), 4), 0);
    // The port was left at 0 in bind, so the kernel chose a free one, and only getsockname can
    // tell which.
    socklen_t length = sizeof address;
    getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length);
    // /dev/tcp is a path bash itself interprets in redirections, not a file, hence bash inside the
    // sh line. A refused connection makes exec fail and the status nonzero.
    const std::string connect =
        "bash -c 'exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(ntohs(address.sin_port)) + "'";
    EXPECT_NE(Run(connect).first, 0);
    EXPECT_NE(Run(connect, true, false).first, 0);  // EXT without KORAX_EXT_NETWORK
    EXPECT_NE(Run(connect, false, true).first, 0);  // an archiver, network or not
    // This success also proves that the listener works, so the three failures above come from the
    // sandbox and not from a dead port.
    EXPECT_EQ(Run(connect, true, true).first, 0);   // EXT with KORAX_EXT_NETWORK=yes

    // Signal 0 delivers nothing and only asks whether signalling is permitted. getpid runs here,
    // so the target is the test process outside the sandbox.
    const auto [status, text] = Run("kill -0 " + std::to_string(getpid()));
    EXPECT_NE(status, 0) << text;
    EXPECT_EQ(Run("sleep 0 & kill -0 $!").first, 0);  // its own descendants it may signal
}

// Another node's watch socket, the user's session bus: a Unix socket file
// made outside the sandbox cannot be connected to, even on a write drive;
// one the program makes itself can.
TEST_F(SandboxTest, UnixSocketsMadeOutsideAreRefused) {
    const int abi = LandlockAbi();
    if (abi < 9) {
        GTEST_SKIP() << (abi < 1 ? NoLandlock : "the kernel's Landlock cannot refuse Unix sockets");
    }
    if (access("/usr/bin/python3", X_OK) != 0) {
        GTEST_SKIP() << "no /usr/bin/python3 to connect with";
    }
    const UniqueFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The socket lies on C, where children may write, so a refusal cannot be blamed on the access
    // of the drive.
    const std::string path = area.Path("S.SOCK");
    // Strictly less leaves room for the terminating zero: copy adds none, and the zeroed address
    // supplies it.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener.Get(), 4), 0);
    const std::string connect = "/usr/bin/python3 -c \"import socket; "
                                "socket.socket(socket.AF_UNIX).connect('" + path + "')\"";
    // Here outside is an exit status and hides the fixture's tree of the same name.
    const auto [outside, text] = Run(connect);
    EXPECT_NE(outside, 0);
    // Python raises PermissionError for EACCES and EPERM, so a missing socket file or a dead
    // listener would not satisfy this check.
    EXPECT_NE(text.find("PermissionError"), std::string::npos) << text;
    const std::string own = "/usr/bin/python3 -c \"import socket; s = socket.socket(socket.AF_UNIX); "
                            "s.bind('OWN.SOCK'); s.listen(1); "
                            "socket.socket(socket.AF_UNIX).connect('OWN.SOCK')\"";
    EXPECT_EQ(Run(own).first, 0) << Run(own).second;
}

TEST_F(SandboxTest, RequiredRefusesEveryChildWhereTheKernelLacksAProtection) {
    std::vector<std::string> report;
    // ABI 3 is passed in whatever the running kernel offers, so the refusal and its wording can be
    // checked anywhere.
    const std::unique_ptr<ChildSandbox> sandbox =
        ChildSandbox::Prepare(Description(), ConfineSetting::Required, 3, report);
    // front() on an empty vector is undefined, so the test must stop here if nothing was reported.
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.front(),
              "korax: KORAX_CONFINE=required and the kernel's Landlock (ABI 3) lacks TCP bind "
              "and connect (ABI 4), device ioctls (ABI 5), signal and abstract Unix socket "
              "scoping (ABI 6) and pathname Unix sockets made outside the sandbox (ABI 9): no "
              "program is started for the caller");
    PosixChildPrograms children(ChildConsole{}, nullptr);
    children.Confine(sandbox.get());
    ChildRequest request;
    request.Program = "/bin/sh";
    request.Arguments = {"-c", "echo ran > " + area.Path("RAN")};
    // Refusal shows as a start error and not as an exit status; the missing RAN file then confirms
    // that the shell never ran.
    EXPECT_EQ(children.Run(request).StartError, DosError::AccessDenied);
    EXPECT_FALSE(area.Exists("RAN"));

    report.clear();
    // The same ABI under Available is still reported, but children are no longer refused.
    EXPECT_FALSE(ChildSandbox::Prepare(Description(), ConfineSetting::Available, 3, report)
                     ->RefusesChildren());
    // The first 44 characters end with the T of "TCP", the first protection missing from ABI 3.
    EXPECT_EQ(report.front().substr(0, 44), "korax: the kernel's Landlock (ABI 3) lacks T");
    EXPECT_EQ(ChildSandbox::Prepare(Description(), ConfineSetting::Off, 3, report), nullptr);

    // A kernel without Landlock: said, and children still start, unconfined.
    report.clear();
    const std::unique_ptr<ChildSandbox> none =
        ChildSandbox::Prepare(Description(), ConfineSetting::Available, 0, report);
    EXPECT_EQ(report, (std::vector<std::string>{
                          "korax: the kernel offers no Landlock: programs started for the caller "
                          "are not confined to the drives"}));
    // Replaces the refusing sandbox in the same service. The same shell line now starts and leaves
    // RAN behind.
    children.Confine(none.get());
    request.Arguments = {"-c", "echo ran > " + area.Path("RAN")};
    EXPECT_EQ(children.Run(request).StartError, 0);
    EXPECT_TRUE(area.Exists("RAN"));
}

TEST_F(SandboxTest, TheDoorDoesNotConfineItselfWithoutTheReferRight) {
    struct Case {
        int Abi;
        ConfineSetting Setting;
        std::vector<std::string> Report;
    };
    // ABI 1 under Required is only reported and the door goes on unconfined. With Off, even an ABI
    // that has the refer right changes nothing and no line is reported.
    const std::vector<Case> cases = {
        {0, ConfineSetting::Available, {"korax: without Landlock the door does not confine itself"}},
        {1,
         ConfineSetting::Required,
         {"korax: the kernel's Landlock has no refer right (ABI 1): the door does not confine "
          "itself (MOVE renames between directories)"}},
        {11, ConfineSetting::Off, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> report;
        // Called in the test process itself, so false matters: Landlock cannot be lifted again,
        // and a case that did confine would bind all tests run after it.
        EXPECT_FALSE(ConfineDoor(Description(), c.Setting, c.Abi, report)) << c.Abi;
        EXPECT_EQ(report, c.Report) << c.Abi;
    }
}

TEST(SandboxSettings, ConfineAndExtNetworkTakeTheirWordsAndRefuseOthers) {
    struct Case {
        const char* Confine;
        const char* Network;
        ConfineSetting Setting;
        bool ExtNetwork;
        std::size_t Refusals;
    };
    // Words are taken in either case. An unknown word falls back to the default and counts as one
    // refusal, so "strict" with "maybe" gives 2.
    const std::vector<Case> cases = {
        {nullptr, nullptr, ConfineSetting::Available, false, 0},
        {"Required", "YES", ConfineSetting::Required, true, 0},
        {"off", "no", ConfineSetting::Off, false, 0},
        {"available", "", ConfineSetting::Available, false, 0},
        {"strict", "maybe", ConfineSetting::Available, false, 2},
    };
    for (const Case& c : cases) {
        for (const auto& [name, value] : {std::pair{"KORAX_CONFINE", c.Confine},
                                          std::pair{"KORAX_EXT_NETWORK", c.Network}}) {
            // nullptr stands for a variable that is not set, which setenv cannot express.
            if (value == nullptr) {
                unsetenv(name);
            } else {
                setenv(name, value, 1);
            }
        }
        SettingRefusals refusals;
        const SandboxSettings settings = SandboxSettingsFromEnvironment(refusals);
        EXPECT_EQ(settings.Confine, c.Setting) << (c.Confine ? c.Confine : "unset");
        EXPECT_EQ(settings.ExtNetwork, c.ExtNetwork) << (c.Network ? c.Network : "unset");
        EXPECT_EQ(refusals.Lines().size(), c.Refusals);
    }
    // The environment belongs to the whole process, so the last case must not reach later tests.
    unsetenv("KORAX_CONFINE");
    unsetenv("KORAX_EXT_NETWORK");
}

// In a process of its own, which then reports what it could open.
TEST_F(SandboxTest, TheDoorConfinedReachesItsDrivesAndTemporaryDirectoryOnly) {
    if (LandlockAbi() < 2) {
        GTEST_SKIP() << NoLandlock << " (or no refer right)";
    }
    const SandboxDescription description = Description();
    // Confinement lasts for the life of a process, so only the forked child takes it on and the
    // parent stays free to run further tests.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::vector<std::string> report;
        if (!ConfineDoor(description, ConfineSetting::Available, LandlockAbi(), report)) {
            _exit(100);
        }
        // The mode 0600 matters only with O_CREAT. The descriptor is closed at once, as only the
        // success of the open counts.
        auto opens = [](const std::string& path, int flags) {
            const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
            const bool opened = fd >= 0;
            if (opened) {
                close(fd);
            }
            return opened;
        };
        // Each check has its own bit: 1 to 8 mark an open that should have worked, 16 to 128 one
        // that should have failed. A status of 40, which is 8 + 32, means BOOK.TXT was unreadable
        // and SECRET was opened. The eight bits fill an exit status, so a ninth check would be
        // lost.
        int failures = 0;
        failures |= opens(area.Path("FILE.TXT"), O_RDONLY) ? 0 : 1;
        // The door itself may write on E, although its children are refused the same file.
        failures |= opens(boardArea.Path("OTHER.TXT"), O_RDWR) ? 0 : 2;
        failures |= opens(temp.Path("LISTING"), O_WRONLY | O_CREAT) ? 0 : 4;
        failures |= opens(library.Path("BOOK.TXT"), O_RDONLY) ? 0 : 8;
        failures |= opens(library.Path("BOOK.TXT"), O_WRONLY) ? 16 : 0;
        failures |= opens(outside.Path("SECRET"), O_RDONLY) ? 32 : 0;
        failures |= opens(node.Path("DOOR.SYS"), O_RDONLY) ? 64 : 0;
        failures |= opens(node.Root(), O_RDONLY | O_DIRECTORY) ? 128 : 0;
        // _exit skips the exit handlers and stream buffers inherited from the test program, which
        // belong to the parent.
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// In a process of its own: the right to set the clock is gone from what
// the process holds and can take up again.
TEST(ClockCapability, IsDroppedFromEveryCapabilitySet) {
    // Dropping a capability cannot be undone here, so a forked child does it.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        DropClockCapability();
        // Process 0 in the header means the caller itself. Version 3 splits each set into two
        // 32-bit words, hence the array below.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
        if (syscall(SYS_capget, &header, data) != 0) {
            _exit(100);
        }
        // CAP_SYS_TIME is 25, so it is bit 25 of word 0.
        const unsigned bit = 1U << (CAP_SYS_TIME % 32);
        const __user_cap_data_struct& word = data[CAP_SYS_TIME / 32];
        // The status names the sets that still hold the right: 3 would mean effective and
        // permitted. The ambient set is not part of capget and is asked through prctl, where only
        // an answer of 1 means it is set.
        _exit(((word.effective & bit) ? 1 : 0) | ((word.permitted & bit) ? 2 : 0) |
              ((word.inheritable & bit) ? 4 : 0) |
              (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, CAP_SYS_TIME, 0, 0) == 1 ? 8 : 0));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace korax::platform
