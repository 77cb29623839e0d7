#include "platform/engine/Application.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace eng {

void Application::openUrl(const std::string& url) {
    opened_.push_back(url);
    if (headless_ || url.empty()) return;
    // The link is argv[1] of xdg-open: no shell ever sees it.
    std::string prog = "xdg-open";
    char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) == 0) {
        // Reap it off the main thread so the frame never waits for the handler.
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    }
}

} // namespace eng
