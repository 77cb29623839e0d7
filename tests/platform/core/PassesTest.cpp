// The frame's passes, the active-in-hierarchy state they read and the lookups by type: each is kept
// in lists that must follow every change of flags, parents and components.
#include "platform/engine/Engine.h"

#include <gtest/gtest.h>

using namespace eng;

namespace {

// Null outside a running test, which turns note into a no-op.
std::vector<std::string>* journal = nullptr;

void note(const std::string& line) {
    if (journal) journal->push_back(line);
}

struct FrameOnly : Component {
    std::string id;
    void onFrame() override { note(id + ".frame"); }
};
struct FrameAndLate : Component {
    std::string id;
    void onFrame() override { note(id + ".frame"); }
    void onLateFrame() override { note(id + ".late"); }
};
struct LateOnly : Component {
    std::string id;
    void onLateFrame() override { note(id + ".late"); }
};
// The override sits in a base between the type added and Component.
struct Ticker : Component {
    int frames = 0;
    int steps = 0;
    void onFrame() override { ++frames; }
    void onPhysicsStep() override { ++steps; }
};
struct NamedTicker : Ticker {};
struct Quiet : Component {};

// Both scenes are empty: tests add objects straight to the running scene S, so the lists must
// follow live changes, and T serves as the target of a load.
struct PassesTest : ::testing::Test {
    Engine engine;
    std::vector<std::string> lines;
    void SetUp() override {
        journal = &lines;
        engine.addScene("S", [](Scene&) {});
        engine.addScene("T", [](Scene&) {});
        engine.loadSceneNow("S");
    }
    void TearDown() override { journal = nullptr; }
    Scene& scene() { return engine.activeScene(); }
};

} // namespace

TEST_F(PassesTest, EachPassVisitsItsOverridersInCreationOrder) {
    scene().createObject("a").addComponent<FrameOnly>().id = "a";
    scene().createObject("q").addComponent<Quiet>();
    scene().createObject("b").addComponent<FrameAndLate>().id = "b";
    scene().createObject("c").addComponent<LateOnly>().id = "c";
    auto& ticker = scene().createObject("t").addComponent<NamedTicker>();
    engine.frame(0.02f);
    // The frame pass finishes for every object before the late pass begins, so b.late comes after
    // b.frame and next to c.late. The object q overrides no hook and adds no line.
    EXPECT_EQ(lines, (std::vector<std::string>{"a.frame", "b.frame", "b.late", "c.late"}));
    EXPECT_EQ(ticker.frames, 1) << "an override in a base class counts";
    EXPECT_EQ(ticker.steps, 1);
}

// A component with nothing more to do in a pass (nothing is drawn) leaves it; the others keep their
// order, in the frame it leaves and after, and its other passes go on.
TEST_F(PassesTest, AComponentThatLeavesAPassIsNotCalledThereAgainAndTheOthersKeepTheirOrder) {
    struct Leaver : Component {
        std::string id;
        int leaveAt = -1, frames = 0;
        void onFrame() override {
            note(id + ".frame");
            if (++frames == leaveAt) leavePass(Hook::Frame);
        }
        void onLateFrame() override { note(id + ".late"); }
    };
    scene().createObject("a").addComponent<FrameOnly>().id = "a";
    auto& b = scene().createObject("b").addComponent<Leaver>();
    b.id = "b";
    b.leaveAt = 2;
    scene().createObject("c").addComponent<FrameAndLate>().id = "c";
    auto& d = scene().createObject("d").addComponent<Leaver>();
    d.id = "d";
    d.leaveAt = 1;
    const std::vector<std::vector<std::string>> frames = {
        {"a.frame", "b.frame", "c.frame", "d.frame", "b.late", "c.late", "d.late"},
        {"a.frame", "b.frame", "c.frame", "b.late", "c.late", "d.late"},
        {"a.frame", "c.frame", "b.late", "c.late", "d.late"},
        {"a.frame", "c.frame", "b.late", "c.late", "d.late"},
    };
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        lines.clear();
        engine.frame(0.02f);
        EXPECT_EQ(lines, frames[i]);
    }
    // Leaving twice, or a pass it never had, changes nothing.
    b.leavePass(Hook::Frame);
    b.leavePass(Hook::PhysicsStep);
    lines.clear();
    engine.frame(0.02f);
    EXPECT_EQ(lines, frames.back());
}

