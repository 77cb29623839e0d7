#pragma once
#include <filesystem>
#include <vector>

// The game's installed data, found from where its binary is: <prefix>/games/../share/offroad once
// installed, <build>/share/offroad in the build tree. Empty when neither is there.
std::filesystem::path gameDataDirectory();

// The gamepad mapping files to add to SDL's own database, in order: the game's, then the player's
// in `saves` (a later line wins for the same pad). Only files that exist.
std::vector<std::filesystem::path> controllerMappingFiles(const std::filesystem::path& saves);
