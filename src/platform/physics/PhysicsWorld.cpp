#include "platform/physics/PhysicsWorld.h"
#include "platform/core/Runtime.h"
#include "platform/physics/BulletMath.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <algorithm>
#include <btBulletDynamicsCommon.h>
#include <cmath>

namespace eng {

namespace {

// Gives null for a null object or one without a user pointer, so callers check the result before
// reading it.
PhysicsTag* tagOf(const btCollisionObject* o) {
    return o ? static_cast<PhysicsTag*>(o->getUserPointer()) : nullptr;
}

bool isDynamic(const btCollisionObject* o) {
    // Kinematic bodies count as unable to move here, so a pair of them, or one against a static,
    // is not tested. The object must not be null.
    return !o->isStaticOrKinematicObject();
}

// World pose of a collider's shape origin.
btTransform colliderPose(Collider& c, const ShapeBuild& s) {
    Transform& t = c.transform();
    glm::quat r = t.rotation();
    // The offset already includes scale, so it needs just the rotation before it is added to the
    // position.
    return bt::pose(t.position() + r * s.offset, r);
}

// Damping that makes velocity decay by e^(-rate·t), in Bullet's per-second fraction.
float damping(float rate) {
    // Bullet multiplies velocity by (1 - d)^dt, so d = 1 - e^(-rate) yields e^(-rate * dt). A rate
    // of 0.5 gives d of about 0.39, and a negative rate counts as 0.
    return std::clamp(1.0f - std::exp(-std::max(rate, 0.0f)), 0.0f, 1.0f);
}

// A trigger's overlap counts only while the shapes actually interpenetrate; contact points also
// linger a little beyond touching.
constexpr float kTouching = 0.0f;

} // namespace

// Decides which pairs of Bullet objects may ever meet: the layer matrix, and the rules that keep
// static geometry out of trigger tests and out of tests with other things that cannot move.
class PhysicsWorld::Filter : public btOverlapFilterCallback {
  public:
    explicit Filter(const PhysicsWorld& w) : world_(w) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
        PhysicsTag* a = tagOf(o0);
        PhysicsTag* b = tagOf(o1);
        if (!a || !b) return (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) != 0;
        if (!world_.layersCollide(a->layer, b->layer)) return false;
        using K = PhysicsTag::Kind;
        if (a->kind == K::Trigger || b->kind == K::Trigger) {
            if (a->kind == K::Static || b->kind == K::Static) return false;
            // Two triggers can sense each other, but at least one of them has to ride on a body.
            if (!a->body && !b->body) return false;
            return a->body != b->body; // a body's own triggers do not sense it
        }
        if (a->kind == K::Body && a->body == b->body) return false;
        // Two objects that are both static or kinematic have nothing to resolve between them, so
        // they never form a pair.
        return isDynamic(o0) || isDynamic(o1);
    }

  private:
    const PhysicsWorld& world_;
};

namespace {

// Bullet's step makes again the bounds of every awake object. Here only bodies move by themselves:
// everything else is moved by game code, which updates its bounds there and then (syncTransforms),
// and a level's many triggers, kept awake to sense bodies asleep in them, would otherwise have
// theirs made again every step.
class StepWorld : public btDiscreteDynamicsWorld {
  public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void updateAabbs() override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
            if (btRigidBody* b = m_nonStaticRigidBodies[i]; b->isActive()) updateSingleAabb(b);
    }
};

} // namespace

// The static solids' bounds in a tree of their own, made again when they change.
struct PhysicsWorld::Solids {
    btDbvt tree;
    unsigned version = 0;
    long madeAt = 0;
    bool made = false;
    mutable btAlignedObjectArray<const btDbvtNode*> stack;
    std::vector<const btCollisionObject*> found;
};

PhysicsWorld::PhysicsWorld(Runtime& runtime) : runtime_(runtime) {
    // A level's pairs need a few hundred of each; past the pools Bullet takes them from the heap, and
    // Bullet's own 4,096 of each cost more to lay out than a whole checked run's other setup.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = 1024;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = 1024;
    config_ = std::make_unique<btDefaultCollisionConfiguration>(pools);
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<StepWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
    world_->setGravity(bt::vec(gravity_));
    filter_ = std::make_unique<Filter>(*this);
    world_->getPairCache()->setOverlapFilterCallback(filter_.get());
    ghostPairs_ = std::make_unique<btGhostPairCallback>();
    world_->getPairCache()->setInternalGhostPairCallback(ghostPairs_.get());
    layerMatrix_.fill(kAllLayers);
}

PhysicsWorld::~PhysicsWorld() {
    // Normally empty by now (scenes unload first); whatever is left leaves the world before it goes.
    while (!bodies_.empty())
        remove(*bodies_.back());
    while (!colliders_.empty())
        remove(*colliders_.back());
    actions_.clear();
}

void PhysicsWorld::setGravity(glm::vec3 g) {
    gravity_ = g;
    world_->setGravity(bt::vec(g));
    // Bullet's own setGravity passes over sleeping bodies, so each dynamic body that uses gravity
    // is given the new value here and woken to react to it.
    for (Rigidbody* rb : bodies_)
        if (rb->body_ && rb->useGravity && !rb->kinematic_) {
            rb->body_->setGravity(bt::vec(g));
            rb->body_->activate(true);
        }
}

