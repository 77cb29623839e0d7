#include "app/HeadlessRunner.h"
#include "content/LevelRun.h"
#include "content/Scenes.h"
#include "menus/LockingManagementMountain.h"
#include "online/OnlineClient.h"
#include "platform/adnet/AdNetworks.h"
#include "platform/engine/Engine.h"
#include "platform/store/PrefsStore.h"
#include "platform/ui/Ui.h"
#include "play/GameMaster.h"
#include "progress/CurrentLevel.h"
#include "progress/Keys.h"
#include "replay/ReplayRecorder.h"
#include "replay/Verify.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <thread>

namespace {

// Frames advance the game by this fixed step and not by the clock, so 60 of them make about one
// second of game time however fast they run.
constexpr float kStep = 1.0f / 60.0f;

// Writes straight to standard output. The log's sink ends here, so writing to the log from this
// function would call the sink again.
void print(eng::Engine& engine, const std::string& line) {
    std::printf("[%7.2f] %s\n", engine.time().time, line.c_str());
}
// The runner's own lines go through the log, so they stand in order with the game's.
void say(eng::Engine& engine, const std::string& line) {
    engine.log().write(line);
}

// Runs frames until `done` holds or `seconds` of game time pass; reports what the ad networks do.
struct Watcher {
    explicit Watcher(eng::Engine& e) : engine(e) {}
    eng::Engine& engine;
    bool videoNetworkReported = false;
    bool adOnScreen = false;
    std::uint64_t noticeSeen = 0;
    std::string noticeShown = {};

