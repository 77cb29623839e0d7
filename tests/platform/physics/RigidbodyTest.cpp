#include "PhysicsTestScene.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/MeshCollider.h"

using namespace eng;
using namespace physics_test;

namespace {

using RigidbodyTest = PhysicsScene;

enum class GroundKind { Box, Heightfield, Mesh };

struct RestCase {
    const char* name;
    GroundKind ground;
    float top; // height of the ground surface under the body
};

} // namespace

TEST_F(RigidbodyTest, FallsFreelyUnderGravity) {
    build([](Scene& s) { dynamicBox(s, "Box", {0, 100, 0}); });
    Rigidbody* rb = find("Box").getComponent<Rigidbody>();
    steps(50); // one second
    float y = rb->transform().position().y;
    // A stepwise integrator can miss the formula by g * dt * t / 2 = 9.81 * 0.02 / 2, about 0.1 m,
    // which the tolerance of 0.15 allows.
    EXPECT_NEAR(y, 100.0f - 0.5f * 9.81f, 0.15f);
    EXPECT_NEAR(rb->velocity().y, -9.81f, 0.05f);
    EXPECT_NEAR(rb->transform().position().x, 0.0f, 1e-5f);
}

TEST_F(RigidbodyTest, ComesToRestOnTheGround) {
    for (RestCase c :
         {RestCase{"box", GroundKind::Box, 1.5f}, RestCase{"heightfield", GroundKind::Heightfield, 2.5f},
          RestCase{"mesh", GroundKind::Mesh, -0.5f}}) {
        SCOPED_TRACE(c.name);
        Engine e;
        e.addScene("S", [&](Scene& s) {
            if (c.ground == GroundKind::Box) groundBox(s, {0, c.top, 0});
            if (c.ground == GroundKind::Heightfield) {
                auto& t = s.createObject("Terrain");
                t.transform().setPosition({-20, 0, -20});
                terrain(t, 33, 40.0f, [&](float, float) { return c.top; });
            }
            if (c.ground == GroundKind::Mesh) {
                auto& m = s.createObject("Ramp").addComponent<MeshCollider>();
                m.vertices = {{-10, c.top, -10}, {10, c.top, -10}, {10, c.top, 10}, {-10, c.top, 10}};
                // Both triangles are wound so that the cross product of their edges points up,
                // towards the falling box.
                m.indices = {0, 2, 1, 0, 3, 2};
            }
            // Placed off centre so that the box does not come down squarely on the grid sample at
            // x = 0, z = 0. It drops 3.5 m and has 4 s in all to fall and settle.
            dynamicBox(s, "Box", {0.3f, c.top + 4.0f, -0.2f});
        });
        e.loadSceneNow("S");
        Rigidbody* rb = e.findObject("Box")->getComponent<Rigidbody>();
        e.runFrames(200, 0.02f);
        EXPECT_NEAR(rb->transform().position().y, c.top + 0.5f, 0.05f);
        EXPECT_LT(glm::length(rb->velocity()), 0.05f);
        glm::vec3 up = rb->transform().up();
        EXPECT_GT(up.y, 0.999f) << "lands flat and stays flat";
    }
}

TEST_F(RigidbodyTest, ChildCollidersArePartsOfTheBodyButChildTriggersAreNot) {
    // The root has no collider of its own; a child's box hangs 1 m below it.
    for (bool childIsTrigger : {false, true}) {
        SCOPED_TRACE(childIsTrigger ? "trigger child" : "solid child");
        Engine e;
        e.addScene("S", [&](Scene& s) {
            groundBox(s, {0, 0, 0});
            auto& root = s.createObject("Root");
            root.transform().setPosition({0, 5, 0});
            root.addComponent<Rigidbody>();
            auto& child = s.createObject("Child", &root);
            child.transform().setLocalPosition({0, -1, 0});
            auto& box = child.addComponent<BoxCollider>();
            box.size = {1, 1, 1};
            box.isTrigger = childIsTrigger;
        });
        e.loadSceneNow("S");
        SceneObject* root = e.findObject("Root");
        // 150 frames are 3 s. Free fall covers about 44 m in that time, so a trigger child leaves
        // the root near -39; a solid one stops it at 1 + 0.5 = 1.5.
        e.runFrames(150, 0.02f);
        if (childIsTrigger) {
            EXPECT_LT(root->transform().position().y, -5.0f) << "nothing solid: falls through the ground";
        } else {
            EXPECT_NEAR(root->transform().position().y, 1.5f, 0.05f) << "rests on its child's box";
            EXPECT_EQ(root->getComponent<Rigidbody>()->colliders().size(), 1u);
        }
    }
}