void PhysicsWorld::setLayerCollision(int a, int b, bool collide) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        runtime_.log().warn("Physics: layer pair " + std::to_string(a) + ", " + std::to_string(b) +
                            " is outside 0..31; matrix unchanged");
        return;
    }
    // An unchanged pair returns early and spares the cost of adding all objects again.
    if (layersCollide(a, b) == collide) return;
    if (collide) {
        // The matrix is kept symmetric, so the order of the arguments does not matter: layers 3
        // and 5 set bit 5 in row 3 and bit 3 in row 5.
        layerMatrix_[a] |= 1u << b;
        layerMatrix_[b] |= 1u << a;
    } else {
        layerMatrix_[a] &= ~(1u << b);
        layerMatrix_[b] &= ~(1u << a);
    }
    // Pairs the broadphase already holds were judged by the old matrix.
    readdAll_ = true;
}

std::uint32_t PhysicsWorld::collisionMask(int layer) const {
    return (layer < 0 || layer > 31) ? 0u : layerMatrix_[layer];
}

bool PhysicsWorld::layersCollide(int a, int b) const {
    // A layer outside the matrix collides with nothing, and the check also keeps the index and the
    // shift in range.
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return (layerMatrix_[a] >> b) & 1u;
}

// ---- registration ----------------------------------------------------------------------------

void PhysicsWorld::add(Rigidbody& rb) {
    if (rb.registered_) return;
    rb.registered_ = true;
    bodies_.push_back(&rb);
    changed(rb);
    // Colliders below it that were static (or part of an outer body) now belong to it.
    markSubtreeColliders(rb);
}

void PhysicsWorld::markSubtreeColliders(Rigidbody& rb) {
    for (Collider* c : rb.object().getComponentsInChildren<Collider>())
        if (c->registered_) changed(*c);
}

void PhysicsWorld::remove(Rigidbody& rb) {
    if (!rb.registered_) return;
    // Copied first, because destroyBody empties the list and these colliders still need to find a
    // new home.
    std::vector<Ref<Collider>> parts = rb.parts_;
    destroyBody(rb);
    rb.registered_ = false;
    // A reference may still wait in dirtyBodies_; flush skips it because the flag is now clear.
    rb.dirty_ = false;
    std::erase(bodies_, &rb);
    // Its colliders become static, or parts of a body further up.
    for (auto& p : parts)
        if (Collider* c = p.get(); c && c->registered_) changed(*c);
    // Triggers riding on it lose their body.
    for (Collider* c : colliders_)
        if (c->tag_.body == &rb) changed(*c);
}

void PhysicsWorld::changed(Rigidbody& rb) {
    if (!rb.registered_ || rb.dirty_) return;
    // The flag keeps repeated changes from queueing the body again; flush clears it before
    // rebuilding.
    rb.dirty_ = true;
    dirtyBodies_.push_back(&rb);
}

void PhysicsWorld::add(Collider& c) {
    if (c.registered_) return;
    c.registered_ = true;
    colliders_.push_back(&c);
    changed(c);
}

void PhysicsWorld::remove(Collider& c) {
    if (!c.registered_) return;
    // Unregistered first, so the body it leaves does not gather it again.
    c.registered_ = false;
    c.dirty_ = false;
    // Comes before the erase and frees the collider's Bullet objects at once, rather than waiting
    // for flush.
    unplace(c);
    std::erase(colliders_, &c);
    forgetOverlaps(c);
}

void PhysicsWorld::changed(Collider& c) {
    if (!c.registered_ || c.dirty_) return;
    c.dirty_ = true;
    dirtyColliders_.push_back(&c);
}

void PhysicsWorld::forgetOverlaps(const Collider& c) {
    // A collider that leaves the world while inside a trigger delivers no exit.
    int id = c.instanceId();
    // The collider can stand on either side of a key, because a trigger can itself be the other
    // party of another trigger.
    std::erase_if(overlaps_, [&](const auto& kv) { return kv.first.trigger == id || kv.first.other == id; });
}

void PhysicsWorld::addAction(Rigidbody& body, btActionInterface& action) {
    if (hasAction(action)) return;
    // The action is stored as a plain pointer and runs from step(). It is dropped when its body is
    // destroyed, so it has to be added again for a new one.
    actions_.push_back({&body, &action});
}

void PhysicsWorld::removeAction(btActionInterface& action) {
    auto it = std::find_if(actions_.begin(), actions_.end(), [&](auto& a) { return a.action == &action; });
    if (it == actions_.end()) return;
    actions_.erase(it);
}

bool PhysicsWorld::hasAction(const btActionInterface& action) const {
    return std::any_of(actions_.begin(), actions_.end(), [&](auto& a) { return a.action == &action; });
}

// ---- making Bullet objects -------------------------------------------------------------------

void PhysicsWorld::flush() {
    // Bullet objects must not be replaced while the actions and the solver use them. The marks
    // stay queued for the next flush outside the step.
    if (stepping_) return;
    // Colliders first: they decide which bodies need a new compound.
    while (!dirtyColliders_.empty() || !dirtyBodies_.empty()) {
        std::vector<Ref<Collider>> colliders;
        // Swapping the list out lets place() queue more work without disturbing this loop; the
        // outer loop runs until both lists are empty.
        colliders.swap(dirtyColliders_);
        for (auto& r : colliders)
            if (Collider* c = r.get(); c && c->dirty_) {
                // Cleared before the work, so a change made during place() can queue the collider
                // again.
                c->dirty_ = false;
                if (c->registered_) place(*c);
            }
        std::vector<Ref<Rigidbody>> bodies;
        // Taken after the colliders are placed, so bodies they marked are rebuilt in this same
        // pass.
        bodies.swap(dirtyBodies_);
        for (auto& r : bodies)
            if (Rigidbody* rb = r.get(); rb && rb->dirty_) {
                rb->dirty_ = false;
                if (rb->registered_) rebuild(*rb);
            }
    }
    if (readdAll_) readdAll();
}

