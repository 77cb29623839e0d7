/*
 * Fires rays through small built scenes and compares hit point, normal, distance and collider with
 * values worked out from the geometry. Scenes are built first and queried through the engine's
 * physics world without running frames, except where malformed terrain is stepped for a while
 * before it is queried. Random rays come from fixed seeds, so a failure can be repeated.
 */
#include "PhysicsTestScene.h"

#include <cmath>
#include <random>

using namespace eng;
using namespace physics_test;

namespace {

using RaycastTest = PhysicsScene;

float hills(float x, float z) {
    return 3.0f * std::sin(x * 0.11f) * std::cos(z * 0.07f) + 0.05f * x;
}

} // namespace

TEST_F(RaycastTest, HeightAtIsTheSurfaceTheRaysHit) {
    // Coarse cells and steep hills, so a different split of the cells would show.
    build([](Scene& s) {
        auto& t = s.createObject("Terrain");
        // Sample (0, 0) sits at the object's position, so the grid covers x from -50 to 50 and z
        // from -30 to 70, and every height is raised by 2. The random points below stay 1 m inside
        // these edges.
        t.transform().setPosition({-50, 2, -30});
        terrain(t, 21, 100.0f, hills);
    });
    auto* field = find("Terrain").getComponent<HeightfieldCollider>();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(-49.0f, 49.0f), z(-29.0f, 69.0f);
    for (int i = 0; i < 300; ++i) {
        float px = x(rng), pz = z(rng);
        auto h = field->heightAt(px, pz);
        ASSERT_TRUE(h);
        auto hit = engine.physics().raycast({px, 50, pz}, {px, -50, pz});
        ASSERT_TRUE(hit) << px << ", " << pz;
        EXPECT_NEAR(hit->point.y, *h, 2e-3f) << px << ", " << pz;
        EXPECT_EQ(hit->collider, field);
        // The slope of hills is at most about 0.38 along x and 0.21 along z, which keeps the true
        // normal's y above 0.9; this looser bound catches a flipped or badly tilted normal.
        EXPECT_GT(hit->normal.y, 0.5f);
    }
    // At the samples themselves, exactly the given heights.
    EXPECT_NEAR(*field->heightAt(-50, -30), 2.0f + hills(0, 0), 1e-4f);
    EXPECT_NEAR(*field->heightAt(50, 70), 2.0f + hills(100, 100), 1e-4f);
    EXPECT_FALSE(field->heightAt(-51, 0)) << "outside the grid";
    EXPECT_FALSE(field->heightAt(0, 71));
}

TEST_F(RaycastTest, MalformedTerrainIsLoggedAndHasNoSurface) {
    build([](Scene& s) {
        auto& h = s.createObject("Terrain").addComponent<HeightfieldCollider>();
        h.columns = 10;
        h.rows = 10;
        h.size = {10, 10};
        h.heights.assign(50, 1.0f); // half the samples
        dynamicBox(s, "Box", {5, 5, 5});
    });
    steps(50);
    EXPECT_FALSE(find("Terrain").getComponent<HeightfieldCollider>()->heightAt(5, 5));
    // The falling box may be in the ray's way, so a hit is allowed as long as it is not the
    // terrain. The second cast runs only if the first one hit, which keeps an empty result from
    // being read.
    EXPECT_FALSE(engine.physics().raycast({5, 10, 5}, {5, -10, 5}) &&
                 engine.physics().raycast({5, 10, 5}, {5, -10, 5})->collider ==
                     find("Terrain").getComponent<HeightfieldCollider>());
    EXPECT_TRUE(engine.log().containsSubstring("HeightfieldCollider on 'Terrain'"));
}

