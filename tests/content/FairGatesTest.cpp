// The checkpoint's gates in the real driving scenes: a gate counts when the vehicle passes between
// its posts or within 2 m outside either post; crossing its line farther out, or the line of a gate
// after it, misses it, and the HUD says how to go back to it and rings it on the map until it is passed.
#include "../play/TestScenes.h"
#include "ScreenBox.h"
#include "platform/engine/Engine.h"
#include "platform/input/ControlBindings.h"
#include "platform/input/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Ui.h"
#include "platform/vehicle/VehicleController.h"
#include "play/ChekpointHandler.h"
#include "play/HudGuide.h"
#include "play/ResetToCheckpoint.h"

#include <gtest/gtest.h>

using namespace eng;

namespace {

struct Game {
    Engine engine;
    explicit Game(int level) {
        testscenes::resetStatics();
        testscenes::startLevel(engine, level);
        engine.runFrames(1);
        started = testscenes::runToTheStart(engine);
    }
    ~Game() { testscenes::resetStatics(); }
    bool started = false;
    ChekpointHandler& checkpoint() { return *engine.first<ChekpointHandler>(); }
    VehicleController& car() { return *engine.first<VehicleController>(); }
    bool shown(const std::string& name) const {
        SceneObject* o = engine.findObject(name);
        return o && o->live();
    }
    // The vehicle carried straight across the line of waypoint `wp`'s gate, `side` metres right of
    // the centre line (negative: left), from 12 m before it to 12 m after, a little each frame.
    void crossGate(int wp, float side) {
        const Transform& gate = checkpoint().waypoint(wp)->transform();
        for (float along = -12.0f; along <= 12.0f; along += 0.5f) {
            car().placeAt(gate.position() + gate.right() * side + gate.forward() * along +
                              glm::vec3(0, 0.8f, 0),
                          gate.rotation());
            engine.runFrames(2);
        }
    }
    bool ringedOnTheMap() {
        HudGuide& guide = *engine.first<HudGuide>();
        const glm::vec2 at = guide.toMap(checkpoint().transform().position());
        for (const Canvas::Dot& d : guide.minimap->dots)
            if (d.color == guide.missedColor && glm::length(d.at - at) < 1e-4f) return true;
        return false;
    }
};

} // namespace

TEST(FairGates, AGateCountsBetweenItsPostsAndWithinTwoMetresOutsideThemAndIsMissedFartherOut) {
    struct Case {
        float side; // metres right of the centre line; the posts stand 7 m either side
        bool counts;
    };
    for (Case c : {Case{0.0f, true},
                   {6.5f, true},
                   {-6.5f, true},
                   {8.9f, true},
                   {-8.9f, true},
                   {11.5f, false},
                   {-11.5f, false},
                   {30.0f, false}}) {
        SCOPED_TRACE("passing " + std::to_string(c.side) + " m off the centre line");
        Game game(1);
        ASSERT_TRUE(game.started);
        const int first = game.checkpoint().currentPoint;
        EXPECT_FALSE(game.shown("MissedCheckpointText"));
        game.crossGate(first, c.side);
        EXPECT_EQ(game.checkpoint().passes, c.counts ? 1 : 0);
        EXPECT_EQ(game.checkpoint().currentPoint, c.counts ? first + 1 : first);
        EXPECT_EQ(game.checkpoint().missed(), !c.counts);
        EXPECT_EQ(game.shown("MissedCheckpointText"), !c.counts);
        EXPECT_EQ(game.shown("MissedCheckpointPadText"), !c.counts);
        EXPECT_EQ(game.ringedOnTheMap(), !c.counts);
    }
}

// Skipping the waiting gate by the line of one after it misses it too; the word stays through a reset
// to the last gate passed, and goes once the missed gate is passed, which then counts as usual.
TEST(FairGates, ASkippedGateIsMissedUntilItIsPassed) {
    Game game(1);
    ASSERT_TRUE(game.started);
    const int first = game.checkpoint().currentPoint;
    game.crossGate(first, 0.0f);
    ASSERT_EQ(game.checkpoint().passes, 1);
    game.crossGate(first + 2, 1.0f); // round the gate at first + 1
    EXPECT_EQ(game.checkpoint().missedPoint, first + 1);
    EXPECT_EQ(game.checkpoint().currentPoint, first + 1) << "the missed gate still waits";
    EXPECT_EQ(game.checkpoint().passes, 1);
    EXPECT_TRUE(game.shown("MissedCheckpointText"));
    EXPECT_EQ(game.engine.findObject("MissedCheckpointText")->getComponent<Text>()->text,
              "Checkpoint missed: press R to go back");
    EXPECT_TRUE(game.ringedOnTheMap());
    // The word lies clear of the rest of the HUD, the guide's arrow among it.
    SceneObject* play = game.engine.findObject("GamePlayPanel");
    ASSERT_NE(play, nullptr);
    for (const char* name : {"MissedCheckpointText", "MissedCheckpointPadText"}) {
        const UiElement& said = *game.engine.findObject(name)->getComponent<UiElement>();
        for (UiElement* other : play->getComponentsInChildren<UiElement>()) {
            const bool mine = other->object().name.rfind("MissedCheckpoint", 0) == 0;
            if (mine || &other->object() == play || !other->object().live()) continue;
            EXPECT_FALSE(uitest::overlap(uitest::screenBox(said), uitest::screenBox(*other)))
                << other->object().name << " lies under " << name;
        }
    }

    ASSERT_TRUE(game.engine.first<ResetToCheckpoint>()->ResetVehicle());
    game.engine.runFrames(2);
    EXPECT_TRUE(game.checkpoint().missed()) << "back at the last gate passed, the missed one lies ahead";
    game.crossGate(first + 1, -2.0f);
    EXPECT_FALSE(game.checkpoint().missed());
    EXPECT_EQ(game.checkpoint().passes, 2);
    EXPECT_EQ(game.checkpoint().currentPoint, first + 2);
    EXPECT_FALSE(game.shown("MissedCheckpointText"));
    EXPECT_FALSE(game.ringedOnTheMap());
}

// The words name the player's own controls for "Back on the route": the default's words exactly, a
// rebound key or pad button by its name, and no key at all without naming one.
TEST(FairGates, TheMissedGatesWordsNameThePlayersOwnBackOnTheRouteControls) {
    struct Case {
        const char* key;
        const char* pad;
        const char* words;
        const char* padWords;
    };
    for (Case c : {Case{"R", "y", "Checkpoint missed: press R to go back", "or Y on a gamepad"},
                   {"T", "x", "Checkpoint missed: press T to go back", "or X on a gamepad"},
                   {"Backspace", "", "Checkpoint missed: press Backspace to go back", ""},
                   {"", "y", "Checkpoint missed: go back to it", "or Y on a gamepad"}}) {
        SCOPED_TRACE(c.words);
        Game game(1);
        ASSERT_TRUE(game.started);
        ControlBindings b = ControlBindings::defaults();
        b.of(Device::Keyboard, Action::BackOnRoute) = {c.key, ""};
        b.of(Device::Gamepad, Action::BackOnRoute) = {c.pad, ""};
        game.engine.input().setBindings(b);
        const int first = game.checkpoint().currentPoint;
        game.crossGate(first + 1, 0.0f); // round the waiting gate
        ASSERT_TRUE(game.shown("MissedCheckpointText"));
        EXPECT_EQ(game.engine.findObject("MissedCheckpointText")->getComponent<Text>()->text, c.words);
        EXPECT_EQ(game.engine.findObject("MissedCheckpointPadText")->getComponent<Text>()->text, c.padWords);
    }
}
