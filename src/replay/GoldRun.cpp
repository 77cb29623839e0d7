#include "replay/GoldRun.h"
#include "content/LevelRun.h"
#include "content/Scenes.h"
#include "data/LevelTable.h"
#include "data/VehicleCatalogue.h"
#include "platform/engine/Engine.h"
#include "progress/CurrentLevel.h"
#include "progress/Keys.h"
#include "replay/RecordedGame.h"
#include "replay/ReplayRecorder.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// Handed to the child, so it runs with this process's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace replay {

std::optional<Replay> recordAutopilotRun(int level, int vehicle, double maxSeconds) {
    if (!data::findLevel(level) || vehicle < 0 || vehicle >= data::vehicleCount()) return std::nullopt;
    const auto levelBefore = currentlevel::get();
    std::optional<Replay> run;
    {
        eng::Engine engine;
        engine.renderSettings().seen = false; // recorded, never watched
        replay::registerRecordedGame(engine);
        engine.prefs().setInt(keys::CurrentVehicle, vehicle);
        currentlevel::set(level);
        engine.loadSceneNow(content::sceneForLevel(level));
        content::driveLevel(engine, level,
                            maxSeconds > 0.0 ? maxSeconds : content::timeLimitSeconds(level) + 30.0);
        if (auto* rec = engine.first<ReplayRecorder>()) run = rec->snapshot();
    }
    currentlevel::set(levelBefore);
    return run;
}

std::optional<Replay> recordGoldRun(int level) {
    const data::Level* row = data::findLevel(level);
    if (!row || row->medals.gold <= 0) return std::nullopt;
    std::optional<Replay> run = recordAutopilotRun(level, kGoldVehicle);
    if (run && !run->outcome.won()) run.reset();
    return run;
}

int runGoldRecorder(int level, const fs::path& file) {
    std::optional<Replay> run = recordGoldRun(level);
    if (!run) {
        std::fprintf(stderr, "offroad: no gold run for level %d\n", level);
        return 1;
    }
    std::vector<std::uint8_t> bytes = encode(*run);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the last bytes, so a full disk shows in the check below.
    out.close();
    if (!out) {
        std::fprintf(stderr, "offroad: the gold run could not be written to %s\n", file.c_str());
        return 1;
    }
    return 0;
}

bool makeGoldRun(const std::string& program, int level, const fs::path& file,
                 const std::atomic<bool>& cancel) {
    if (cancel) return false;
    // In the same directory as the final file, so the rename stays on one file system.
    fs::path part = file;
    part += ".part";
    std::vector<std::string> args{program, "--gold-run", std::to_string(level), part.string()};
    // These pointers reach into args, which must stay alive and unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // The argument list has to end with a null pointer.
    argv.push_back(nullptr);
    // Its report and lines are of no use to the game: they go nowhere.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // No search through PATH happens, so program must be a path to the executable. Errors come
    // back as the return value.
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    int status = 0;
    for (;;) {
        // Returns 0 while the child still runs, which leaves room to look at cancel between polls.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) return false;
        if (cancel) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            // With an error code the removal does not throw if the child had not created its file
            // yet.
            std::error_code ec;
            fs::remove(part, ec);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::error_code ec;
    // A child ended by a signal has no exit code, so that is tested first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fs::remove(part, ec);
        return false;
    }
    fs::rename(part, file, ec);
    return !ec;
}

double goldPace(const Replay& run, std::uint32_t goldMs) {
    if (goldMs == 0 || run.outcome.finishMs == 0) return 1.0;
    // A run of 60000 ms against a gold time of 63000 ms gives about 0.952, so the ghost takes 63
    // seconds.
    return double(run.outcome.finishMs) / double(goldMs);
}

} // namespace replay