void PhysicsWorld::unplace(Collider& c) {
    if (c.object_) {
        if (c.role_ == Collider::Role::Static) ++solidsVersion_;
        world_->removeCollisionObject(c.object_.get());
        c.object_.reset();
        c.own_ = ShapeBuild{};
    }
    if (c.role_ == Collider::Role::Part && c.partOf_) {
        Rigidbody* rb = c.partOf_;
        c.partOf_ = nullptr;
        c.role_ = Collider::Role::None;
        // The compound still points at this collider's shape: rebuild it now, before the shape goes.
        if (rb->body_) rebuild(*rb);
        c.part_ = ShapeBuild{};
    }
    c.role_ = Collider::Role::None;
    c.tag_ = PhysicsTag{};
}

void PhysicsWorld::place(Collider& c) {
    Rigidbody* rb = c.attachedRigidbody();
    if (rb && !rb->registered_) rb = nullptr;
    Collider::Role role = c.isTrigger ? Collider::Role::Trigger
                          : rb        ? Collider::Role::Part
                                      : Collider::Role::Static;
    if (role == Collider::Role::Part && c.staticOnly()) {
        runtime_.log().warn("Physics: " + c.typeName() + " on '" + c.name() +
                            "' cannot move with a rigid body; left out of it");
        role = Collider::Role::None;
    }
    // A part that stays a part of the same body only needs its body rebuilt.
    if (role == Collider::Role::Part && c.role_ == Collider::Role::Part && c.partOf_ == rb) {
        changed(*rb);
        return;
    }
    unplace(c);
    if (role == Collider::Role::None) return;
    if (role == Collider::Role::Part) {
        c.role_ = Collider::Role::Part;
        c.partOf_ = rb;
        changed(*rb);
        return;
    }
    c.role_ = role;
    c.own_ = c.makeShape(c.transform().lossyScale());
    c.tag_.kind = role == Collider::Role::Trigger ? PhysicsTag::Kind::Trigger : PhysicsTag::Kind::Static;
    c.tag_.collider = &c;
    c.tag_.body = role == Collider::Role::Trigger ? rb : nullptr;
    c.tag_.layer = c.object().layer;
    if (role == Collider::Role::Trigger) {
        auto ghost = std::make_unique<btGhostObject>();
        ghost->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
        // Always awake, so it keeps sensing bodies that have gone to sleep inside it.
        ghost->setActivationState(DISABLE_DEACTIVATION);
        c.object_ = std::move(ghost);
    } else {
        c.object_ = std::make_unique<btCollisionObject>();
        c.object_->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    }
    c.object_->setCollisionShape(c.own_.get());
    c.object_->setUserPointer(&c.tag_);
    c.object_->setFriction(c.friction);
    c.object_->setRestitution(c.restitution);
    c.object_->setWorldTransform(colliderPose(c, c.own_));
    c.writtenVersion_ = c.transform().version();
    insertObject(c);
}

void PhysicsWorld::insertObject(Collider& c) {
    bool trigger = c.role_ == Collider::Role::Trigger;
    if (!trigger) ++solidsVersion_;
    int group = trigger ? btBroadphaseProxy::SensorTrigger : btBroadphaseProxy::StaticFilter;
    world_->addCollisionObject(c.object_.get(), group, btBroadphaseProxy::AllFilter);
}

void PhysicsWorld::destroyBody(Rigidbody& rb) {
    if (!rb.body_) return;
    // Actions refer to the body that is about to go, so they are dropped first. A rebuild keeps
    // the same btRigidBody and therefore keeps its actions.
    for (auto it = actions_.begin(); it != actions_.end();) {
        if (it->body == &rb) {
            it = actions_.erase(it);
        } else {
            ++it;
        }
    }
    // Kept on the component so that a body built later starts with the motion this one had.
    rb.velocity_ = bt::vec(rb.body_->getLinearVelocity());
    rb.angularVelocity_ = bt::vec(rb.body_->getAngularVelocity());
    world_->removeRigidBody(rb.body_.get());
    // The order follows the pointers: the body uses the compound, and the compound uses the part
    // shapes released below.
    rb.body_.reset();
    rb.compound_.reset();
    for (auto& p : rb.parts_)
        if (Collider* c = p.get()) {
            forgetOverlaps(*c);
            c->part_ = ShapeBuild{};
            if (c->role_ == Collider::Role::Part) c->role_ = Collider::Role::None;
            c->partOf_ = nullptr;
        }
    rb.parts_.clear();
}

