#include "track/HitGround.h"
#include "platform/engine/Engine.h"
#include "platform/render/ParticleSystem.h"

namespace {
constexpr float kDustSpeed = 5.0f; // units per second; exactly this is too slow for dust
}

void HitGround::onStart() {
    // A scene that names any wheel means all of them; an empty list stays empty and never dusts.
    if (!wheelCol.empty()) {
        wheelCol.clear();
        for (eng::WheelProbe* w : object().getComponentsInChildren<eng::WheelProbe>())
            wheelCol.emplace_back(w);
    }
    if (!playerRigid)
        if (eng::SceneObject* player = engine().findTagged("Player"))
            playerRigid = player->getComponent<eng::Rigidbody>();
}

void HitGround::onPhysicsStep() {
    // Any wheel on the ground counts: a vehicle on two wheels over a crest still throws dust.
    bool any = false;
    for (const eng::Ref<eng::WheelProbe>& w : wheelCol)
        if (w && w->isGrounded()) any = true;
    isGrounded = any;
}

void HitGround::onFrame() {
    if (playerRigid) {
        playerSpeed = glm::length(playerRigid->velocity());
    } else {
        playerSpeed = 0.0f;
        if (!warnedNoBody_) log().warn("HitGround on '" + name() + "' has no rigid body to measure");
        warnedNoBody_ = true;
    }
    BlowDust();
}

void HitGround::BlowDust() {
    bool dust = isGrounded && playerSpeed > kDustSpeed;
    for (const eng::Ref<eng::SceneObject>& fx : dustFx) {
        if (!fx) continue;
        auto* ps = fx->getComponent<eng::ParticleSystem>();
        if (!ps) continue;
        if (dust)
            ps->play();
        else
            ps->stop();
    }
}
