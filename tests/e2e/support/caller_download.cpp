// The caller's ZMODEM download with a real rz, as a terminal program with
// auto-download runs it: rz on one end of a socket pair, the terminal
// passing bytes between the other end and the line.
#include <fcntl.h>
#include <libtelnet.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/caller_session.h"

extern char** environ;

namespace korax::e2e {

namespace {

// Starts rz in `directory` on `end` as its standard input and output, its
// standard error into `errors`; the process id, or -1.
pid_t StartRz(const std::string& directory, int end, const std::string& errors) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, end, 0);
    posix_spawn_file_actions_adddup2(&actions, end, 1);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    // Binary, overwriting, quiet; rz gives up on its own if the sender vanishes.
    char* arguments[] = {const_cast<char*>("rz"), const_cast<char*>("--binary"),
                         const_cast<char*>("--overwrite"), const_cast<char*>("--quiet"), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "rz", &actions, nullptr, arguments, environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int ExitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void SendAll(int descriptor, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t sent = send(descriptor, bytes, length, MSG_NOSIGNAL);
        if (sent <= 0) {
            return;
        }
        bytes += sent;
        length -= static_cast<std::size_t>(sent);
    }
}

}  // namespace

// Once rz has said it is finished (ZFIN), the sender's "OO" (over and
// out) is the last of the transfer: what follows is for the screen again,
// though it may come in the same read.
void CallerTerminal::PassToReceiver(const char* bytes, std::size_t length) {
    std::string_view data(bytes, length);
    if (!afterDownload_.empty() || overAndOut_) {
        afterDownload_.append(data);
        return;
    }
    if (receiverFinished_) {
        const std::size_t over = data.find("OO");
        if (over != std::string_view::npos) {
            overAndOut_ = true;
            afterDownload_.append(data.substr(over + 2));
            data = data.substr(0, over + 2);
        }
    }
    SendAll(receiver_, data.data(), data.size());
}

int CallerTerminal::ReceiveWithRz(const std::string& directory, std::size_t interruptAfter,
                                  const std::function<void()>& interrupt,
                                  std::chrono::milliseconds limit) {
    watchingForSender_ = true;
    senderSeen_ = false;
    receiverFinished_ = false;
    overAndOut_ = false;
    afterDownload_.clear();
    const bool seen = WaitUntil([&] { return senderSeen_; }, limit);
    watchingForSender_ = false;
    if (!seen) {
        return -1;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return -1;
    }
    const std::string errors = directory + "/.rz-errors";
    const pid_t rz = StartRz(directory, ends[1], errors);
    close(ends[1]);
    receiver_ = ends[0];
    PassToReceiver(toReceiver_.data(), toReceiver_.size());
    toReceiver_.clear();

    std::size_t transferred = 0;
    bool interrupted = false;
    int status = 0;
    bool ended = rz < 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ended) {
        if (!interrupted && transferred >= interruptAfter) {
            interrupted = true;
            if (interrupt) {
                interrupt();
            } else {
                HangUp();
                kill(rz, SIGKILL);
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            HangUp();
            kill(rz, SIGKILL);
        }
        pollfd watched[2] = {{socket_, POLLIN, 0}, {receiver_, POLLIN, 0}};
        poll(watched, 2, 20);
        char buffer[65536];
        if (socket_ >= 0 && (watched[0].revents & (POLLIN | POLLHUP))) {
            const ssize_t count = recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (count > 0) {
                transferred += static_cast<std::size_t>(count);
                if (telnet_ != nullptr) {
                    telnet_recv(telnet_, buffer, static_cast<std::size_t>(count));
                } else {
                    PassToReceiver(buffer, static_cast<std::size_t>(count));
                }
            } else if (count == 0) {
                closed_ = true;  // the door closed the line: the download is over
                HangUp();
                kill(rz, SIGKILL);
            }
        }
        if (watched[1].revents & (POLLIN | POLLHUP)) {
            const ssize_t count = recv(receiver_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (count > 0 && std::string_view(buffer, static_cast<std::size_t>(count))
                                     .find("\x18"
                                           "B08") != std::string_view::npos) {
                receiverFinished_ = true;  // a ZFIN header
            }
            if (count > 0 && telnet_ != nullptr) {
                telnet_send(telnet_, buffer, static_cast<std::size_t>(count));
            } else if (count > 0) {
                WriteLine(buffer, static_cast<std::size_t>(count));
            }
        }
        ended = waitpid(rz, &status, WNOHANG) == rz;
    }
    // What rz wrote last is still in the pair.
    for (char buffer[65536];;) {
        const ssize_t count = recv(receiver_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count <= 0) {
            break;
        }
        if (telnet_ != nullptr) {
            telnet_send(telnet_, buffer, static_cast<std::size_t>(count));
        } else {
            WriteLine(buffer, static_cast<std::size_t>(count));
        }
    }
    close(receiver_);
    receiver_ = -1;
    // The prompt's wait looks at what was received; these bytes count as
    // received now (decoded, on a telnet line).
    received_ += afterDownload_;
    Show(afterDownload_.data(), afterDownload_.size());
    afterDownload_.clear();
    std::ifstream file(errors);
    std::stringstream text;
    text << file.rdbuf();
    rzErrors_ = text.str();
    unlink(errors.c_str());
    return rz < 0 ? -1 : ExitCodeOf(status);
}

}  // namespace korax::e2e