void PhysicsWorld::rebuild(Rigidbody& rb) {
    Transform& t = rb.transform();
    glm::vec3 rbPos = t.position();
    glm::quat rbRot = t.rotation();
    glm::quat invRot = glm::inverse(rbRot);
    glm::vec3 com = rb.centerOfMass * t.lossyScale();

    bool existed = rb.body_ != nullptr;
    if (existed) {
        rb.velocity_ = bt::vec(rb.body_->getLinearVelocity());
        rb.angularVelocity_ = bt::vec(rb.body_->getAngularVelocity());
        world_->removeRigidBody(rb.body_.get());
    }
    // The old compound points at the parts' shapes; drop it before they are remade.
    auto compound = std::make_unique<btCompoundShape>(true, 4);
    if (rb.body_) rb.body_->setCollisionShape(compound.get());
    rb.compound_ = std::move(compound);
    for (auto& p : rb.parts_)
        if (Collider* c = p.get(); c && c->partOf_ != &rb) c->part_ = ShapeBuild{};

    rb.parts_.clear();
    for (Collider* c : rb.object().getComponentsInChildren<Collider>()) {
        if (!c->registered_ || c->isTrigger || c->staticOnly() || c->attachedRigidbody() != &rb) continue;
        // It was static, or part of a body further up, until now.
        if (c->object_ || (c->role_ == Collider::Role::Part && c->partOf_ && c->partOf_ != &rb)) unplace(*c);
        c->role_ = Collider::Role::Part;
        c->partOf_ = &rb;
        c->part_ = c->makeShape(c->transform().lossyScale());
        Transform& ct = c->transform();
        glm::quat relRot = invRot * ct.rotation();
        glm::vec3 relPos = invRot * (ct.position() + ct.rotation() * c->part_.offset - rbPos) - com;
        rb.compound_->addChildShape(bt::pose(relPos, relRot), c->part_.get());
        rb.parts_.push_back(c);
    }

    float mass = std::max(rb.mass, 1e-4f);
    btVector3 inertia(0, 0, 0);
    if (rb.compound_->getNumChildShapes() > 0)
        rb.compound_->calculateLocalInertia(mass, inertia);
    else
        inertia = btVector3(1, 1, 1) * mass * 0.1f;
    if (!rb.body_) {
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, rb.compound_.get(), inertia);
        rb.body_ = std::make_unique<btRigidBody>(info);
        ++rb.bodySerial_;
    } else {
        rb.body_->setMassProps(mass, inertia);
    }
    btRigidBody& body = *rb.body_;
    rb.tag_.kind = PhysicsTag::Kind::Body;
    rb.tag_.body = &rb;
    rb.tag_.collider = nullptr;
    rb.tag_.layer = rb.object().layer;
    body.setUserPointer(&rb.tag_);
    int flags = body.getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (rb.parts_.empty()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE; // a body without colliders
    body.setCollisionFlags(flags);
    if (!rb.parts_.empty()) {
        Collider& first = *rb.parts_.front();
        body.setFriction(first.friction);
        body.setRestitution(first.restitution);
    }
    body.setDamping(damping(rb.drag), damping(rb.angularDrag));
    btTransform pose = bt::pose(rbPos + rbRot * com, rbRot);
    body.setWorldTransform(pose);
    body.setInterpolationWorldTransform(pose);
    rb.writtenVersion_ = t.version();
    insertBody(rb);
    if (!rb.kinematic_) {
        body.setLinearVelocity(bt::vec(rb.velocity_));
        body.setAngularVelocity(bt::vec(rb.angularVelocity_));
    }
}

// Adds the body with its kinematic state applied; a state change needs a fresh broadphase entry,
// since the pairs it may form depend on whether it can move.
void PhysicsWorld::insertBody(Rigidbody& rb) {
    btRigidBody& body = *rb.body_;
    float mass = std::max(rb.mass, 1e-4f);
    int flags = body.getCollisionFlags();
    if (rb.kinematic_) {
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        body.clearForces();
        // Zero inverse mass: contacts and vehicle impulses cannot move or spin it.
        body.setMassProps(0.0f, btVector3(0, 0, 0));
        flags = (flags & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT;
        body.setCollisionFlags(flags);
        body.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        // Worked out again because a spell as a kinematic body leaves the mass and inertia at
        // zero.
        btVector3 inertia(1, 1, 1);
        if (rb.compound_->getNumChildShapes() > 0)
            rb.compound_->calculateLocalInertia(mass, inertia);
        else
            inertia *= mass * 0.1f;
        body.setMassProps(mass, inertia);
        body.setCollisionFlags(
            flags & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT));
        body.forceActivationState(rb.canSleep ? ACTIVE_TAG : DISABLE_DEACTIVATION);
        body.setDeactivationTime(0);
    }
    // The world-space inertia depends on the local inertia and the rotation, so it is refreshed
    // after the mass properties have changed.
    body.updateInertiaTensor();
    if (rb.useGravity)
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    else
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    world_->addRigidBody(
        &body, rb.kinematic_ ? btBroadphaseProxy::KinematicFilter : btBroadphaseProxy::DefaultFilter,
        btBroadphaseProxy::AllFilter);
    // Comes after addRigidBody, which can apply the world's gravity itself, and after the mass is
    // set, since Bullet stores gravity as a force scaled by mass.
    body.setGravity(rb.useGravity && !rb.kinematic_ ? bt::vec(gravity_) : btVector3(0, 0, 0));
}