    // Returns true as soon as done holds, first testing it after a frame. When time runs out or
    // the game asks to quit, the result is false if there was a condition and true if there was
    // none, so a plain wait such as run(0.5) counts as success.
    bool run(double seconds, const std::function<bool()>& done = {}) {
        double end = engine.time().time + seconds;
        while (engine.time().time < end && !engine.app().quitRequested()) {
            engine.frame(kStep);
            watch();
            if (done && done()) return true;
        }
        return !done;
    }
    void watch() {
        // What the player is told about the saves, once each time it changes.
        const auto& prefs = engine.prefs();
        // The serial, not the text, tells of a change. An empty notice is reported as a recovery
        // only if one was shown before, so a start without trouble says nothing.
        if (prefs.noticeSerial() != noticeSeen) {
            noticeSeen = prefs.noticeSerial();
            if (!prefs.notice().empty())
                say(engine, "Notice: " + prefs.notice());
            else if (!noticeShown.empty())
                say(engine, "Notice: progress is being saved again");
            noticeShown = prefs.notice();
        }
        auto& b = engine.ads().b();
        if (!videoNetworkReported && b.isInitialized()) {
            videoNetworkReported = true;
            say(engine, "AdNetworkB initialised for game \"" + b.gameId() + "\"");
        }
        auto shown = engine.ads().shownAd();
        // Compares only whether an ad is up, so a line comes when that changes and not once per
        // frame.
        if (shown.has_value() != adOnScreen) {
            adOnScreen = shown.has_value();
            say(engine, adOnScreen ? "Advertisement on screen: " + shown->network + " " +
                                         eng::adnet::toString(shown->kind)
                                   : std::string("Advertisement closed"));
        }
    }
    bool waitForScene(const std::string& name, double seconds) {
        return run(seconds, [&] { return engine.activeScene().name() == name; });
    }
};

void reportKeys(eng::Engine& engine, int level) {
    auto& p = engine.prefs();
    std::string keys = "HightScore=" + std::to_string(p.getInt("HightScore")) +
                       ", PlayerCoins=" + std::to_string(p.getInt("PlayerCoins"));
    std::string next = "ML" + std::to_string(level + 1);
    if (p.hasKey(next)) keys += ", " + next + "=" + std::to_string(p.getInt(next));
    // The best time kept, in the milliseconds the report's time driven is given in.
    const std::string best = ::keys::family(::keys::BestTimeMs, level);
    if (p.hasKey(best)) keys += ", " + best + "=" + std::to_string(p.getInt(best));
    say(engine, "Keys written: " + keys);
}

// How long a run may go on: --frames and --seconds, counted from the start of the run.
struct Budget {
    long frames = -1;
    double seconds = -1;
    // A negative limit means no limit, and whichever given limit is reached first ends the run.
    // With --frames 600 it is over once frameCount is 600.
    bool over(eng::Engine& engine) const {
        return (frames >= 0 && engine.time().frameCount >= frames) ||
               (seconds >= 0 && engine.time().time >= seconds);
    }
};

content::LevelOutcome playLevel(eng::Engine& engine, Watcher& w, int level, const Budget& budget = {},
                                bool autopilot = true) {
    int limit = content::timeLimitSeconds(level);
    say(engine, "Level " + std::to_string(level) + " in \"" + engine.activeScene().name() + "\"" +
                    (limit ? ", limit " + std::to_string(limit / 60) + ":" + (limit % 60 < 10 ? "0" : "") +
                                 std::to_string(limit % 60)
                           : std::string()));
    double maxSeconds = (limit ? limit : 540) + 30.0;
    if (budget.seconds >= 0) maxSeconds = std::min(maxSeconds, budget.seconds - engine.time().time);
    const long maxFrames = budget.frames >= 0 ? std::max(budget.frames - engine.time().frameCount, 0L) : -1;
    auto outcome = content::driveLevel(
        engine, level, std::max(maxSeconds, 0.0), [&engine](const std::string& line) { say(engine, line); },
        maxFrames, [&w] { w.watch(); }, autopilot);
    w.watch();
    char buf[200];
    // The time driven to the millisecond, as the level's best time keeps it.
    std::snprintf(
        buf, sizeof buf,
        "Level %d %s after %.3f s driven (%.1f s of game time in the scene); %d checkpoints, %d coins", level,
        outcome.won ? "won" : (outcome.lost ? "lost" : "not finished"), outcome.seconds, outcome.sceneSeconds,
        outcome.checkpoints, outcome.coins);
    say(engine, buf);
    if (outcome.clockStartedAt < 0) say(engine, "The clock never started");
    if (budget.over(engine)) {
        say(engine, "Stopped by --frames / --seconds");
        return outcome;
    }
    w.run(1.0); // the level-complete panel writes the next level's key
    reportKeys(engine, level);
    return outcome;
}

// A missing button is logged and returned as false, with no frames run. A press is followed by
// about 0.1 s of frames so that it can take effect before the caller goes on.
bool press(eng::Engine& engine, Watcher& w, const std::string& button) {
    if (!eng::pressButton(engine, button)) {
        say(engine, "No button \"" + button + "\" on screen");
        return false;
    }
    say(engine, "Pressed " + button);
    w.run(0.1);
    return true;
}

// Which levels the level-selection screen shows open.
std::string openLevels(eng::Engine& engine) {
    auto* selection = engine.first<LockingManagementMountain>();
    if (!selection) return "no level selection";
    std::string open = "1", locked;
    for (std::size_t k = 0; k < selection->LevelsNo.size(); ++k) {
        bool isOpen = selection->LevelsNo[k] && selection->LevelsNo[k]->switchedOn();
        (isOpen ? open : locked) += (isOpen ? "," : (locked.empty() ? "" : ",")) + std::to_string(k + 2);
    }
    return "open: " + open + (locked.empty() ? "" : "; locked: " + locked);
}

// Boot, main menu, level 1 from the level selection, back to the menu: the game as a player meets it.
int playFlow(eng::Engine& engine, Watcher& w) {
    engine.loadSceneNow(content::SplashScene);
    if (!w.waitForScene(content::MainMenuScene, 10)) {
        say(engine, "The main menu did not load");
        return 1;
    }
    w.run(0.5);
    if (!press(engine, w, "LevelsButton")) return 1;
    say(engine, "Level selection " + openLevels(engine));
    eng::pressButton(engine, "FirstVisitOkButton");
    if (!eng::pressButton(engine, "Level1Button")) {
        say(engine, "No level 1 button in the main menu");
        return 1;
    }
    say(engine, "Pressed level 1");
    if (!w.waitForScene(content::GamePlayScene, 10)) {
        say(engine, "GamePlay did not load");
        return 1;
    }
    auto outcome = playLevel(engine, w, 1);
    if (!outcome.won) return 1;
    if (!press(engine, w, "CompleteMenuButton")) return 1;
    if (!w.waitForScene(content::MainMenuScene, 10)) return 1;
    w.run(0.5);
    if (!press(engine, w, "LevelsButton")) return 1;
    say(engine, "Level selection " + openLevels(engine));
    auto* selection = engine.first<LockingManagementMountain>();
    bool open = selection && !selection->LevelsNo.empty() && selection->LevelsNo[0] &&
                selection->LevelsNo[0]->switchedOn();
    say(engine, std::string("Level 2 is ") + (open ? "open" : "still locked"));
    return open ? 0 : 1;
}

// Writes the level's recorded attempt to `file`; false (and a line) when it cannot.
bool writeRecording(eng::Engine& engine, const std::string& file) {
    auto* recorder = engine.first<ReplayRecorder>();
    if (!recorder) {
        say(engine, "No attempt was recorded");
        return false;
    }
    replay::Replay r = recorder->snapshot();
    std::vector<std::uint8_t> bytes = replay::encode(r);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        say(engine, "The replay could not be written to " + file);
        return false;
    }
    say(engine, "Replay written to " + file + ": " + std::to_string(bytes.size()) + " bytes, " +
                    std::to_string(r.frames.size()) + " frames; " + replay::describe(r.outcome));
    return true;
}

