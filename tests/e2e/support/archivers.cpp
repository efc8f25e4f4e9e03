/*
 * Runs outside programs and collects their output, and builds LZH archives in memory byte by byte.
 * ZipMembers goes through Program, which captures standard output over a pipe, and splits that
 * text into sorted names. LzhArchive starts no process: it lays out each header, checksums it and
 * appends the data. The functions share no state, so they can be called in any order.
 */
#include "support/archivers.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

extern char** environ;

namespace korax::e2e {

// Takes everything from the first "[archiver 0]" to the end of the file, so later sections come
// along too. An unreadable file or an absent marker gives an empty string.
std::string DemoArchivers() {
    std::ifstream in(std::string(KORAX_SOURCE_DIR) + "/demo/board.txt");
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const std::size_t start = text.find("[archiver 0]");
    return start == std::string::npos ? std::string() : text.substr(start);
}

// Needs at least one word, since the first is the program to look up on the PATH. A result of -1
// covers a failed pipe, a failed start and a program ended by a signal. Captured text is appended
// to what output already holds.
int Program(const std::vector<std::string>& words, const std::string& directory,
            std::string* output) {
    int pipeFds[2] = {-1, -1};
    if (output != nullptr && pipe(pipeFds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& word : words) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output != nullptr) {
        // The parent must drop its own write end first, or read would never see the end of the
        // stream. Reading comes before waitpid because a child that fills the pipe blocks until
        // someone drains it.
        close(pipeFds[1]);
        char buffer[4096];
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
            output->append(buffer, static_cast<std::size_t>(n));
        }
        close(pipeFds[0]);
    }
    if (started != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Lines ZipMembers(const std::string& archive) {
    std::string output;
    // The exit code is not looked at, so a failed listing gives whatever names were printed,
    // perhaps none. A relative archive path would be resolved from "/".
    Program({"unzip", "-Z1", archive}, "/", &output);
    Lines names;
    for (std::size_t start = 0; start < output.size();) {
        const std::size_t end = output.find('\n', start);
        // Without a final line feed, end is npos and substr clamps the huge count to the rest of
        // the text.
        names.push_back(output.substr(start, end - start));
        start = end == std::string::npos ? output.size() : end + 1;
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string LzhArchive(const std::vector<LzhMember>& members) {
    // Bitwise CRC-16, lowest bit first, starting from 0: the single byte 0x01 gives 0xC0C1.
    const auto crc16 = [](const std::string& data) {
        std::uint16_t crc = 0;
        for (const unsigned char byte : data) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit) {
                crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                                : static_cast<std::uint16_t>(crc >> 1);
            }
        }
        return crc;
    };
    const auto le = [](std::string& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    };
    std::string archive;
    for (const LzhMember& member : members) {
        const std::string& data = member.Data;
        // A link is a directory entry named "name|target" with a Unix
        // extended area whose mode says link.
        const bool link = !member.LinkTarget.empty();
        const std::string name = link ? member.Name + "|" + member.LinkTarget : member.Name;
        std::string body = link ? "-lhd-" : "-lh0-";
        le(body, static_cast<std::uint32_t>(data.size()), 4);  // packed size
        le(body, static_cast<std::uint32_t>(data.size()), 4);  // original size
        le(body, (0x5A96u << 16) | 0x7000u, 4);                // 4-22-2025 14:00
        body.push_back(0x20);                                  // archive attribute
        body.push_back(0);                                     // header level
        body.push_back(static_cast<char>(name.size()));
        body += name;
        le(body, crc16(data), 2);
        if (link) {
            body += "U";
            body.push_back(0);
            le(body, 0, 4);        // time stamp
            le(body, 0120777, 2);  // mode: a symbolic link
            le(body, 0, 4);        // owner and group
        }
        unsigned sum = 0;
        for (const unsigned char byte : body) {
            sum += byte;
        }
        // The size byte leaves out itself, the checksum and the data: a plain member named "a.txt"
        // gives 22 + 5 = 27. It has to fit in one byte, which limits a plain name to 233 bytes and
        // a joined link name to 221.
        archive.push_back(static_cast<char>(body.size()));
        archive.push_back(static_cast<char>(sum & 0xFF));
        archive += body + data;
    }
    // A zero where the next header size would stand ends the archive.
    archive.push_back('\0');
    return archive;
}

bool Shows(const Lines& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

std::string Joined(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

}  // namespace korax::e2e