void PhysicsWorld::setKinematic(Rigidbody& rb, bool kinematic) {
    // Without a body there is nothing to switch; rebuild applies the kinematic state when it makes
    // one.
    if (!rb.body_) return;
    btRigidBody& body = *rb.body_;
    world_->removeRigidBody(&body);
    if (kinematic) {
        rb.velocity_ = rb.angularVelocity_ = glm::vec3(0.0f);
    } else {
        // Released from where it stands, at rest: no jump, no stored motion.
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        body.setInterpolationWorldTransform(body.getWorldTransform());
        body.setInterpolationLinearVelocity(btVector3(0, 0, 0));
        body.setInterpolationAngularVelocity(btVector3(0, 0, 0));
    }
    // insertBody reads rb.kinematic_ rather than the argument, so the caller must already have
    // stored the same value there.
    insertBody(rb);
}

void PhysicsWorld::readdAll() {
    readdAll_ = false;
    for (Rigidbody* rb : bodies_)
        if (rb->body_) {
            // Removing an object discards its cached pairs, and adding it again makes the filter
            // judge them by the current matrix.
            world_->removeRigidBody(rb->body_.get());
            insertBody(*rb);
        }
    for (Collider* c : colliders_)
        if (c->object_) {
            world_->removeCollisionObject(c->object_.get());
            insertObject(*c);
        }
}

// ---- the step ----------------------------------------------------------------------------------

void PhysicsWorld::syncTransforms() {
    for (Rigidbody* rb : bodies_) {
        if (!rb->body_) continue;
        Transform& t = rb->transform();
        if (rb->tag_.layer != rb->object().layer) {
            rb->tag_.layer = rb->object().layer;
            world_->removeRigidBody(rb->body_.get());
            insertBody(*rb);
        }
        if (t.version() == rb->writtenVersion_) continue;
        // Moved by game code: a teleport, velocity kept.
        glm::vec3 com = rb->centerOfMass * t.lossyScale();
        btTransform pose = bt::pose(t.position() + t.rotation() * com, t.rotation());
        rb->body_->setWorldTransform(pose);
        rb->body_->setInterpolationWorldTransform(pose);
        world_->updateSingleAabb(rb->body_.get());
        if (!rb->kinematic_) rb->body_->activate(true);
        rb->writtenVersion_ = t.version();
    }
    for (Collider* c : colliders_) {
        if (!c->object_) continue;
        if (c->tag_.layer != c->object().layer) {
            c->tag_.layer = c->object().layer;
            world_->removeCollisionObject(c->object_.get());
            insertObject(*c);
        }
        if (c->transform().version() == c->writtenVersion_) continue;
        if (c->role_ == Collider::Role::Static) ++solidsVersion_;
        c->object_->setWorldTransform(colliderPose(*c, c->own_));
        world_->updateSingleAabb(c->object_.get());
        c->writtenVersion_ = c->transform().version();
    }
}

void PhysicsWorld::writeBack() {
    for (Rigidbody* rb : bodies_) {
        // Kinematic bodies take their pose from the transform, and sleeping ones have not moved,
        // so neither is written.
        if (!rb->body_ || rb->kinematic_ || !rb->body_->isActive()) continue;
        const btTransform& pose = rb->body_->getWorldTransform();
        glm::quat r = bt::quat(pose.getRotation());
        Transform& t = rb->transform();
        glm::vec3 com = rb->centerOfMass * t.lossyScale();
        // Undoes the centre-of-mass shift: the body's origin minus the rotated offset is the
        // object's position.
        t.setPositionAndRotation(bt::vec(pose.getOrigin()) - r * com, r);
        rb->writtenVersion_ = t.version();
    }
}

void PhysicsWorld::step(float dt) {
    // Pending objects are built before transforms are synced, so both work on the current set of
    // bodies and colliders.
    flush();
    syncTransforms();
    stepping_ = true;
    // Actions push their bodies before the solver runs, so a vehicle resting on its springs reads
    // as at rest (Bullet's own action pass comes after integration, leaving the spring's last push
    // in the velocity).
    for (auto& a : actions_)
        a.action->updateAction(world_.get(), dt);
    // One fixed step per call: the engine owns the accumulator.
    world_->stepSimulation(dt, 0, dt);
    stepping_ = false;
    ++steps_;
    // Runs before the trigger calls, so their handlers see the poses this step produced.
    writeBack();

    std::map<OverlapKey, Overlap> now;
    collectOverlaps(now);
    // Both lists are complete before any handler runs, because a handler may remove colliders and
    // so change overlaps_.
    std::vector<Overlap> exits, enters;
    for (auto& [k, o] : overlaps_)
        if (!now.count(k)) exits.push_back(o);
    for (auto& [k, o] : now)
        if (!overlaps_.count(k)) enters.push_back(o);
    // Stored before dispatching, so a collider removed by a handler is forgotten from the new set
    // rather than the old one.
    overlaps_ = std::move(now);
    // Exits first, so a teleport from one volume into another reads in the order it happened.
    for (auto& o : exits)
        dispatch(o, false);
    for (auto& o : enters)
        dispatch(o, true);
}

