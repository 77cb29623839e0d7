#include "replay/GhostCar.h"
#include "content/MeshBuild.h"
#include "content/Scenes.h"
#include "content/VehicleLooks.h"
#include "data/LevelTable.h"
#include "data/VehicleCatalogue.h"
#include "platform/engine/Engine.h"
#include "platform/render/MeshRenderer.h"
#include "platform/vehicle/VehicleController.h"
#include "play/GameMaster.h"
#include "play/HudGuide.h"
#include "progress/CurrentLevel.h"
#include "progress/Keys.h"
#include "replay/BoardGhost.h"
#include "replay/ContentHash.h"
#include "replay/GoldRun.h"
#include "replay/RecordedGame.h"
#include "replay/ReplayLibrary.h"
#include "replay/ReplayPlayer.h"

// Defined here, where eng::Engine is a complete type, as the unique_ptr needs to delete it.
GhostCar::~GhostCar() = default;

void GhostCar::onCreate() {
    // Taken at creation, not when the run arrives, so a run that loads two seconds late first
    // catches up on those two seconds.
    levelStart_ = time().time;
}

void GhostCar::onStart() {
    // A run picked from the board to race drives in place of the best one, whatever the settings say.
    if (run == Run::Best) {
        if (const boardghost::Picked* raced = boardghost::picked(currentlevel::get())) {
            raced_ = *raced;
            if (engine().renderSettings().seen) drive(raced->run);
            return;
        }
    }
    // Where no frame is drawn nobody sees a ghost: its game, a second level in memory, is not played
    // (the complete panel's word on a raced run needs only its time).
    if (!engine().renderSettings().seen) return;
    if (prefs().getString(kGhostsOnKey) == keys::False) return;
    if (run == Run::Gold && prefs().getString(keys::GoldGhost) != keys::True) return;
    auto* library = engine().first<ReplayLibrary>();
    if (!library) return;
    const int level = currentlevel::get();
    eng::Ref<GhostCar> self(this);
    if (run == Run::Best) {
        library->loadBest(level, replay::contentHash(engine()), [self](std::optional<replay::Replay> r) {
            if (self && r) self->drive(std::move(*r));
        });
        return;
    }
    const data::Level* row = data::findLevel(level);
    if (!row || row->medals.gold <= 0) return;
    const auto gold = std::uint32_t(row->medals.gold);
    library->loadGold(level, replay::contentHash(engine()), [self, gold](std::optional<replay::Replay> r) {
        if (self && r) self->drive(std::move(*r), replay::goldPace(*r, gold));
    });
}

void GhostCar::drive(replay::Replay recorded, double pace) {
    stop();
    run_ = std::move(recorded);
    pace_ = pace > 0.0 ? pace : 1.0;
    next_ = 0;
    // The ghost's own game, in its own engine and store; nothing of it reaches this one.
    ghost_ = std::make_unique<eng::Engine>();
    ghost_->renderSettings().seen = false; // only its vehicle's pose is shown, by this game
    replay::registerRecordedGame(*ghost_);
    const auto level = currentlevel::get();
    std::string why = replay::startPlayback(*ghost_, run_);
    currentlevel::set(level);
    if (!why.empty()) {
        log().write("Ghost not shown: " + why);
        ghost_.reset();
        return;
    }
    const bool gold = run == Run::Gold;
    eng::SceneObject& m = content::buildVehicleModel(engine().activeScene(), nullptr, run_.vehicle,
                                                     gold ? "Gold Ghost" : "Ghost");
    for (eng::MeshRenderer* r : m.getComponentsInChildren<eng::MeshRenderer>(true)) {
        auto see = std::make_shared<eng::Material>(*r->commonMaterial());
        see->name += " ghost";
        // The gold run's ghost is told apart by its colour.
        if (gold)
            see->color = glm::vec4(glm::mix(glm::vec3(see->color), glm::vec3(1.0f, 0.78f, 0.2f), 0.7f), 1.0f);
        see->color.a = opacity;
        r->setCommonMaterial(see);
    }
    const data::VehicleLook& look = data::vehicle(run_.vehicle).look;
    lift_ = look.wheelRadius + look.body.y * 0.5f;
    model_ = &m;
    m.setActive(false); // shown once it stands where the run stood
}

// Runs the ghost's game up to this game's time in the level, then shows where its vehicle is. Both
// clocks are the attempts' own: until this level's go the ghost waits at its start lights as the
// player does, and when the player pauses the ghost stands too.
void GhostCar::onLateFrame() {
    // The complete panel says how the player's time stands against the raced run's.
    if (raced_ && !told_) {
        HudGuide* guide = engine().first<HudGuide>();
        if (guide && guide->finished() && guide->ghostText) {
            guide->ghostText->text = boardghost::comparison(guide->elapsedMs(), *raced_);
            told_ = true;
        }
    }
    if (!ghost_) return;
    const GameMaster* mine = engine().first<GameMaster>();
    auto due = [&] {
        const GameMaster* theirs = ghost_->first<GameMaster>();
        if (!mine || !theirs)
            return ghost_->time().time - run_.startTime < (time().time - levelStart_) * pace_;
        if (!theirs->clockStarted())
            return mine->clockStarted() || ghost_->time().time - run_.startTime < time().time - levelStart_;
        return theirs->timeDriven() < mine->timeDriven() * pace_;
    };
    while (next_ < run_.frames.size() && due())
        replay::playFrame(*ghost_, run_, next_++);
    auto* car = ghost_->first<eng::VehicleController>();
    eng::SceneObject* m = model_.get();
    if (!car || !m) return;
    const eng::Transform& t = car->transform();
    m->transform().setPositionAndRotation(t.transformPoint({0.0f, -lift_, 0.0f}), t.rotation());
    if (!m->switchedOn()) m->setActive(true);
}

void GhostCar::onDisable() {
    stop();
}

void GhostCar::stop() {
    if (!ghost_) return;
    const auto level = currentlevel::get();
    ghost_.reset();
    currentlevel::set(level);
}
