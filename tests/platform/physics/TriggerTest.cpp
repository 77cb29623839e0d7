#include "PhysicsTestScene.h"

using namespace eng;
using namespace physics_test;

namespace {

// Writes "enter:<tag of the other collider's object>" and "exit:..." as they come.
struct TriggerLog : Component {
    // Nothing clears this, so each expected list in the tests is the whole history since the scene
    // was built.
    std::vector<std::string> events;
    // The tag comes from the object holding the collider, which need not be the one holding the
    // body: a box on a child reports "PlayerBody", not "Player".
    void onTriggerEnter(Collider& other) override { events.push_back("enter:" + other.object().tag); }
    void onTriggerExit(Collider& other) override { events.push_back("exit:" + other.object().tag); }
};

using Events = std::vector<std::string>;

// The box is centred on `at`, so the default size at the origin spans y from -0.5 to 0.5. No
// Rigidbody is added: events depend on the other side having one.
SceneObject& water(Scene& s, glm::vec3 at, glm::vec3 size = {4, 1, 4}) {
    auto& w = s.createObject("Water");
    w.tag = "water";
    w.transform().setPosition(at);
    auto& box = w.addComponent<BoxCollider>();
    box.size = size;
    box.isTrigger = true;
    w.addComponent<TriggerLog>();
    return w;
}

// With `colliderOnChild` the body and its box sit on different objects, each with its own log, so
// a test can see that both are told.
SceneObject& player(Scene& s, glm::vec3 at, bool colliderOnChild = false, bool gravity = true) {
    auto& p = s.createObject("Player");
    p.tag = "Player";
    p.transform().setPosition(at);
    auto& rb = p.addComponent<Rigidbody>();
    rb.useGravity = gravity;
    p.addComponent<TriggerLog>();
    SceneObject* holder = &p;
    if (colliderOnChild) {
        holder = &s.createObject("Body", &p);
        holder->tag = "PlayerBody";
        holder->addComponent<TriggerLog>();
    }
    holder->addComponent<BoxCollider>().size = {1, 1, 1};
    return p;
}

// Returns the live list, not a copy, and needs a TriggerLog on the object; later steps can append
// to what the caller holds.
const Events& log(SceneObject& o) {
    return o.getComponent<TriggerLog>()->events;
}

using TriggerTest = PhysicsScene;

} // namespace

TEST_F(TriggerTest, FallingThroughWaterEntersAndExitsOnceOnBothSides) {
    struct Case {
        const char* name;
        bool colliderOnChild;
    };
    for (Case c :
         {Case{"collider on the body's object", false}, Case{"collider on a child of the body", true}}) {
        SCOPED_TRACE(c.name);
        // A new engine per case keeps one case's events out of the next one's lists.
        Engine e;
        e.addScene("S", [&](Scene& s) {
            water(s, {0, 0, 0});
            player(s, {0, 4, 0}, c.colliderOnChild);
        });
        e.loadSceneNow("S");
        // 150 frames of 0.02 s make 3 s, a fall of some 44 m at ordinary gravity, well beyond the
        // -10 checked below.
        e.runFrames(150, 0.02f);
        SceneObject& w = *e.findObject("Water");
        SceneObject& p = *e.findObject("Player");
        ASSERT_LT(p.transform().position().y, -10.0f) << "a trigger does not stop a body";
        const char* otherTag = c.colliderOnChild ? "PlayerBody" : "Player";
        EXPECT_EQ(log(w), (Events{std::string("enter:") + otherTag, std::string("exit:") + otherTag}));
        // The body's object hears the events even when the box is on its child; the child's own
        // log is checked separately below.
        EXPECT_EQ(log(p), (Events{"enter:water", "exit:water"}));
        if (c.colliderOnChild) {
            EXPECT_EQ(log(*e.findObject("Body")), (Events{"enter:water", "exit:water"}));
        }
    }
}

TEST_F(TriggerTest, EnterComesWhileInsideAndExitWhenOut) {
    // A body carried across by a steady velocity, without gravity: the events line up with where it is.
    build([](Scene& s) {
        water(s, {0, 0, 0}, {4, 4, 4});
        // At 5 m/s, 150 steps of 0.02 s carry the body 15 m, from x = -6 to about 9, so it passes
        // both faces of the water.
        player(s, {-6, 0, 0}, false, false).getComponent<Rigidbody>()->setVelocity({5, 0, 0});
    });
    SceneObject& p = find("Player");
    std::vector<float> enteredAt, exitedAt;
    // Index of the first event not yet handled. Each new event is paired with the body's x right
    // after the step that delivered it.
    std::size_t seen = 0;
    for (int i = 0; i < 150; ++i) {
        steps(1);
        const Events& ev = log(p);
        for (; seen < ev.size(); ++seen)
            (ev[seen].rfind("enter", 0) == 0 ? enteredAt : exitedAt).push_back(p.transform().position().x);
    }
    // Checked with ASSERT because the first elements are read below.
    ASSERT_EQ(enteredAt.size(), 1u);
    ASSERT_EQ(exitedAt.size(), 1u);
    // Half widths 2 + 0.5; one step of travel is 0.1 m.
    EXPECT_NEAR(enteredAt[0], -2.5f, 0.25f);
    EXPECT_NEAR(exitedAt[0], 2.5f, 0.25f);
}

