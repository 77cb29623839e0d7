#include "play/HudGuide.h"
#include "data/LevelTable.h"
#include "data/Names.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Runtime.h"
#include "platform/engine/Engine.h"
#include "platform/input/ControlBindings.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/vehicle/VehicleController.h"
#include "play/ChekpointHandler.h"
#include "play/GameMaster.h"
#include "play/TimeCounter.h"
#include "progress/BestTimes.h"
#include "progress/CurrentLevel.h"
#include "progress/Keys.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// Seconds are padded and minutes are not: 125 gives "2:05".
std::string minutesSeconds(int seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d", seconds / 60, seconds % 60);
    return buf;
}

const glm::vec4 kRed{1.0f, 0.25f, 0.2f, 1.0f};

} // namespace

// Maps world x and z to fractions of the map, with z flipped so that larger z lies nearer 0. With
// the origin at 0, 0 and a size of 200, x 50 and z 50 give 0.25, 0.75. The minimum size of 1
// prevents a division by zero.
glm::vec2 HudGuide::toMap(glm::vec3 world) const {
    float size = std::max(mapSize, 1.0f);
    return {(world.x - mapOrigin.x) / size, 1.0f - (world.z - mapOrigin.y) / size};
}

void HudGuide::onStart() {
    level_ = currentlevel::get();
    const eng::RenderSettings* drawn = services().find<eng::RenderSettings>();
    seen_ = !drawn || drawn->seen;
    // The stored balance: the coin counter may not have read it yet.
    coinsAtStart_ = prefs().getInt(keys::HightScore);
    const data::Level* row = data::findLevel(level_);
    first_ = row ? row->firstWaypoint : 0;
    total_ = row ? row->checkpoints : 0;
    if (minimap) {
        // The whole route faintly, the level's own stretch brightly.
        eng::Canvas::Line loop{{}, {1.0f, 1.0f, 1.0f, 0.45f}, 2.0f, true};
        for (glm::vec3 p : route)
            loop.points.push_back(toMap(p));
        minimap->lines.push_back(loop);
        eng::Canvas::Line stretch{{}, {1.0f, 0.8f, 0.15f, 1.0f}, 3.0f, false};
        const int n = int(route.size());
        for (int i = 0; n > 0 && i <= total_; ++i)
            stretch.points.push_back(toMap(route[std::size_t((first_ + i) % n)]));
        minimap->lines.push_back(stretch);
        routeLine_ = minimap->lines.size();
    }
    if (arrow) arrow->setActive(false);
}

void HudGuide::onFrame() {
    const bool playing = gameMaster && gameMaster->PanelName == data::panel::GamePlay;
    if (gameMaster) elapsed_ = gameMaster->timeDriven();
    if (checkpoint) {
        const int n = std::max(int(route.size()), 1);
        if (checkpoint->currentPoint != lastPoint_) {
            lastPoint_ = checkpoint->currentPoint;
            passed_ = std::min(((checkpoint->currentPoint - first_) % n + n) % n, std::max(total_, 0));
        }
    }
    updateTexts();
    // The map and the arrow are for the eye alone.
    if (seen_) {
        auto* car = engine().first<eng::VehicleController>();
        updateMap(car);
        updateArrow(playing ? car : nullptr);
    }
    if (!finished_ && gameMaster && gameMaster->PanelName == data::panel::LevelComplete) finish();
}

void HudGuide::updateTexts() {
    const bool missed = checkpoint && checkpoint->missed();
    for (eng::Ref<eng::Text>* t : {&missedText, &missedPadText})
        if (*t && (*t)->object().switchedOn() != missed) (*t)->object().setActive(missed);
    if (missed) {
        // The words name the player's own controls for going back.
        const eng::ControlBindings& b = engine().input().bindings();
        auto first = [&](eng::Device d) {
            for (const std::string& c : b.of(d, eng::Action::BackOnRoute))
                if (!c.empty()) return eng::ControlBindings::shownName(d, c);
            return std::string();
        };
        const std::string key = first(eng::Device::Keyboard), pad = first(eng::Device::Gamepad);
        if (missedText)
            missedText->text = key.empty() ? "Checkpoint missed: go back to it"
                                           : "Checkpoint missed: press " + key + " to go back";
        if (missedPadText) missedPadText->text = pad.empty() ? "" : "or " + pad + " on a gamepad";
    }
    int left = countdown ? int(countdown->Minutes * 60 + countdown->Seconds) : 0;
    const bool closing = countdown && left <= 10 && left > 0 && countdown->Minutes >= 0;
    // One tick for each of the last ten seconds.
    if (closing && left != lastTickSecond_ && gameMaster && gameMaster->PanelName == data::panel::GamePlay) {
        ++ticks_;
        if (tick) tick->play();
    }
    lastTickSecond_ = closing ? left : -1;
    // Where no frame is drawn the figures written every frame would be read by nobody.
    if (!seen_) return;
    if (checkpointText)
        checkpointText->text =
            "checkpoint " + std::to_string(std::min(passed_ + 1, total_)) + " / " + std::to_string(total_);
    const data::Level* row = data::findLevel(level_);
    if (timeText) {
        timeText->text = besttimes::timeText(int(elapsed_ * 1000.0)) + " / " +
                         minutesSeconds(row ? row->limitSeconds() : 0);
        timeText->color = closing ? kRed : limitColor;
    }
    if (timeLeftText) timeLeftText->color = closing ? kRed : limitColor;
}

