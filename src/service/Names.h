#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace svc {

// Player names: 3 to 16 characters of ASCII letters, digits, '_', '-' and single inner spaces.
// Returns why a name is refused, or nothing when it may be used.
std::optional<std::string> nameProblem(std::string_view name);

// What a name looks like to a reader: case folded and look-alike characters merged (0/o, 1/l/i, 5/s,
// rn/m, cl/d, u/v/w/vv, separators dropped), so "Rock_Hopper" and "r0ckhopper" cannot both exist.
// Changing it needs a schema step that folds the stored names again (see Migrations.cpp).
std::string nameKey(std::string_view name);

} // namespace svc
