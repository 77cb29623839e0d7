#include "app/ReplayViewer.h"
#include "content/Scenes.h"
#include "platform/engine/Engine.h"
#include "platform/engine/desktop/DesktopHost.h"
#include "platform/render/desktop/GlRenderer.h"
#include "platform/ui/Ui.h"
#include "platform/vehicle/VehicleCamera.h"
#include "platform/vehicle/VehicleController.h"
#include "replay/ContentHash.h"
#include "replay/GhostCar.h"
#include "replay/RecordedGame.h"
#include "replay/ReplayPlayer.h"
#include "replay/ReplayRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

using namespace eng;

namespace {

constexpr float kSpeeds[] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f};
// The order counts: Enter cycles the values modulo 3 and step() indexes its camera names with
// them.
enum class View { Chase, Orbit, Free };

struct Viewer {
    // The keys steer the viewer, not the recorded attempt's buttons.
    Viewer(Engine& e, desktop::DesktopHost& h, replay::Replay r) : engine(e), host(h), run(std::move(r)) {
        engine.navigator().enabled = false;
    }
    Engine& engine;
    desktop::DesktopHost& host;
    replay::Replay run;
    std::vector<std::uint32_t> checkpoints;
    std::size_t next = 0;
    double owed = 0.0; // replay seconds due to be played
    int speed = 2;
    bool paused = false;
    View view = View::Chase;
    float orbit = 0.0f;
    glm::vec3 freeAt{0.0f};
    std::set<Key> was;
    Ref<Panel> fill;
    Ref<Text> label;
    Ref<SceneObject> finishedPanel;
    bool finished = false;

    static constexpr const char* kKeys =
        "Space pause   Up/Down speed   Left/Right 10 s   Enter camera   Esc leave";

    // True just on the call that first finds the key down. Ask once per step for each key, since a
    // second call in the same step would return false.
    bool pressed(Key k) {
        bool now = engine.input().keyHeld(k);
        bool before = was.count(k) != 0;
        now ? (void)was.insert(k) : (void)was.erase(k);
        return now && !before;
    }

    // The replay's scene from its start, with its own progress bar.
    void restart() {
        replay::startPlayback(engine, run);
        for (GhostCar* ghost : engine.all<GhostCar>())
            ghost->setEnabled(false);
        // The recorded run pauses and resets itself; a click on these would only lead it astray.
        for (const char* button : {"PauseButton", "ResetButton"})
            if (SceneObject* o = engine.findObject(button)) o->setActive(false);
        next = 0;
        owed = 0.0;
        Scene& s = engine.activeScene();
        auto& bar = s.createObject("ReplayBar");
        auto& back = bar.addComponent<Panel>();
        // Along the bottom edge, under the speed panel; the label at the left beside it.
        back.rect = {{0.5f, 1.0f}, {0, -8}, {1000, 10}};
        back.color = {0.05f, 0.07f, 0.09f, 0.8f};
        auto& f = s.createObject("ReplayBarFill", &bar).addComponent<Panel>();
        f.color = {0.95f, 0.75f, 0.2f, 0.9f};
        fill = &f;
        for (std::uint32_t c : checkpoints) {
            auto& mark = s.createObject("ReplayBarCheckpoint", &bar).addComponent<Panel>();
            float x = -500.0f + 1000.0f * float(c) / float(std::max<std::size_t>(run.frames.size(), 1));
            mark.rect = {{0.5f, 1.0f}, {x, -8}, {3, 16}};
            mark.color = {0.2f, 0.9f, 0.3f, 1.0f};
        }
        auto& t = s.createObject("ReplayBarLabel", &bar).addComponent<Text>();
        t.rect = {{0.0f, 1.0f}, {270, -40}, {500, 30}};
        t.fontSize = 20;
        t.align = TextAlign::Left;
        label = &t;
        // The viewer's keys, always in sight.
        auto& keys = s.createObject("ReplayKeys", &bar).addComponent<Text>();
        keys.rect = {{0.0f, 1.0f}, {270, -66}, {500, 24}};
        keys.fontSize = 16;
        keys.align = TextAlign::Left;
        keys.text = kKeys;
        finished = false;
        finishedPanel = buildFinished(s);
    }

