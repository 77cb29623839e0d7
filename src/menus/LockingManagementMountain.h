#pragma once
#include "platform/core/Component.h"

#include <cstdint>

// The level-selection screen. Holds the process-wide selected level number.
class LockingManagementMountain : public eng::Component {
public:
    // The level the current driving scene plays; 1 when the process starts, never saved.
    static inline std::int32_t LevelNumberM = 1;
};
