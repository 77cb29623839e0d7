#pragma once
#include "data/LevelFiles.h"
#include "data/LevelTable.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading level files: a file is checked against the published schema (data/levels/level.schema.json),
// then for what the schema cannot say (a limit of no time, medals out of order, a first waypoint past
// the end of its scene's route), and refused with one line naming the file, the field and the reason.
namespace data {

inline constexpr int kLevelFileFormat = 1;

// The schema the files are checked against, as shipped.
const nlohmann::json& levelSchema();

struct LevelFileResult {
    std::optional<Level> level;
    std::string refusal; // "<file>: <field>: <reason>" when refused
};
// One file: `file` is how the refusal names it.
LevelFileResult readLevelFile(std::string_view file, std::string_view text);

struct LevelSet {
    std::vector<Level> levels;         // by number, the garage drive last
    std::vector<std::string> refusals; // one line for each file refused
};
// A whole set: each file read, then the set checked together (a number or a scene's local index given
// twice, a second garage drive, a garage drive that does not follow the levels): the later file is
// refused and the others play on. The schema file among them is passed over; `folder` prefixes the
// names in refusals.
LevelSet readLevelSet(std::span<const LevelFileText> files, std::string_view folder);

} // namespace data
