#include "replay/RecordedGame.h"
#include "content/Scenes.h"
#include "replay/GhostCar.h"
#include "replay/ReplayRecorder.h"

namespace replay {

void addRecording(eng::SceneObject& gameManager) {
    gameManager.addComponent<ReplayRecorder>();
    gameManager.addComponent<GhostCar>();
    gameManager.addComponent<GhostCar>().run = GhostCar::Run::Gold;
}

void registerRecordedGame(eng::Engine& engine) {
    content::registerGame(engine, addRecording);
}

} // namespace replay