void PhysicsWorld::collectOverlaps(std::map<OverlapKey, Overlap>& out) {
    btOverlappingPairCache* cache = world_->getPairCache();
    btManifoldArray manifolds;
    for (Collider* t : colliders_) {
        if (t->role_ != Collider::Role::Trigger || !t->object_) continue;
        auto* ghost = static_cast<btGhostObject*>(t->object_.get());
        for (int i = 0; i < ghost->getNumOverlappingObjects(); ++i) {
            btCollisionObject* other = ghost->getOverlappingObject(i);
            PhysicsTag* tag = tagOf(other);
            if (!tag) continue;
            // The ghost's list holds objects whose bounding boxes overlap. The pair leads to the
            // contact points, which show whether the shapes really meet.
            btBroadphasePair* pair =
                cache->findPair(ghost->getBroadphaseHandle(), other->getBroadphaseHandle());
            if (!pair || !pair->m_algorithm) continue;
            // getAllContactManifolds appends to the array, so the last pair's entries have to be
            // cleared first.
            manifolds.resize(0);
            pair->m_algorithm->getAllContactManifolds(manifolds);
            for (int m = 0; m < manifolds.size(); ++m) {
                btPersistentManifold* man = manifolds[m];
                // Bullet may store the two objects in either order, and this decides which of the
                // two child indices belongs to the other object.
                bool otherIs0 = man->getBody0() == other;
                for (int p = 0; p < man->getNumContacts(); ++p) {
                    const btManifoldPoint& pt = man->getContactPoint(p);
                    if (pt.getDistance() > kTouching) continue;
                    Collider* oc = tag->collider;
                    if (tag->kind == PhysicsTag::Kind::Body) {
                        int index = otherIs0 ? pt.m_index0 : pt.m_index1;
                        auto& parts = tag->body->parts_;
                        // Contacts without a usable child index fall back to the first part, so
                        // the body is still reported.
                        if (index < 0 || index >= int(parts.size())) index = 0;
                        oc = parts.empty() ? nullptr : parts[index].get();
                    }
                    if (!oc) continue;
                    OverlapKey key{t->instanceId(), oc->instanceId()};
                    // Two triggers meet once, not once from each side.
                    if (tag->kind == PhysicsTag::Kind::Trigger && key.other < key.trigger)
                        std::swap(key.trigger, key.other);
                    // Several contact points between the same two colliders make one entry, so
                    // handlers get a single call per change.
                    if (!out.count(key)) {
                        // Triggers 7 and 4 both end up under the key (4, 7). Seen from 7 the key
                        // was swapped, so the stored colliders are swapped to match it.
                        bool swapped = key.trigger != t->instanceId();
                        out.emplace(key, swapped ? Overlap{oc, t} : Overlap{t, oc});
                    }
                }
            }
        }
    }
}

// The trigger's object (and the body it rides on) hears about the other collider; the other's
// object (and its body's object) hears about the trigger. Only started, enabled components.
void PhysicsWorld::dispatch(const Overlap& o, bool enter) {
    Collider* trigger = o.trigger.get();
    Collider* other = o.other.get();
    if (!trigger || !other) return;
    struct Target {
        Ref<SceneObject> object;
        Ref<Collider> about;
    };
    std::vector<Target> targets;
    auto addTarget = [&](SceneObject* obj, Collider* about) {
        if (!obj) return;
        for (auto& t : targets)
            if (t.object == obj && t.about == about) return;
        targets.push_back({obj, about});
    };
    auto bodyObject = [](Collider* c) -> SceneObject* {
        Rigidbody* rb = c->attachedRigidbody();
        return rb && &rb->object() != &c->object() ? &rb->object() : nullptr;
    };
    addTarget(&trigger->object(), other);
    addTarget(bodyObject(trigger), other);
    addTarget(&other->object(), trigger);
    addTarget(bodyObject(other), trigger);

    const char* hook = enter ? "onTriggerEnter" : "onTriggerExit";
    for (auto& t : targets) {
        SceneObject* obj = t.object.get();
        if (!obj) continue;
        std::vector<Ref<Component>> comps;
        for (auto& c : obj->components())
            comps.emplace_back(c.get());
        for (auto& r : comps) {
            Component* c = r.get();
            Collider* about = t.about.get();
            if (!c || !about || !c->started() || !c->liveAndEnabled()) continue;
            runtime_.guarded(c, hook, [&] {
                if (enter)
                    c->onTriggerEnter(*about);
                else
                    c->onTriggerExit(*about);
            });
        }
    }
}

void PhysicsWorld::sceneUnloaded() {
    // Everything of the old scene has left through onDisable; drop what is left of it.
    std::erase_if(overlaps_, [](const auto& kv) { return !kv.second.trigger || !kv.second.other; });
    std::erase_if(dirtyColliders_, [](const Ref<Collider>& r) { return !r; });
    std::erase_if(dirtyBodies_, [](const Ref<Rigidbody>& r) { return !r; });
}

// ---- queries -----------------------------------------------------------------------------------

namespace {

// Finds the nearest hit among the objects the layer, trigger and ignore rules allow. Hits on boxes
// and hits reported by Bullet share m_closestHitFraction, so the nearest wins whatever order they
// come in.
class RayFilter : public btCollisionWorld::ClosestRayResultCallback {
  public:
    RayFilter(const btVector3& from, const btVector3& to, std::uint32_t mask, bool triggers,
              const btCollisionObject* ignore)
        : ClosestRayResultCallback(from, to), mask_(mask), triggers_(triggers), ignore_(ignore) {
        m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        PhysicsTag* tag = tagOf(o);
        if (!tag || o == ignore_) return false;
        if (tag->kind == PhysicsTag::Kind::Trigger && !triggers_) return false;
        if (tag->kind == PhysicsTag::Kind::Body &&
            (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE))
            return false;
        if (!((mask_ >> (tag->layer & 31)) & 1u)) return false;
        // Bullet's iterative ray-versus-convex test misses or lands centimetres off on large boxes
        // (ground slabs, floors): boxes are answered exactly here and skipped by Bullet.
        if (o->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            // Bullet declares this method const, yet the hit has to be recorded. Boxes inside a
            // body's compound do not come this way, since the object's shape is then the compound.
            const_cast<RayFilter*>(this)->hitBox(*o);
            return false;
        }
        return true;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        // For a compound, Bullet reports the child's index in the triangle field; rayTest uses it
        // to find the part of a body.
        childIndex = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
    }
    int childIndex = -1;