    // At the end: what next, instead of the recorded run's overlay that nothing ends here.
    SceneObject* buildFinished(Scene& s) {
        auto& p = s.createObject("ReplayFinished");
        auto& back = p.addComponent<Panel>();
        back.rect = {{0.5f, 0.5f}, {0, 0}, {460, 220}};
        back.color = {0.08f, 0.1f, 0.14f, 0.95f};
        auto& title = s.createObject("ReplayFinishedTitle", &p).addComponent<Text>();
        title.rect = {{0.5f, 0.5f}, {0, -60}, {420, 60}};
        title.fontSize = 40;
        title.text = "Replay finished";
        auto add = [&](const char* name, const char* text, float x, std::function<void()> fn) {
            auto& b = s.createObject(name, &p).addComponent<Button>();
            b.rect = {{0.5f, 0.5f}, {x, 40}, {190, 60}};
            b.label = text;
            b.onClick = std::move(fn);
            return &b;
        };
        add("WatchAgainButton", "Watch again", -105, [this] { watchAgain = true; });
        add("CloseReplayButton", "Close", 105, [this] { engine.app().quit(); })->back = true;
        p.setActive(false);
        return &p;
    }
    bool watchAgain = false;

    void hideOverlay() {
        if (SceneObject* splash = engine.findObject("LoadingSplash")) splash->setActive(false);
    }
    void showFinished() {
        finished = true;
        hideOverlay();
        if (SceneObject* p = finishedPanel.get()) p->setActive(true);
    }

    // Plays up to frame `target` with nothing drawn, for seeking.
    void fastForward(std::size_t target) {
        engine.setPresenter(nullptr);
        while (next < target && next < run.frames.size())
            replay::playFrame(engine, run, next++);
        engine.setPresenter(&host.renderer());
    }

    // Seeks in replay time, whatever the speed: sums the frame times played so far, then counts
    // how many whole frames fit in the wanted time. With frames of 0.02 s, going back 10 s from
    // frame 1000 aims at about frame 500. A seek before the start stops at 0, one past the end at
    // the last frame.
    void seek(double seconds) {
        double now = 0.0;
        for (std::size_t i = 0; i < next; ++i)
            now += run.frames[i].dt;
        double want = std::max(0.0, now + seconds);
        std::size_t target = 0;
        for (double t = 0.0; target < run.frames.size() && t + run.frames[target].dt <= want; ++target)
            t += run.frames[target].dt;
        if (target < next) restart();
        fastForward(target);
    }

    void placeCamera(float dt) {
        auto* chase = engine.first<VehicleCamera>();
        auto* car = engine.first<VehicleController>();
        if (!chase || !car) return;
        chase->setEnabled(view == View::Chase);
        if (view == View::Chase) return;
        Transform& cam = chase->transform();
        glm::vec3 target = car->transform().position() + glm::vec3(0, 1.2f, 0);
        if (view == View::Orbit) {
            orbit += dt * 0.4f;
            cam.setPosition(target + glm::vec3(std::sin(orbit) * 10.0f, 4.0f, std::cos(orbit) * 10.0f));
        } else {
            glm::vec3 move{0.0f};
            auto& in = engine.input();
            move.z += float(in.keyHeld(Key::W)) - float(in.keyHeld(Key::S));
            move.x += float(in.keyHeld(Key::D)) - float(in.keyHeld(Key::A));
            glm::vec3 fwd = cam.forward(), right = glm::normalize(glm::cross(fwd, glm::vec3(0, 1, 0)));
            freeAt += (fwd * move.z + right * move.x) * dt * 20.0f;
            cam.setPosition(freeAt);
        }
        cam.lookAt(target);
    }