TEST_F(RigidbodyTest, KinematicFreezesInPlaceAndReleasesWithoutAJump) {
    build([](Scene& s) {
        auto& b = dynamicBox(s, "Box", {0, 20, 0});
        b.getComponent<Rigidbody>()->setVelocity({3, 0, 1});
        b.getComponent<Rigidbody>()->setAngularVelocity({0, 2, 0});
        // Something heavy falls onto the frozen box: it must not be pushed.
        dynamicBox(s, "Hammer", {0, 26, 0}, {1, 1, 1}, 50.0f);
    });
    Rigidbody* rb = find("Box").getComponent<Rigidbody>();
    steps(25);
    ASSERT_LT(rb->velocity().y, -1.0f);
    // After 25 steps the box falls at about 4.9 m/s. Freezing clears that at once, and the
    // position checks below are exact because a frozen body must not drift by even a rounding
    // error.
    rb->setKinematic(true);
    glm::vec3 frozenPos = rb->transform().position();
    glm::quat frozenRot = rb->transform().rotation();
    EXPECT_EQ(rb->velocity(), glm::vec3(0.0f));
    steps(100); // the hammer lands on it meanwhile
    EXPECT_EQ(rb->transform().position(), frozenPos);
    EXPECT_EQ(rb->transform().rotation(), frozenRot);
    EXPECT_EQ(rb->velocity(), glm::vec3(0.0f));
    EXPECT_EQ(rb->angularVelocity(), glm::vec3(0.0f));
    EXPECT_LT(find("Hammer").transform().position().y, frozenPos.y + 1.1f) << "the hammer is resting on it";
    rb->setVelocity({0, 50, 0}); // ignored while frozen
    steps(1);
    EXPECT_EQ(rb->transform().position(), frozenPos);

    rb->setKinematic(false);
    EXPECT_EQ(rb->transform().position(), frozenPos) << "no jump on release";
    EXPECT_EQ(rb->velocity(), glm::vec3(0.0f)) << "no stored motion";
    steps(1);
    glm::vec3 afterOne = rb->transform().position();
    // One step of gravity moves it about 4 mm. The upward 50 set while frozen would have moved it
    // 1 m, so this limit shows that it was dropped.
    EXPECT_LT(glm::distance(afterOne, frozenPos), 0.05f);
    steps(25);
    EXPECT_LT(rb->transform().position().y, frozenPos.y - 0.5f) << "falls on from where it stood";
    // The sideways 3 m/s from before the freeze would have carried it about 1.5 m in these 26
    // steps.
    EXPECT_NEAR(rb->transform().position().x, frozenPos.x, 0.3f);
}

TEST_F(RigidbodyTest, SettingTheTransformTeleportsTheBody) {
    build([](Scene& s) {
        groundBox(s, {0, 0, 0});
        dynamicBox(s, "Box", {0, 0.5f, 0});
    });
    Rigidbody* rb = find("Box").getComponent<Rigidbody>();
    steps(20);
    // The body is lying on the ground when it is moved. One step later it may have fallen only
    // millimetres from 10, so the step has to start from the new position instead of writing the
    // old one back.
    rb->transform().setPosition({5, 10, 5});
    steps(1);
    EXPECT_NEAR(rb->transform().position().x, 5.0f, 1e-4f);
    EXPECT_NEAR(rb->transform().position().y, 10.0f, 0.05f);
    steps(150);
    EXPECT_NEAR(rb->transform().position().y, 0.5f, 0.05f) << "lands again where it was put";
    EXPECT_NEAR(rb->transform().position().z, 5.0f, 1e-3f);
}

