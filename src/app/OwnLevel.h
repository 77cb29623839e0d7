#pragma once
#include <optional>
#include <string>

// Reads a player's level file (`--level-file`) and puts it into the level table as the own level.
// Returns the one line that refuses it: "<file>: <field>: <reason>", or none.
std::optional<std::string> loadOwnLevel(const std::string& path);