    void step(float dt) {
        // Escape (the gamepad's B) leaves; at the end Enter watches again.
        if (pressed(Key::Escape)) {
            engine.app().quit();
            return;
        }
        if (finished) {
            if (pressed(Key::Enter)) watchAgain = true;
            if (watchAgain) {
                watchAgain = false;
                restart();
            } else {
                engine.frame(0.0f);
                // The recorded run's own end may put its overlay up a frame after its last one.
                hideOverlay();
            }
            return;
        }
        if (pressed(Key::Space)) paused = !paused;
        if (pressed(Key::Up)) speed = std::min(speed + 1, int(std::size(kSpeeds)) - 1);
        if (pressed(Key::Down)) speed = std::max(speed - 1, 0);
        if (pressed(Key::Right)) seek(10.0);
        if (pressed(Key::Left)) seek(-10.0);
        if (pressed(Key::Enter)) {
            view = View((int(view) + 1) % 3);
            if (auto* chase = engine.first<VehicleCamera>()) freeAt = chase->transform().position();
        }
        placeCamera(dt);
        if (!paused) owed += dt * kSpeeds[speed];
        // The frames due this step, only the last of them drawn, so a slow window plays on at its
        // speed; while paused (or at the end) a frame of no time draws the scene again.
        std::size_t due = next;
        double left = owed;
        while (!paused && due < run.frames.size() && (left >= run.frames[due].dt || due == next)) {
            left -= run.frames[due].dt;
            ++due;
        }
        owed = std::min(left, 0.25);
        if (due > next + 1) fastForward(due - 1);
        if (due > next)
            replay::playFrame(engine, run, next++);
        else
            engine.frame(0.0f);
        if (Panel* f = fill.get()) {
            float share = float(next) / float(std::max<std::size_t>(run.frames.size(), 1));
            f->rect = {{0.5f, 1.0f}, {-500.0f + 500.0f * share, -8}, {1000.0f * share, 10}};
        }
        if (Text* t = label.get()) {
            char buf[160];
            const char* views[] = {"chase", "orbit", "free"};
            std::snprintf(buf, sizeof buf, "Replay of level %d  x%g%s  %s camera", run.level, kSpeeds[speed],
                          paused ? "  paused" : "", views[int(view)]);
            t->text = buf;
        }
        if (next >= run.frames.size()) showFinished();
    }
};

} // namespace

int watchReplay(Engine& engine, desktop::DesktopHost& host, const std::string& file, long maxFrames,
                const std::function<bool()>& until) {
    replay::FileRead read = replay::readFile(file);
    replay::Decoded d = replay::decode(read.bytes);
    std::string why = !read.error.empty() ? read.error
                      : d.replay          ? replay::checkVersions(*d.replay, replay::contentHash(engine))
                                          : d.error;
    // Refused before it is played: the same checks as the games service makes.
    if (why.empty()) why = replay::checkAgainstLevel(*d.replay, engine.time().fixedDeltaTime);
    if (!why.empty()) {
        std::fprintf(stderr, "Replay %s refused: %s\n", file.c_str(), why.c_str());
        return 2;
    }
    // Watching changes nothing of the player's: from here the store keeps what the run writes (coins,
    // best times, the vehicle) in memory only, and the run's recorder neither keeps nor submits it.
    engine.prefs().close();
    engine.log().write("Watching a replay: nothing of it is saved");
    Viewer v(engine, host, std::move(*d.replay));
    // Where its checkpoints are, for the bar: played once headless first.
    {
        Engine scout;
        replay::registerRecordedGame(scout);
        if (replay::startPlayback(scout, v.run).empty()) {
            for (std::size_t i = 0; i < v.run.frames.size(); ++i)
                replay::playFrame(scout, v.run, i);
            if (auto* rec = replay::playbackRecorder(scout)) v.checkpoints = rec->checkpointFrames();
        }
    }
    v.restart();
    host.runFrame = [&v](float dt) { v.step(dt); };
    host.run(maxFrames, -1, until);
    host.runFrame = nullptr;
    return 0;
}
