#pragma once
#include <cstdint>

// The level the current driving scene plays: one number for the whole process, 1 when it starts,
// never saved. The level selection keeps it under its own name (LevelNumberM); everything else reads
// and writes it here.
namespace currentlevel {

inline std::int32_t number = 1;

inline std::int32_t get() {
    return number;
}
inline void set(std::int32_t level) {
    number = level;
}

} // namespace currentlevel