// Runs frames until the online client has nothing under way (or `wallSeconds` pass): its answers
// arrive on the main thread between frames.
bool waitOnline(eng::Engine& engine, Watcher& w, double wallSeconds) {
    auto* client = OnlineClient::find(engine);
    if (!client) return true;
    // The limit is real time, while the frames still advance game time. The short sleep in the
    // loop keeps it from racing through frames while an answer is on its way.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
    while (std::chrono::steady_clock::now() < end) {
        engine.frame(kStep);
        w.watch();
        if (!client->busy()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Signs in before the level: with the kept account, else a new one named by --player (or a made-up
// "Driver" name, as no one is there to choose).
void signInHeadless(eng::Engine& engine, const CommandLine& cmd) {
    auto* client = OnlineClient::find(engine);
    if (!client) return;
    // Set before the sign-in starts, so it is in place whenever a submission is answered. It holds
    // a reference to the engine, which has to outlive it.
    client->onSubmitted = [&engine](const OnlineClient::Submitted& s) {
        if (s.status != 200) return say(engine, "Score refused: " + s.detail);
        char buf[160];
        std::snprintf(buf, sizeof buf, "Score accepted: level %d in %.3f s, rank %lld of %lld%s", s.level,
                      s.timeMs / 1000.0, (long long)s.rank, (long long)s.of, s.newBest ? ", a new best" : "");
        say(engine, buf);
        for (auto& a : s.unlocked)
            say(engine, "Achievement unlocked: " + a);
    };
    // Started, not waited for: the level's frames are the run's own, and its win waits for the sign-in.
    client->signIn();
    if (client->state() == OnlineClient::State::NeedName) {
        std::string name = cmd.player.value_or("");
        // The remainder is 0 to 899999, so the number has six digits, from 100000 to 999999.
        if (name.empty()) name = "Driver " + std::to_string(std::random_device{}() % 900000 + 100000);
        client->chooseName(name);
    }
}

// After a level: the submission's answer, then the level's board as the service ranks it.
void reportOnline(eng::Engine& engine, Watcher& w, int level) {
    auto* client = OnlineClient::find(engine);
    if (!client) return;
    // The submission is waited for before the board is fetched, so the board can take the new
    // score into account. A timeout is logged and the report goes on.
    if (!waitOnline(engine, w, 300)) say(engine, "The games service is still busy");
    if (client->signedIn())
        say(engine, "Signed in as " + client->name() +
                        (client->remote() ? " at " + client->server() : " on this device"));
    else
        say(engine,
            "Not signed in: " + (client->message().empty() ? std::string("no answer") : client->message()));
    int waiting = client->waitingSubmissions();
    if (waiting > 0) say(engine, std::to_string(waiting) + " submission(s) wait to be sent");
    client->fetchBoard(std::to_string(level), "all", [&engine, client](const OnlineClient::Board& b) {
        if (b.status != 200)
            return say(engine, "Board " + b.board + " not available (" + std::to_string(b.status) + ")");
        std::string line = "Board " + b.board + ": " + std::to_string(b.of) + " player(s)";
        if (b.rank) line += ", your rank " + std::to_string(*b.rank);
        say(engine, line);
        for (const auto& r : b.top) {
            // Stops at the first entry placed after tenth, which relies on b.top being in rank
            // order.
            if (r.rank > 10) break;
            char buf[160];
            std::snprintf(buf, sizeof buf, "  %d. %s %.3f s%s", r.rank, r.name.c_str(), r.timeMs / 1000.0,
                          r.player == client->player() ? "  (you)" : "");
            say(engine, buf);
        }
    });
    // The board's answer arrives between frames, so frames have to run here for the callback above
    // to print it.
    waitOnline(engine, w, 60);
}

} // namespace

int checkReplayFile(const std::string& file) {
    replay::FileRead read = replay::readFile(file);
    if (!read.error.empty()) {
        std::printf("Replay %s refused: %s\n", file.c_str(), read.error.c_str());
        return 2;
    }
    replay::VerifyResult v = replay::verifyReplay(read.bytes);
    switch (v.status) {
    case replay::VerifyStatus::Refused:
        std::printf("Replay %s refused: %s\n", file.c_str(), v.reason.c_str());
        return 2;
    case replay::VerifyStatus::Mismatch:
        std::printf("Replay %s not reproduced: %s\n  recorded: %s\n  played:   %s\n", file.c_str(),
                    v.reason.c_str(), replay::describe(v.recorded).c_str(),
                    replay::describe(v.outcome).c_str());
        return 1;
    default:
        std::printf("Replay %s reproduced: %s; %.1f s of game time\n", file.c_str(),
                    replay::describe(v.outcome).c_str(), v.gameSeconds);
        return 0;
    }
}

int runHeadless(eng::Engine& engine, const CommandLine& cmd) {
    // Repeated lines (a screen's per-element debug lines) are folded into one with a count.
    struct Fold {
        std::string last;
        int repeats = 0;
    };
    auto fold = std::make_shared<Fold>();
    auto report = [&engine, fold](std::string_view line) {
        if (line == fold->last) {
            ++fold->repeats;
            return;
        }
        if (fold->repeats > 0)
            print(engine, "(the line above " + std::to_string(fold->repeats) + " more times)");
        fold->last = std::string(line);
        fold->repeats = 0;
        print(engine, fold->last);
    };
    // What was logged before the report started: the store's start-up lines among them.
    for (const auto& line : engine.log().lines())
        report(line);
    engine.log().setSink(report);
    Watcher w{engine};
    w.watch();
    int code = 0;
    if (cmd.replay) {
        engine.log().setSink(nullptr);
        return checkReplayFile(*cmd.replay);
    }
    if (cmd.level) {
        int level = *cmd.level;
        if (cmd.vehicle) engine.prefs().setInt("currentVehicle", *cmd.vehicle);
        // The splash brings the ad components, then the level starts at once.
        engine.loadSceneNow(content::SplashScene);
        w.run(0.1);
        signInHeadless(engine, cmd);
        if (cmd.levelFile)
            say(engine, "Level file " + *cmd.levelFile + ", played as level " + std::to_string(level));
        currentlevel::set(level);
        engine.loadSceneNow(content::sceneForLevel(level));
        const Budget budget{cmd.frames.value_or(-1), cmd.seconds.value_or(-1.0)};
        code = playLevel(engine, w, level, budget, !cmd.noAutopilot).won ? 0 : 1;
        if (cmd.record && !writeRecording(engine, *cmd.record)) code = 1;
        // A player's own level has no board.
        if (code == 0 && !cmd.levelFile) reportOnline(engine, w, level);
    } else if (cmd.frames || cmd.seconds) {
        engine.loadSceneNow(content::SplashScene);
        double seconds = cmd.seconds.value_or(1e9);
        long frames = cmd.frames.value_or(10'000'000);
        for (long i = 0; i < frames && engine.time().time < seconds && !engine.app().quitRequested(); ++i) {
            engine.frame(kStep);
            w.watch();
        }
    } else {
        code = playFlow(engine, w);
    }
    std::printf("Ran %ld frames, %.2f s of game time; scene \"%s\".\n", engine.time().frameCount,
                engine.time().time, engine.activeScene().name().c_str());
    // Closing writes the store out; what it says then belongs in the report too.
    engine.shutdown();
    if (engine.prefs().savesLost()) {
        say(engine,
            "Progress was not saved" +
                (engine.prefs().notice().empty() ? std::string() : " (" + engine.prefs().notice() + ")"));
        code = kExitNotSaved;
    }
    engine.log().setSink(nullptr);
    return code;
}
