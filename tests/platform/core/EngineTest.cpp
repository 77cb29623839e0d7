#include "platform/engine/Engine.h"

#include <gtest/gtest.h>

using namespace eng;

namespace {

// Points at the fixture's list between SetUp and TearDown and is null otherwise. That list is
// declared after the engine and so is destroyed before it; without the reset in TearDown, a
// destroy hook run by the engine's destructor would write to a dead vector.
std::vector<std::string>* journal = nullptr;

struct Recorder : Component {
    std::string id;
    void note(const std::string& hook) {
        if (journal) journal->push_back(id + "." + hook);
    }
    void onCreate() override { note("create"); }
    void onEnable() override { note("enable"); }
    void onStart() override { note("start"); }
    void onFrame() override { note("frame"); }
    void onDisable() override { note("disable"); }
    void onDestroy() override { note("destroy"); }
};

// The value of steps tells how far the sequence got: 0 not started, 1 waiting, 2 resumed after the
// wait. onStart launches it, so it stays 0 until the first frame.
struct Waiter : Component {
    int steps = 0;
    float seconds = 2.0f;
    TimedSequence run() {
        steps = 1;
        co_await wait(seconds);
        steps = 2;
    }
    void onStart() override { startSequence(run()); }
};

struct Thrower : Component {
    void onFrame() override { throw std::runtime_error("boom"); }
};
struct Counter : Component {
    int frames = 0;
    void onFrame() override { ++frames; }
};

struct EngineTest : ::testing::Test {
    Engine engine;
    std::vector<std::string> hooks;
    void SetUp() override { journal = &hooks; }
    void TearDown() override { journal = nullptr; }
};

} // namespace

TEST_F(EngineTest, SceneLoadWakesObjectByObjectThenStartsBeforeTheFirstFrame) {
    engine.addScene("A", [](Scene& s) {
        for (const char* id : {"a", "b"}) {
            auto& o = s.createObject(id);
            // The id is set after addComponent returns, so the create and enable lines can only
            // carry it if the scene wakes once the builder has finished.
            o.addComponent<Recorder>().id = std::string(id) + "1";
            o.addComponent<Recorder>().id = std::string(id) + "2";
        }
    });
    engine.addScene("B", [](Scene&) {});
    engine.loadSceneNow("A");
    EXPECT_EQ(hooks, (std::vector<std::string>{"a1.create", "a1.enable", "a2.create", "a2.enable",
                                               "b1.create", "b1.enable", "b2.create", "b2.enable"}));
    hooks.clear();
    engine.frame(0.02f);
    EXPECT_EQ(hooks, (std::vector<std::string>{"a1.start", "a2.start", "b1.start", "b2.start", "a1.frame",
                                               "a2.frame", "b1.frame", "b2.frame"}));
    hooks.clear();
    engine.loadScene("B");
    EXPECT_TRUE(hooks.empty()) << "an immediate load waits for the end of the frame";
    engine.frame(0.02f);
    // The old scene gets one full last frame before it goes. Waking pairs create with enable per
    // component, but unloading disables both components of an object before destroying either.
    EXPECT_EQ(hooks, (std::vector<std::string>{"a1.frame", "a2.frame", "b1.frame", "b2.frame", "a1.disable",
                                               "a2.disable", "a1.destroy", "a2.destroy", "b1.disable",
                                               "b2.disable", "b1.destroy", "b2.destroy"}));
    EXPECT_EQ(engine.activeScene().name(), "B");
    EXPECT_EQ(engine.activeScene().buildIndex(), 1);
}

TEST_F(EngineTest, SequenceWaitsScaledGameTime) {
    struct Case {
        float scale;
        double realSecondsToEnd; // < 0: never
    };
    for (Case c : {Case{1.0f, 2.0}, Case{0.5f, 4.0}, Case{0.0f, -1.0}}) {
        Engine e;
        e.addScene("S", [](Scene& s) { s.createObject("w").addComponent<Waiter>(); });
        e.loadSceneNow("S");
        e.time().timeScale = c.scale;
        Waiter* w = e.first<Waiter>();
        e.frame(0.02f);
        ASSERT_EQ(w->steps, 1) << "runs to its first wait at once";
        int framesTo = c.realSecondsToEnd < 0 ? 1000 : int(std::lround(c.realSecondsToEnd / 0.02));
        e.runFrames(framesTo - 1, 0.02f);
        EXPECT_EQ(w->steps, 1) << "scale " << c.scale;
        e.runFrames(1, 0.02f);
        EXPECT_EQ(w->steps, c.realSecondsToEnd < 0 ? 1 : 2) << "scale " << c.scale;
    }
}

TEST_F(EngineTest, DestroyingOrDeactivatingTheObjectEndsItsSequences) {
    for (bool destroy : {true, false}) {
        Engine e;
        e.addScene("S", [](Scene& s) { s.createObject("w").addComponent<Waiter>(); });
        e.loadSceneNow("S");
        Ref<Waiter> w = e.first<Waiter>();
        e.frame(0.02f);
        ASSERT_EQ(w->runningSequences(), 1);
        if (destroy)
            w->object().destroy();
        else
            w->object().setActive(false);
        e.runFrames(200, 0.02f);
        if (destroy) {
            EXPECT_FALSE(w) << "destroyed at the end of the frame";
        } else {
            EXPECT_EQ(w->steps, 1);
            EXPECT_EQ(w->runningSequences(), 0);
            w->object().setActive(true); // reactivation does not bring it back
            e.runFrames(200, 0.02f);
            EXPECT_EQ(w->steps, 1);
        }
    }
}

