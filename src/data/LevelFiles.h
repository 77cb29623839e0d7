#pragma once
#include <span>
#include <string_view>

// The level files the game ships (data/levels/), built into it so that the game, its replay checks
// and the games service all drive the same levels wherever they are installed.
namespace data {

struct LevelFileText {
    std::string_view name; // "05.json", "level.schema.json"
    std::string_view bytes;
};
std::span<const LevelFileText> shippedLevelFiles();

} // namespace data