TEST_F(TriggerTest, NothingIsDeliveredWhenNeitherSideHasARigidBody) {
    build([](Scene& s) {
        water(s, {0, 0, 0});
        auto& rock = s.createObject("Rock");
        rock.tag = "rock";
        rock.transform().setPosition({-10, 0, 0});
        rock.addComponent<BoxCollider>();
        rock.addComponent<TriggerLog>();
        auto& other = water(s, {-10, 0, 5});
        // `water` names every object "Water"; without a new name the lookups could not tell the
        // two triggers apart.
        other.name = "Pond";
    });
    SceneObject& rock = find("Rock");
    SceneObject& pond = find("Pond");
    // Rock and pond go from x = -10 to 10 together, overlapping each other all the way and both
    // crossing the water. That covers trigger against solid box and trigger against trigger.
    for (int i = 0; i <= 40; ++i) {
        rock.transform().setPosition({-10.0f + i * 0.5f, 0, 0});
        pond.transform().setPosition({-10.0f + i * 0.5f, 0, 0.5f});
        steps(1);
    }
    EXPECT_TRUE(log(find("Water")).empty());
    EXPECT_TRUE(log(rock).empty());
    EXPECT_TRUE(log(pond).empty());
}

TEST_F(TriggerTest, MovingABodyByItsTransformPassesThroughATrigger) {
    for (bool kinematic : {false, true}) {
        SCOPED_TRACE(kinematic ? "kinematic" : "dynamic, no gravity");
        Engine e;
        e.addScene("S", [&](Scene& s) {
            water(s, {0, 0, 0});
            player(s, {-8, 0, 0}, false, false).getComponent<Rigidbody>()->setKinematic(kinematic);
        });
        e.loadSceneNow("S");
        SceneObject& p = *e.findObject("Player");
        // Moves from x = -8 to 8 in steps of 0.5. The boxes overlap while |x| is under 2.5, so no
        // single jump can skip the water.
        for (int i = 0; i <= 32; ++i) {
            p.transform().setPosition({-8.0f + i * 0.5f, 0, 0});
            e.runFrames(1, 0.02f);
        }
        EXPECT_EQ(log(p), (Events{"enter:water", "exit:water"}));
        EXPECT_EQ(log(*e.findObject("Water")), (Events{"enter:Player", "exit:Player"}));
    }
}

TEST_F(TriggerTest, ATriggerTeleportedOntoABodyEntersOnTheNextStep) {
    build([](Scene& s) {
        groundBox(s, {0, 0, 0});
        water(s, {20, 5, 0});
        player(s, {0, 0.5f, 0});
    });
    steps(100); // the body is asleep on the ground by now
    // Only the trigger moves, so the overlap has to be noticed although the body itself is at
    // rest.
    find("Water").transform().setPosition({0, 0.5f, 0});
    steps(1);
    EXPECT_EQ(log(find("Player")), (Events{"enter:water"}));
    find("Water").transform().setPosition({0, 20, 0});
    steps(1);
    EXPECT_EQ(log(find("Player")), (Events{"enter:water", "exit:water"}));
}

TEST_F(TriggerTest, TriggersIgnoreStaticGeometryAndTheirOwnBody) {
    build([](Scene& s) {
        auto& ground = groundBox(s, {0, 0, 0});
        ground.tag = "ground";
        ground.addComponent<TriggerLog>();
        water(s, {0, 0, 0}); // half inside the ground
        // A sensor riding on the player overlaps the player's own box.
        auto& p = player(s, {10, 0.5f, 0});
        // The sensor has no Rigidbody of its own and belongs to its parent's body, so its box and
        // the player's are two colliders of one body.
        auto& sensor = s.createObject("Sensor", &p);
        sensor.tag = "sensor";
        auto& box = sensor.addComponent<BoxCollider>();
        box.size = {2, 2, 2};
        box.isTrigger = true;
        sensor.addComponent<TriggerLog>();
    });
    steps(50);
    EXPECT_TRUE(log(find("Water")).empty());
    EXPECT_TRUE(log(find("Ground")).empty());
    EXPECT_TRUE(log(find("Sensor")).empty());
    EXPECT_TRUE(log(find("Player")).empty());
    // The sensor does sense the water once the player carries it there (and the player hears of it).
    find("Player").transform().setPosition({0, 0.5f, 2.5f});
    steps(2);
    EXPECT_EQ(log(find("Sensor")), (Events{"enter:water"}));
    // The water gets one enter per collider, not per body, and the order is part of the
    // comparison.
    EXPECT_EQ(log(find("Water")), (Events{"enter:Player", "enter:sensor"}));
}