  private:
    // Slab test in the box's own frame; a ray that starts inside does not hit it.
    void hitBox(const btCollisionObject& o) {
        auto* box = static_cast<const btBoxShape*>(o.getCollisionShape());
        btVector3 half = box->getHalfExtentsWithMargin();
        btTransform inv = o.getWorldTransform().inverse();
        // The ray is kept as start plus full displacement, so t runs from 0 to 1 and is the same
        // fraction in box and world space.
        btVector3 a = inv(m_rayFromWorld), d = inv(m_rayToWorld) - a;
        btScalar enter = 0, leave = 1;
        int axis = -1;
        btScalar sign = 0;
        for (int i = 0; i < 3; ++i) {
            // A ray parallel to this pair of faces cannot cross them: it misses if it starts
            // outside them, and otherwise the other axes decide.
            if (std::abs(d[i]) < 1e-9f) {
                if (a[i] < -half[i] || a[i] > half[i]) return;
                continue;
            }
            // With half = 1, a = -5 and d = 10, t0 is 0.4 and t1 is 0.6, so the ray enters through
            // the negative face with sign -1.
            btScalar t0 = (-half[i] - a[i]) / d[i], t1 = (half[i] - a[i]) / d[i];
            btScalar s = -1;
            // Travelling in the negative direction meets the positive face first, so the times
            // swap and the normal flips.
            if (t0 > t1) {
                std::swap(t0, t1);
                s = 1;
            }
            if (t0 > enter) {
                enter = t0;
                axis = i;
                sign = s;
            }
            leave = std::min(leave, t1);
            // Entering one pair of faces after leaving another means the ray passes the box by.
            if (enter > leave) return;
        }
        // No axis was set if the ray starts inside, and a hit no nearer than the best so far is
        // dropped.
        if (axis < 0 || enter >= m_closestHitFraction) return;
        btVector3 n(0, 0, 0);
        n[axis] = sign;
        // Lowering the fraction also makes Bullet discard farther hits on objects it tests later.
        m_closestHitFraction = enter;
        m_collisionObject = &o;
        m_hitNormalWorld = o.getWorldTransform().getBasis() * n;
        m_hitPointWorld.setInterpolate3(m_rayFromWorld, m_rayToWorld, enter);
        // Clears an index left by an earlier, farther hit on a compound.
        childIndex = -1;
    }

    std::uint32_t mask_;
    bool triggers_;
    const btCollisionObject* ignore_;
};

} // namespace

std::optional<RaycastHit> PhysicsWorld::raycast(glm::vec3 from, glm::vec3 to, std::uint32_t layerMask,
                                                TriggerQuery triggers, const Rigidbody* ignore) {
    // Applies pending changes and moved transforms first, so the ray sees the scene as it is now
    // rather than as the last step left it.
    flush();
    syncTransforms();
    return rayTest(from, to, layerMask, triggers, ignore ? ignore->bulletBody() : nullptr);
}

namespace {

// What a ray met: the closest hit's fraction, object, point, normal and part.
struct RayMet {
    btScalar fraction = 1;
    const btCollisionObject* object = nullptr;
    btVector3 point, normal;
    int childIndex = -1;
};

// Shapes whose ray test finds the same closest hit whatever closest hit the callback held before:
// a hit counts only when strictly nearer, and nothing else hangs on what came first.
bool answersAlone(int shapeType) {
    return shapeType == TERRAIN_SHAPE_PROXYTYPE || shapeType == TRIANGLE_MESH_SHAPE_PROXYTYPE ||
           shapeType == SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE || shapeType == EMPTY_SHAPE_PROXYTYPE;
}

bool rayMeetsBox(const btVector3& from, const btVector3& to, const btVector3& lo, const btVector3& hi) {
    btScalar enter = 0, leave = 1;
    for (int i = 0; i < 3; ++i) {
        btScalar d = to[i] - from[i];
        if (std::abs(d) < 1e-12f) {
            if (from[i] < lo[i] || from[i] > hi[i]) return false;
            continue;
        }
        btScalar t0 = (lo[i] - from[i]) / d, t1 = (hi[i] - from[i]) / d;
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave) return false;
    }
    return true;
}

// Bounds a little wider than the broadphase's, so nothing it would try is left out by rounding.
constexpr btScalar kSolidSlack = 0.05f;

} // namespace