TEST_F(PassesTest, ActiveInHierarchyFollowsFlagsAndParents) {
    auto& root = scene().createObject("root");
    auto& mid = scene().createObject("mid", &root);
    auto& leaf = scene().createObject("leaf", &mid);
    auto& ticker = leaf.addComponent<Ticker>();
    auto& off = scene().createObject("off");
    off.setActive(false);
    engine.frame(0.02f);
    ASSERT_EQ(ticker.frames, 1);

    struct Step {
        const char* what;
        std::function<void()> change;
        bool leafActive;
    };
    const Step steps[] = {
        {"root switched off", [&] { root.setActive(false); }, false},
        {"root back on", [&] { root.setActive(true); }, true},
        {"mid switched off", [&] { mid.setActive(false); }, false},
        {"leaf moved to the root", [&] { leaf.setParent(&root); }, true},
        {"leaf moved under an inactive object", [&] { leaf.setParent(&off); }, false},
        {"leaf's transform moved to the top", [&] { leaf.transform().setParent(nullptr); }, true},
        {"leaf's transform moved under mid", [&] { leaf.transform().setParent(&mid.transform()); }, false},
        {"mid back on", [&] { mid.setActive(true); }, true},
        {"leaf itself off", [&] { leaf.setActive(false); }, false},
        {"an ancestor toggled while leaf is off",
         [&] {
             root.setActive(false);
             root.setActive(true);
         },
         false},
    };
    for (const Step& s : steps) {
        s.change();
        int before = ticker.frames;
        engine.frame(0.02f);
        EXPECT_EQ(leaf.live(), s.leafActive) << s.what;
        EXPECT_EQ(ticker.frames - before, s.leafActive ? 1 : 0) << s.what;
        EXPECT_EQ(engine.first<Ticker>() == &ticker, s.leafActive) << s.what;
    }

    auto& under = scene().createObject("made under an inactive object", &off);
    EXPECT_FALSE(under.live());
    off.setActive(true);
    EXPECT_TRUE(under.live());
}

TEST_F(PassesTest, LookupsByTypeFollowAddedDestroyedAndKeptComponents) {
    EXPECT_EQ(engine.first<Ticker>(), nullptr);
    auto& first = scene().createObject("first");
    auto* a = &first.addComponent<NamedTicker>();
    EXPECT_EQ(engine.first<Ticker>(), a) << "found through its base";
    EXPECT_EQ(engine.first<FrameOnly>(), nullptr);
    auto& second = scene().createObject("second");
    auto* b = &second.addComponent<Ticker>();
    EXPECT_EQ(engine.all<Ticker>(), (std::vector<Ticker*>{a, b}));

    first.destroy();
    EXPECT_EQ(engine.first<Ticker>(), a) << "still there until the frame ends";
    engine.frame(0.02f);
    EXPECT_EQ(engine.all<Ticker>(), (std::vector<Ticker*>{b}));

    second.destroyNow();
    EXPECT_EQ(engine.first<Ticker>(), nullptr);
    engine.frame(0.02f);

    auto& kept = scene().createObject("kept");
    auto* k = &kept.addComponent<Ticker>();
    kept.keepAcrossScenes();
    scene().createObject("left behind").addComponent<Ticker>();
    engine.loadScene("T");
    engine.frame(0.02f);
    EXPECT_EQ(engine.all<Ticker>(), (std::vector<Ticker*>{k}));
    int before = k->frames;
    engine.frame(0.02f);
    EXPECT_EQ(k->frames - before, 1) << "a kept component stays in its passes";
}

TEST_F(PassesTest, AComponentAddedDuringAPassJoinsFromTheNextPass) {
    struct Adder : Component {
        Ticker* made = nullptr;
        void onFrame() override {
            // The guard makes a single Ticker. Adding it grows the set of components while the
            // frame pass is running; the pass must not visit the newcomer, so its count is 0 after
            // this frame and 1 after the next.
            if (!made) made = &object().addComponent<Ticker>();
        }
    };
    auto& adder = scene().createObject("adder").addComponent<Adder>();
    engine.frame(0.02f);
    ASSERT_NE(adder.made, nullptr);
    EXPECT_EQ(adder.made->frames, 0);
    engine.frame(0.02f);
    EXPECT_EQ(adder.made->frames, 1);
}