TEST_F(RigidbodyTest, LayersThatDoNotCollidePassThrough) {
    struct Case {
        int bodyLayer, groundLayer;
        bool collide;
    };
    // Covers a pair left colliding, the same pair switched off, a layer against itself and a pair
    // with layer 0.
    for (Case c : {Case{8, 9, true}, Case{8, 9, false}, Case{8, 8, false}, Case{0, 9, false}}) {
        SCOPED_TRACE("layers " + std::to_string(c.bodyLayer) + "/" + std::to_string(c.groundLayer) +
                     (c.collide ? " collide" : " do not collide"));
        Engine e;
        e.physics().setLayerCollision(c.bodyLayer, c.groundLayer, c.collide);
        e.addScene("S", [&](Scene& s) {
            groundBox(s, {0, 0, 0}).layer = c.groundLayer;
            dynamicBox(s, "Box", {0, 3, 0}).layer = c.bodyLayer;
        });
        e.loadSceneNow("S");
        e.runFrames(100, 0.02f);
        float y = e.findObject("Box")->transform().position().y;
        if (c.collide)
            EXPECT_NEAR(y, 0.5f, 0.05f);
        else
            EXPECT_LT(y, -5.0f);
        EXPECT_EQ(e.physics().layersCollide(c.bodyLayer, c.groundLayer), c.collide);
        EXPECT_EQ(e.physics().layersCollide(c.groundLayer, c.bodyLayer), c.collide)
            << "the matrix is symmetric";
    }
}

TEST_F(RigidbodyTest, ChangingTheMatrixWhileBodiesAreTouchingTakesEffect) {
    build([](Scene& s) {
        groundBox(s, {0, 0, 0}).layer = 3;
        dynamicBox(s, "Box", {0, 0.5f, 0}).layer = 5;
    });
    steps(50);
    ASSERT_NEAR(find("Box").transform().position().y, 0.5f, 0.05f);
    // The box already rests on the ground, so the change has to reach an existing contact and a
    // body that has stopped moving, not just new pairs.
    engine.physics().setLayerCollision(3, 5, false);
    steps(100);
    EXPECT_LT(find("Box").transform().position().y, -5.0f);
}

TEST_F(RigidbodyTest, DisablingTheBodyLeavesItsColliderAsStaticGeometry) {
    build([](Scene& s) {
        groundBox(s, {0, 0, 0});
        dynamicBox(s, "Shelf", {0, 0.5f, 0}, {2, 1, 2});
        dynamicBox(s, "Box", {0, 3, 0});
    });
    steps(10);
    Rigidbody* shelf = find("Shelf").getComponent<Rigidbody>();
    shelf->setEnabled(false);
    // The shelf's top is now 1.0 + 0.5 = 1.5. After 10 steps the box is still near 2.8 with its
    // underside near 2.3, so the lift does not push into it; it comes to rest at 1.5 + 0.5 = 2.
    find("Shelf").transform().setPosition({0, 1.0f, 0}); // lifted, and stays there: static now
    steps(150);
    EXPECT_NEAR(find("Shelf").transform().position().y, 1.0f, 1e-5f);
    EXPECT_NEAR(find("Box").transform().position().y, 2.0f, 0.05f) << "rests on the now static shelf";
}

TEST_F(RigidbodyTest, DestroyingBodiesAndCollidersMidRunIsSafe) {
    build([](Scene& s) {
        groundBox(s, {0, 0, 0});
        for (int i = 0; i < 6; ++i)
            dynamicBox(s, "Box" + std::to_string(i), {float(i) * 0.3f, 1.0f + i * 1.2f, 0});
        auto& capsule = s.createObject("Capsule");
        capsule.transform().setPosition({3, 2, 0});
        capsule.addComponent<CapsuleCollider>();
        capsule.addComponent<Rigidbody>();
    });
    steps(30);
    find("Box2").destroyNow();
    find("Box4").getComponent<BoxCollider>()->object().destroy();
    find("Capsule").getComponent<CapsuleCollider>()->setEnabled(false);
    steps(100);
    EXPECT_NEAR(find("Box0").transform().position().y, 0.5f, 0.1f);
    EXPECT_LT(find("Capsule").transform().position().y, -5.0f) << "no collider left: falls through";
    engine.loadSceneNow("Physics"); // a reload replaces everything
    steps(10);
    EXPECT_NE(engine.findObject("Box2"), nullptr);
}
