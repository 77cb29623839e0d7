#pragma once
#include "platform/core/Component.h"
#include "platform/ui/Ui.h"

// The coin counter of a scene: shows the balance and keeps it under "HightScore". Checkpoints, scoring
// waypoints and rewarded videos add through it; the garage spends from `score` directly.
class ScoreManager : public eng::Component {
  public:
    int score = 0;
    eng::Ref<eng::Text> scoreText;

    // The counter of the loaded scene; looked up again once the cached one is gone. Null when the scene
    // has none.
    static ScoreManager* Instance(eng::Engine& engine);

    void AddScore(int newScoreValue);
    void MinusScore(int newvalue);

    // Forgets the cached counter, for tests that start a fresh engine.
    static void resetStatics() { _Insatance.reset(); }

    void onStart() override;
    void onFrame() override;

  private:
    void UpdateScore();

    static inline eng::Ref<ScoreManager> _Insatance;
    bool reportedMissingText_ = false;
};