TEST_F(EngineTest, BackgroundLoadKeepsTheOldSceneRunningUntilReplaced) {
    engine.addScene("Old", [](Scene& s) { s.createObject("c").addComponent<Counter>(); });
    engine.addScene("New", [](Scene& s) { s.createObject("n"); });
    engine.loadSceneNow("Old");
    Ref<Counter> c = engine.first<Counter>();
    engine.frame(0.02f);
    engine.loadSceneWhileRunning("New");
    int framesBefore = c->frames;
    engine.frame(0.02f);
    ASSERT_TRUE(c);
    EXPECT_EQ(engine.activeScene().name(), "Old");
    EXPECT_EQ(c->frames, framesBefore + 1);
    engine.runFrames(5, 0.02f);
    EXPECT_FALSE(c);
    EXPECT_EQ(engine.activeScene().name(), "New");
}

TEST_F(EngineTest, KeptObjectSurvivesLoadsAndOldReferencesReadMissing) {
    engine.addScene("A", [](Scene& s) {
        s.createObject("keep").addComponent<Counter>();
        s.createObject("child", s.findObject("keep"));
        s.createObject("other").addComponent<Recorder>();
    });
    engine.addScene("B", [](Scene&) {});
    engine.loadSceneNow("A");
    Ref<Counter> kept = engine.findObject("keep")->getComponent<Counter>();
    Ref<Recorder> gone = engine.first<Recorder>();
    kept->object().keepAcrossScenes();
    engine.frame(0.02f);
    engine.loadScene("B");
    engine.frame(0.02f);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(gone);
    EXPECT_THROW(gone->onFrame(), MissingReference);
    EXPECT_NE(engine.findObject("child"), nullptr) << "children go with their kept root";
    int frames = kept->frames;
    engine.frame(0.02f);
    EXPECT_EQ(kept->frames, frames + 1) << "kept objects keep running";
    EXPECT_EQ(engine.first<Counter>(), kept.get());
}

TEST_F(EngineTest, ExceptionInOneHookIsLoggedAndTheFrameGoesOn) {
    engine.addScene("S", [](Scene& s) {
        s.createObject("bad").addComponent<Thrower>();
        s.createObject("good").addComponent<Counter>();
    });
    engine.loadSceneNow("S");
    engine.frame(0.02f);
    EXPECT_EQ(engine.first<Counter>()->frames, 1);
    EXPECT_TRUE(engine.log().contains("Exception in Thrower on 'bad' during onFrame: boom"));
}

TEST_F(EngineTest, MissingReferenceNamesItsField) {
    Ref<Counter> r;
    r.named("scoreText");
    try {
        r->frames = 1;
        FAIL();
    } catch (const MissingReference& e) {
        EXPECT_NE(std::string(e.what()).find("scoreText"), std::string::npos);
    }
}

TEST_F(EngineTest, DestroyAtOnceStopsTheRestOfTheWake) {
    struct SelfDestroyer : Component {
        void onCreate() override { object().destroyNow(); }
    };
    engine.addScene("S", [](Scene& s) {
        auto& o = s.createObject("o");
        o.addComponent<SelfDestroyer>();
        o.addComponent<Recorder>().id = "r";
    });
    engine.loadSceneNow("S");
    engine.frame(0.02f);
    EXPECT_TRUE(hooks.empty());
    EXPECT_EQ(engine.findObject("o"), nullptr);
}

TEST_F(EngineTest, DelayedCallsRunOnceAndCancelByName) {
    engine.addScene("S", [](Scene& s) { s.createObject("c").addComponent<Counter>(); });
    engine.loadSceneNow("S");
    Counter* c = engine.first<Counter>();
    int runs = 0, cancelled = 0;
    c->callAfter("Go", 1.0f, [&] { ++runs; });
    c->callAfter("Stop", 1.0f, [&] { ++cancelled; });
    c->cancelCall("Stop");
    engine.runFrames(49, 0.02f);
    EXPECT_EQ(runs, 0);
    engine.runFrames(100, 0.02f);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(cancelled, 0);
}

TEST_F(EngineTest, InactiveObjectsWakeWhenFirstActivated) {
    engine.addScene("S", [](Scene& s) {
        auto& o = s.createObject("panel");
        o.addComponent<Recorder>().id = "p";
        o.setActive(false);
    });
    engine.loadSceneNow("S");
    engine.frame(0.02f);
    EXPECT_TRUE(hooks.empty());
    engine.findObject("panel"); // inactive: not found
    EXPECT_EQ(engine.findObject("panel"), nullptr);
    // The lookup by name skips inactive objects, so the panel is reached through the scene's own
    // list, which still holds it.
    engine.activeScene().objects()[0]->setActive(true);
    engine.frame(0.02f);
    EXPECT_EQ(hooks, (std::vector<std::string>{"p.create", "p.enable", "p.start", "p.frame"}));
}
