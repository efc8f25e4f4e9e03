/*
 * Reads a process's state from /proc, once or repeatedly up to a limit.
 */
#include "support/process_state.h"

#include <fstream>
#include <thread>

namespace korax::testing {

bool ProcessGone(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    // The state follows the command name, which is in parentheses.
    const std::size_t close = line.rfind(')');
    // Counting from the last parenthesis allows for names that contain one: in "42 (a) b) Z" the
    // state is Z.
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

bool WaitUntilGone(const std::string& pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ProcessGone(pid)) {
        // Tested after the process itself, so even a zero limit looks once.
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace korax::testing