void HudGuide::updateMap(eng::VehicleController* car) {
    if (!minimap) return;
    minimap->dots.clear();
    minimap->markers.clear();
    if (destination)
        minimap->dots.push_back({toMap(destination->transform().position()), 6.0f, {0.2f, 0.9f, 0.3f, 1}});
    // A missed gate is the one waiting: ringed on the map until it is passed.
    if (checkpoint && checkpoint->missed())
        minimap->dots.push_back({toMap(checkpoint->transform().position()), 9.0f, missedColor});
    if (checkpoint)
        minimap->dots.push_back({toMap(checkpoint->transform().position()), 5.0f, {1.0f, 0.85f, 0.1f, 1}});
    if (car) {
        glm::vec3 f = car->transform().forward();
        minimap->markers.push_back(
            {toMap(car->transform().position()), std::atan2(f.x, f.z), 9.0f, {1.0f, 0.15f, 0.2f, 1}});
    }
}

int HudGuide::elapsedMs() const {
    return int(std::llround(elapsed_ * 1000.0));
}

int HudGuide::coinsEarned() const {
    // The counter wraps as a 32-bit one does, so the difference is taken the same way.
    return int(std::uint32_t(prefs().getInt(keys::HightScore)) - std::uint32_t(coinsAtStart_));
}

bool HudGuide::arrowShown() const {
    return arrow && arrow->switchedOn();
}

void HudGuide::updateArrow(eng::VehicleController* car) {
    if (!arrow) return;
    eng::Camera* cam = eng::Camera::main(runtime());
    if (!car || !checkpoint || !cam) {
        arrow->setActive(false);
        return;
    }
    const glm::vec3 target = checkpoint->transform().position() + glm::vec3(0.0f, 2.5f, 0.0f);
    const glm::vec3 d = target - car->transform().position();
    const float distance = glm::length(d);
    glm::vec4 clip = cam->projectionMatrix() * cam->viewMatrix() * glm::vec4(target, 1.0f);
    const bool inView = clip.w > 0.0f && std::abs(clip.x) < clip.w && std::abs(clip.y) < clip.w;
    const bool show = distance > 1.0f && (!inView || distance > arrowFarther);
    arrow->setActive(show);
    if (!show) return;
    // Up the screen is the camera's heading over the ground; the gate's bearing from the vehicle is
    // turned into that.
    glm::vec3 ahead = cam->transform().forward();
    ahead.y = 0.0f;
    if (glm::length(ahead) < 1e-3f) ahead = car->transform().forward();
    ahead.y = 0.0f;
    ahead = glm::normalize(ahead);
    const glm::vec3 right(-ahead.z, 0.0f, ahead.x);
    arrowHeading_ = std::atan2(glm::dot(d, right), glm::dot(d, ahead));
    if (!arrowPicture) return;
    const glm::vec2 way(std::sin(arrowHeading_), -std::cos(arrowHeading_)), mid(0.5f);
    arrowPicture->lines.assign(1, {{mid - way * 0.3f, mid + way * 0.06f}, {0.8f, 0.85f, 0.9f, 1.0f}, 9.0f});
    arrowPicture->markers.assign(1, {mid + way * 0.1f, arrowHeading_, 24.0f, limitColor});
}

void HudGuide::finish() {
    finished_ = true;
    if (arrow) arrow->setActive(false);
    const int ms = elapsedMs();
    const int before = besttimes::bestMs(prefs(), level_);
    newBest_ = besttimes::record(prefs(), level_, ms);
    if (newBest_) prefs().save();
    const data::Level* row = data::findLevel(level_);
    besttimes::Medal medal = row ? besttimes::medalFor(row->medals, ms) : besttimes::Medal::None;
    if (resultText) {
        std::string m = besttimes::medalName(medal);
        resultText->text =
            "Time taken " + besttimes::timeText(ms) + (m.empty() ? "  No medal" : "  " + m + " medal");
    }
    if (passedText)
        passedText->text = "Checkpoints passed " + std::to_string(passed_) + " / " + std::to_string(total_);
    if (earnedText) earnedText->text = "Coins earned " + std::to_string(coinsEarned());
    if (newBestText) newBestText->text = newBest_ ? "New best" : "Best " + besttimes::timeText(before);
}
