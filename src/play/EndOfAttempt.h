#pragma once
#include "platform/core/Component.h"
#include "play/GameMaster.h"

#include <string>

// The step that ends an attempt a moment after the finish, the goal or the water decided it: waits
// `seconds` of game time, then has the scene's level-play controller show `panel`. Without a
// controller, `owner` logs `missing`. A lost attempt tells the controller why (`reason`). Runs as one
// of `owner`'s timed sequences.
eng::TimedSequence showPanelAfter(eng::Component& owner, eng::Ref<GameMaster> master, float seconds,
                                  const char* panel, std::string missing,
                                  GameMaster::EndReason reason = GameMaster::EndReason::Unknown);