TEST_F(TriggerTest, PausingABodyInsideATriggerIsNotAnExit) {
    build([](Scene& s) {
        groundBox(s, {0, -1, 0});
        water(s, {0, 0, 0});
        player(s, {0, 0.5f, 0});
    });
    steps(20);
    // The later checks mean something only if the body is already inside, so this must hold first.
    ASSERT_EQ(log(find("Player")), (Events{"enter:water"}));
    Rigidbody* rb = find("Player").getComponent<Rigidbody>();
    // Each round switches the body to kinematic and back. A false exit or a second enter at any
    // switch would lengthen the log.
    for (int i = 0; i < 3; ++i) {
        rb->setKinematic(true);
        steps(5);
        rb->setKinematic(false);
        steps(5);
    }
    find("Player").layer = 3; // a layer change re-files the body; still inside
    steps(5);
    EXPECT_EQ(log(find("Player")), (Events{"enter:water"}));
    EXPECT_EQ(log(find("Water")), (Events{"enter:Player"}));
}

TEST_F(TriggerTest, LayersThatDoNotCollideDoNotTrigger) {
    engine.physics().setLayerCollision(4, 6, false);
    build([](Scene& s) {
        water(s, {0, 0, 0}).layer = 4;
        player(s, {0, 4, 0}).layer = 6;
    });
    // Two seconds of falling take the player through the water, so the empty logs come from the
    // layer setting and not from a miss.
    steps(100);
    EXPECT_TRUE(log(find("Water")).empty());
    EXPECT_TRUE(log(find("Player")).empty());
}

namespace {
// Destroys its own object the moment it enters anything.
struct SelfDestruct : Component {
    void onTriggerEnter(Collider&) override { object().destroyNow(); }
};
struct Count : Component {
    int enters = 0, exits = 0;
    void onTriggerEnter(Collider&) override { ++enters; }
    void onTriggerExit(Collider&) override { ++exits; }
};
} // namespace

TEST_F(TriggerTest, DestroyedOrDisabledWhileInsideDeliversNoExit) {
    build([](Scene& s) {
        water(s, {0, 0, 0}, {30, 2, 30}).addComponent<Count>();
        for (int i = 0; i < 3; ++i) {
            auto& p = player(s, {float(i) * 3.0f - 3.0f, 0, 0}, false, false);
            p.name = "P" + std::to_string(i);
        }
        // Two bodies destroy themselves inside the same step's dispatch: later deliveries skip them.
        auto& a = player(s, {9, 0, 0}, false, false);
        a.name = "Kamikaze";
        a.addComponent<SelfDestruct>();
    });
    steps(2);
    Count* count = find("Water").getComponent<Count>();
    EXPECT_EQ(count->enters, 4);
    EXPECT_EQ(engine.findObject("Kamikaze"), nullptr);
    find("P0").destroyNow();
    find("P1").getComponent<BoxCollider>()->setEnabled(false);
    steps(5);
    EXPECT_EQ(count->exits, 0) << "gone or disabled: no exit";
    EXPECT_EQ(engine.physics().triggerPairCount(), 1u) << "only P2 is still inside";
    find("P1").getComponent<BoxCollider>()->setEnabled(true);
    steps(2);
    EXPECT_EQ(count->enters, 5) << "enabled again inside: a fresh enter";
}

TEST_F(TriggerTest, OnlyStartedEnabledComponentsHear) {
    build([](Scene& s) {
        water(s, {0, 0, 0});
        auto& p = player(s, {0, 4, 0});
        p.getComponent<TriggerLog>()->setEnabled(false);
    });
    SceneObject& p = find("Player");
    // Added to a scene that is already loaded, but before the fall reaches the water, so it has
    // started in time for both events.
    Count& late = p.addComponent<Count>();
    steps(150);
    EXPECT_TRUE(log(p).empty());
    EXPECT_EQ(late.enters, 1);
    EXPECT_EQ(late.exits, 1);
}

TEST_F(TriggerTest, AThrowingHandlerIsLoggedAndTheOtherSideStillHears) {
    struct Thrower : Component {
        // Sits on the water, so the player's log shows whether a throw on one side cuts off the
        // other.
        void onTriggerEnter(Collider&) override { throw std::runtime_error("splash"); }
    };
    build([](Scene& s) {
        water(s, {0, 0, 0}).addComponent<Thrower>();
        player(s, {0, 4, 0});
    });
    steps(150);
    EXPECT_EQ(log(find("Player")), (Events{"enter:water", "exit:water"}));
    // The log line has to hold both the name of the callback and the exception's text.
    bool logged = false;
    for (const std::string& line : engine.log().lines())
        if (line.find("onTriggerEnter") != std::string::npos && line.find("splash") != std::string::npos)
            logged = true;
    EXPECT_TRUE(logged);
}