TEST_F(RaycastTest, FindsTheClosestColliderOnTheAskedLayers) {
    build([](Scene& s) {
        groundBox(s, {0, 0, 0}).layer = 1;
        auto& shelf = s.createObject("Shelf");
        shelf.layer = 2;
        shelf.transform().setPosition({0, 3, 0});
        shelf.addComponent<BoxCollider>().size = {2, 0.5f, 2};
        auto& sensor = s.createObject("Sensor");
        sensor.transform().setPosition({0, 6, 0});
        auto& box = sensor.addComponent<BoxCollider>();
        box.isTrigger = true;
        box.size = {2, 2, 2};
        // A body whose collider sits on a child: the hit names the child's collider.
        auto& body = s.createObject("Body");
        body.transform().setPosition({10, 5, 0});
        body.addComponent<Rigidbody>().useGravity = false;
        auto& part = s.createObject("Part", &body);
        part.transform().setLocalPosition({0, -1, 0});
        part.addComponent<BoxCollider>();
    });
    PhysicsWorld& w = engine.physics();
    auto top = w.raycast({0, 10, 0}, {0, -10, 0});
    ASSERT_TRUE(top);
    EXPECT_EQ(&top->collider->object(), &find("Shelf"));
    // The shelf's top is its centre at 3 plus half of 0.5, and the ray starts at 10, so the
    // distance is 10 - 3.25 = 6.75. The sensor above is passed over because triggers are ignored
    // by default.
    EXPECT_NEAR(top->point.y, 3.25f, 1e-3f);
    EXPECT_NEAR(top->distance, 6.75f, 1e-3f);
    EXPECT_NEAR(top->normal.y, 1.0f, 1e-4f);

    // The mask has one bit per layer; bit 1 leaves only the ground, though the shelf is nearer.
    auto groundOnly = w.raycast({0, 10, 0}, {0, -10, 0}, 1u << 1);
    ASSERT_TRUE(groundOnly);
    EXPECT_EQ(&groundOnly->collider->object(), &find("Ground"));

    auto withTriggers = w.raycast({0, 10, 0}, {0, -10, 0}, kAllLayers, TriggerQuery::Hit);
    ASSERT_TRUE(withTriggers);
    EXPECT_EQ(&withTriggers->collider->object(), &find("Sensor"));

    // This ray ends at 8, above the sensor's top at 7 and the shelf's at 3.25.
    EXPECT_FALSE(w.raycast({0, 10, 0}, {0, 8, 0})) << "stops short";
    EXPECT_FALSE(w.raycast({0, 10, 0}, {0, -10, 0}, 1u << 7)) << "nothing on layer 7";

    auto part = w.raycast({10, 10, 0}, {10, -10, 0});
    ASSERT_TRUE(part);
    EXPECT_EQ(&part->collider->object(), &find("Part"));
    // The body is at 5, the part 1 lower, and the default box reaches 0.5 above its centre: 5 - 1
    // + 0.5 = 4.5.
    EXPECT_NEAR(part->point.y, 4.5f, 1e-3f);
    auto past = w.raycast({10, 10, 0}, {10, -10, 0}, kAllLayers, TriggerQuery::Ignore,
                          find("Body").getComponent<Rigidbody>());
    ASSERT_TRUE(past);
    EXPECT_EQ(&past->collider->object(), &find("Ground")) << "looks past the ignored body";
}

TEST_F(RaycastTest, LargeAndTurnedBoxesAreHitExactly) {
    // Ground slabs kilometres wide; a ramp turned about two axes.
    build([](Scene& s) {
        groundBox(s, {0, 0, 0}, {4000, 1, 4000});
        auto& ramp = s.createObject("Ramp");
        ramp.transform().setPositionAndRotation({0, 20, 0}, Transform::fromEuler({20, 35, 0}));
        ramp.addComponent<BoxCollider>().size = {6, 2, 10};
    });
    PhysicsWorld& w = engine.physics();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> across(-1900.0f, 1900.0f);
    for (int i = 0; i < 200; ++i) {
        float x = across(rng), z = across(rng);
        if (std::abs(x) < 20 && std::abs(z) < 20) continue;
        auto hit = w.raycast({x, 1.2f, z}, {x, -0.5f, z});
        ASSERT_TRUE(hit) << x << ", " << z;
        EXPECT_NEAR(hit->point.y, 0.0f, 1e-4f);
        EXPECT_NEAR(hit->normal.y, 1.0f, 1e-5f);
    }
    EXPECT_FALSE(w.raycast({0, -0.2f, 0}, {0, -10, 0})) << "a ray starting inside does not hit";

    Transform& ramp = find("Ramp").transform();
    // Local y = 1 is the top face of a box 2 high. The ray follows the ramp's own up axis, so it
    // must hit exactly this point with that axis as the normal, however the box is turned.
    glm::vec3 top = ramp.transformPoint({1.0f, 1.0f, -2.0f});
    auto hit = w.raycast(top + ramp.up() * 5.0f, top - ramp.up() * 5.0f);
    ASSERT_TRUE(hit);
    EXPECT_LT(glm::distance(hit->point, top), 1e-3f);
    EXPECT_GT(glm::dot(hit->normal, ramp.up()), 0.9999f);
}