std::optional<RaycastHit> PhysicsWorld::solidRayTest(glm::vec3 from, glm::vec3 to, std::uint32_t layerMask,
                                                     const btCollisionObject* ignore) const {
    if (glm::length(to - from) < 1e-6f) return std::nullopt;
    auto everything = [&] { return rayTest(from, to, layerMask, TriggerQuery::Ignore, ignore); };
    const btVector3 a = bt::vec(from), b = bt::vec(to);
    // A body the ray may meet: Bullet's answer, since a body's parts are tested in an order of its own.
    for (const Rigidbody* rb : bodies_) {
        const btCollisionObject* o = rb->body_.get();
        if (!o || o == ignore || !o->getBroadphaseHandle()) continue;
        RayFilter probe(a, b, layerMask, false, ignore);
        const btBroadphaseProxy* p = o->getBroadphaseHandle();
        const btVector3 slack(kSolidSlack, kSolidSlack, kSolidSlack);
        if (probe.needsCollision(const_cast<btBroadphaseProxy*>(p)) &&
            rayMeetsBox(a, b, p->m_aabbMin - slack, p->m_aabbMax + slack))
            return everything();
    }
    if (!solids_) solids_ = std::make_unique<Solids>();
    Solids& s = *solids_;
    if (!s.made || s.version != solidsVersion_) {
        // Solids that move again and again are left to Bullet's own tree, which follows them anyway.
        if (s.made && steps_ - s.madeAt < 30) return everything();
        s.tree.clear();
        const btVector3 slack(kSolidSlack, kSolidSlack, kSolidSlack);
        for (const Collider* c : colliders_) {
            if (c->role_ != Collider::Role::Static || !c->object_ || !c->object_->getBroadphaseHandle())
                continue;
            const btBroadphaseProxy* p = c->object_->getBroadphaseHandle();
            s.tree.insert(btDbvtVolume::FromMM(p->m_aabbMin - slack, p->m_aabbMax + slack), c->object_.get());
        }
        s.tree.optimizeTopDown();
        s.version = solidsVersion_;
        s.madeAt = steps_;
        s.made = true;
    }
    struct Collect : btDbvt::ICollide {
        std::vector<const btCollisionObject*>* out;
        void Process(const btDbvtNode* leaf) override {
            out->push_back(static_cast<const btCollisionObject*>(leaf->data));
        }
    } collect;
    s.found.clear();
    collect.out = &s.found;
    btVector3 dir = b - a;
    dir.normalize();
    btVector3 inverse;
    unsigned signs[3];
    for (int i = 0; i < 3; ++i) {
        inverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
        signs[i] = inverse[i] < 0;
    }
    s.tree.rayTestInternal(s.tree.m_root, a, b, inverse, signs, dir.dot(b - a), btVector3(0, 0, 0),
                           btVector3(0, 0, 0), s.stack, collect);

    // Each solid on its own; the nearest wins. Two at exactly the same distance would be settled by
    // the order Bullet's tree happens to hold them in: that is left to it.
    btTransform fromT, toT;
    fromT.setIdentity();
    fromT.setOrigin(a);
    toT.setIdentity();
    toT.setOrigin(b);
    RayMet best;
    for (const btCollisionObject* o : s.found) {
        RayFilter one(a, b, layerMask, false, ignore);
        auto* co = const_cast<btCollisionObject*>(o);
        if (one.needsCollision(co->getBroadphaseHandle())) {
            if (!answersAlone(o->getCollisionShape()->getShapeType())) return everything();
            btCollisionWorld::rayTestSingle(fromT, toT, co, co->getCollisionShape(), co->getWorldTransform(),
                                            one);
        }
        if (!one.hasHit()) continue;
        if (best.object && one.m_closestHitFraction == best.fraction) return everything();
        if (best.object && one.m_closestHitFraction > best.fraction) continue;
        best = {one.m_closestHitFraction, one.m_collisionObject, one.m_hitPointWorld, one.m_hitNormalWorld,
                one.childIndex};
    }
    if (!best.object) return std::nullopt;
    return hitOf(from, to, best.fraction, best.object, best.point, best.normal, best.childIndex);
}

std::optional<RaycastHit> PhysicsWorld::rayTest(glm::vec3 from, glm::vec3 to, std::uint32_t layerMask,
                                                TriggerQuery triggers,
                                                const btCollisionObject* ignore) const {
    if (glm::length(to - from) < 1e-6f) return std::nullopt;
    RayFilter cb(bt::vec(from), bt::vec(to), layerMask, triggers == TriggerQuery::Hit, ignore);
    world_->rayTest(bt::vec(from), bt::vec(to), cb);
    if (!cb.hasHit()) return std::nullopt;
    return hitOf(from, to, cb.m_closestHitFraction, cb.m_collisionObject, cb.m_hitPointWorld,
                 cb.m_hitNormalWorld, cb.childIndex);
}

RaycastHit PhysicsWorld::hitOf(glm::vec3 from, glm::vec3 to, float fraction, const btCollisionObject* object,
                               const btVector3& point, const btVector3& normal, int childIndex) {
    RaycastHit hit;
    hit.point = bt::vec(point);
    hit.normal = glm::normalize(bt::vec(normal));
    hit.distance = glm::length(to - from) * fraction;
    if (PhysicsTag* tag = tagOf(object)) {
        if (tag->kind == PhysicsTag::Kind::Body) {
            auto& parts = tag->body->parts_;
            int i = (childIndex >= 0 && childIndex < int(parts.size())) ? childIndex : 0;
            hit.collider = parts.empty() ? nullptr : parts[i].get();
        } else {
            hit.collider = tag->collider;
        }
    }
    return hit;
}

} // namespace eng
