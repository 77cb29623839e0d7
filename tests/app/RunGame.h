#pragma once
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#ifdef OFFROAD_BINARY
namespace apptest {

// The game run to its end with `args`: its exit code and what it wrote to standard output. Its
// standard error goes to `errors` when one is given, else nowhere.
struct GameRun {
    int code = -1;
    std::string out;
};
inline GameRun runGame(const std::string& args, const std::filesystem::path& errors = {}) {
    std::string cmd = std::string(OFFROAD_BINARY) + " " + args + " 2>" +
                      (errors.empty() ? std::string("/dev/null") : errors.string());
    GameRun r;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            r.out.append(buf, n);
        int status = pclose(p);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return r;
}

// An empty folder of the test's own, named for this process and `name`.
inline std::filesystem::path freshDir(const std::string& prefix, const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()) + "_" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace apptest
#endif
