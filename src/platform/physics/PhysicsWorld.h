#pragma once
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/Ref.h"

class btActionInterface;
class btBroadphaseInterface;
class btCollisionConfiguration;
class btCollisionDispatcher;
class btCollisionObject;
class btConstraintSolver;
class btDiscreteDynamicsWorld;
class btGhostPairCallback;
class btOverlapFilterCallback;
class btVector3;

namespace eng {

class Collider;
class Runtime;
class Rigidbody;

constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

struct RaycastHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float distance = 0.0f;
    Collider* collider = nullptr;
};

enum class TriggerQuery { Ignore, Hit };

// The Bullet world of the engine. Components register themselves as they are enabled; the Bullet
// objects behind them are made (or remade) lazily, at the next step or query, so the order in which
// a scene's objects wake does not matter.
//
// One step: objects moved by game code are teleported, Bullet steps once, dynamic bodies write their
// pose back, and then the trigger overlaps are diffed against the previous step and delivered.
// No game code runs while Bullet is inside its step.
class PhysicsWorld {
  public:
    explicit PhysicsWorld(Runtime& runtime);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void step(float dt);
    void sceneUnloaded();

    glm::vec3 gravity() const { return gravity_; }
    void setGravity(glm::vec3 g);

    // The layer matrix: both directions at once. Everything collides with everything by default.
    void setLayerCollision(int a, int b, bool collide);
    bool layersCollide(int a, int b) const;
    std::uint32_t collisionMask(int layer) const; // the layers that `layer` collides with

    // The closest hit between two points, against objects on layers in `layerMask`. Triggers are
    // skipped unless asked for; `ignore` skips one body (a camera looking past its own vehicle).
    std::optional<RaycastHit> raycast(glm::vec3 from, glm::vec3 to, std::uint32_t layerMask = kAllLayers,
                                      TriggerQuery triggers = TriggerQuery::Ignore,
                                      const Rigidbody* ignore = nullptr);

    // The same query as it stands, without bringing pending objects in first: safe while Bullet is
    // stepping (a vehicle's wheel rays).
    std::optional<RaycastHit> rayTest(glm::vec3 from, glm::vec3 to, std::uint32_t layerMask,
                                      TriggerQuery triggers, const btCollisionObject* ignore) const;
    // The same answer as rayTest with TriggerQuery::Ignore, for the many short rays of wheels: asked
    // of a tree of the static solids alone, without the level's many triggers.
    std::optional<RaycastHit> solidRayTest(glm::vec3 from, glm::vec3 to, std::uint32_t layerMask,
                                           const btCollisionObject* ignore) const;

    // Makes the Bullet objects of everything registered since the last step, now.
    void flush();

    long steps() const { return steps_; }
    std::size_t triggerPairCount() const { return overlaps_.size(); }

    // For the vehicle package: actions that live as long as a body. Actions run at the start of each
    // step, in the order they were added.
    void addAction(Rigidbody& body, btActionInterface& action);
    void removeAction(btActionInterface& action);
    bool hasAction(const btActionInterface& action) const;

    // Called by the components.
    void add(Rigidbody& body);
    void remove(Rigidbody& body);
    void changed(Rigidbody& body);
    void setKinematic(Rigidbody& body, bool kinematic);
    void add(Collider& collider);
    void remove(Collider& collider);
    void changed(Collider& collider);

  private:
    struct OverlapKey {
        int trigger;
        int other;
        auto operator<=>(const OverlapKey&) const = default;
    };
    struct Overlap {
        Ref<Collider> trigger;
        Ref<Collider> other;
    };
    struct BoundAction {
        Rigidbody* body;
        btActionInterface* action;
    };
    class Filter;
    struct Solids;

    void place(Collider& c);
    void unplace(Collider& c);
    void rebuild(Rigidbody& rb);
    void destroyBody(Rigidbody& rb);
    void insertBody(Rigidbody& rb);
    void insertObject(Collider& c);
    void readdAll();
    void syncTransforms();
    void writeBack();
    void collectOverlaps(std::map<OverlapKey, Overlap>& out);
    void dispatch(const Overlap& o, bool enter);
    void forgetOverlaps(const Collider& c);
    void markSubtreeColliders(Rigidbody& rb);
    static RaycastHit hitOf(glm::vec3 from, glm::vec3 to, float fraction, const btCollisionObject* object,
                            const btVector3& point, const btVector3& normal, int childIndex);

    Runtime& runtime_;
    std::unique_ptr<btCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btBroadphaseInterface> broadphase_;
    std::unique_ptr<btConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
    std::unique_ptr<btOverlapFilterCallback> filter_;
    std::unique_ptr<btGhostPairCallback> ghostPairs_;

    glm::vec3 gravity_{0.0f, -9.81f, 0.0f};
    std::array<std::uint32_t, 32> layerMatrix_;
    bool readdAll_ = false;

    // Registration order, which is also the order Bullet sees things in: deterministic.
    std::vector<Rigidbody*> bodies_;
    std::vector<Collider*> colliders_;
    std::vector<Ref<Rigidbody>> dirtyBodies_;
    std::vector<Ref<Collider>> dirtyColliders_;
    std::vector<BoundAction> actions_;
    std::map<OverlapKey, Overlap> overlaps_;
    mutable std::unique_ptr<Solids> solids_;
    unsigned solidsVersion_ = 1; // moves on with every static solid added, moved or taken away
    long steps_ = 0;
    bool stepping_ = false;
};

} // namespace eng
