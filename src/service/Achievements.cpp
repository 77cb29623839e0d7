/*
 * Turns a player's stored runs and reported event totals into progress on a fixed list of
 * achievements. An update recounts from the database rather than adding to earlier progress, caps
 * the result at the target and writes a row just when it differs from the stored number. Reading
 * the states back does no counting, so they are as fresh as the last update. The code strings tie
 * the parts together: they select the counting rule and key the stored rows.
 */
#include "service/Achievements.h"

#include <algorithm>

namespace svc {

// Built on first use and kept until the program ends, so AchievementState can hold pointers into
// it. A code needs its own branch in progressOf, since an unknown one yields 0, and its target
// must use that branch's unit: 100 is kilometres, 3600 is seconds.
const std::vector<AchievementDef>& achievementDefs() {
    static const std::vector<AchievementDef> defs{
        {"first_win", "First finish", "Win any level", 1},
        {"ten_levels", "Trail regular", "Win ten different levels", 10},
        {"all_hills", "Hill master", "Win every hill level", 14},
        {"all_mountains", "Summit master", "Win every mountain level", 14},
        {"all_levels", "Every trail", "Win all 28 levels", 28},
        {"garage_drive", "Test drive", "Finish the garage drive", 1},
        {"first_gold", "Golden", "Beat a gold time", 1},
        {"gold_ten", "Gold rush", "Beat the gold time on ten levels", 10},
        {"road_only", "Clean line", "Win a level without leaving the road", 1},
        {"quick", "In a hurry", "Win a level in under half its time limit", 1},
        {"every_vehicle", "Fleet driver", "Win a level with each of the five vehicles", 5},
        {"km_100", "Long haul", "Drive 100 km in verified runs and free drive", 100},
        {"free_drive_hour", "Sunday driver", "Spend an hour in free drive", 3600},
        {"full_garage", "Collector", "Own every vehicle", 5},
    };
    return defs;
}

namespace {

std::int64_t count(Db& db, const char* sql, const std::vector<Value>& params) {
    return optInt(db.query(sql, params)).value_or(0);
}

// Adds up one kind of event over all its days; COALESCE turns the NULL sum of a player with no
// such rows into 0.
std::int64_t eventTotal(Db& db, std::int64_t player, const char* kind) {
    return count(db, "SELECT COALESCE(SUM(total), 0) FROM event_days WHERE player_id = ? AND kind = ?",
                 {player, std::string(kind)});
}

} // namespace

std::vector<std::string> updateAchievements(Db& db, std::int64_t player, const LevelRules& rules,
                                            std::int64_t now) {
    // Any run on a level counts as a win, and repeats of a level count once. Both ends are
    // included, so 15 to 28 spans 14 levels.
    auto levelsWon = [&](int from, int to) {
        return count(db,
                     "SELECT COUNT(DISTINCT level) FROM runs WHERE player_id = ? AND level BETWEEN ? AND ?",
                     {player, std::int64_t(from), std::int64_t(to)});
    };
    std::int64_t golds = 0, quick = 0;
    // Grouping leaves one best time per level, so both counters count levels, not runs.
    for (const Row& r :
         db.query("SELECT level, MIN(time_ms) FROM runs WHERE player_id = ? GROUP BY level", {player})) {
        int level = int(asInt(r[0]));
        std::int64_t best = asInt(r[1]);
        // The bounds check comes before the indexing, so a level the rules don't cover adds
        // nothing. Equalling the gold time is enough.
        if (level > 0 && level < int(rules.goldMs.size()) && best <= rules.goldMs[level]) ++golds;
        // Doubling the time avoids rounding half of an odd limit. With a limit of 60000 ms, 29999
        // counts and 30000 does not.
        if (level > 0 && level < int(rules.limitMs.size()) && best * 2 < rules.limitMs[level]) ++quick;
    }
    double metres = 0;
    // The sum may arrive as a double or, when COALESCE supplies its literal 0, as an integer, so
    // both are accepted.
    if (auto rows = db.query("SELECT COALESCE(SUM(distance_m), 0) FROM runs WHERE player_id = ?", {player});
        !rows.empty())
        metres = std::holds_alternative<double>(rows[0][0]) ? std::get<double>(rows[0][0])
                                                            : double(asInt(rows[0][0]));
    metres += double(eventTotal(db, player, "free_drive_metres"));

    auto progressOf = [&](const std::string& code) -> std::int64_t {
        if (code == "first_win") return levelsWon(1, 29);
        if (code == "ten_levels" || code == "all_levels") return levelsWon(1, 28);
        if (code == "all_hills") return levelsWon(1, 14);
        if (code == "all_mountains") return levelsWon(15, 28);
        if (code == "garage_drive") return levelsWon(29, 29);
        if (code == "first_gold" || code == "gold_ten") return golds;
        if (code == "road_only")
            return count(db, "SELECT COUNT(*) FROM runs WHERE player_id = ? AND left_road = 0", {player});
        if (code == "quick") return quick;
        if (code == "every_vehicle")
            return count(db, "SELECT COUNT(DISTINCT vehicle) FROM runs WHERE player_id = ?", {player});
        // Part kilometres are cut off: 99999 m gives 99, one short of the target.
        if (code == "km_100") return std::int64_t(metres / 1000.0);
        if (code == "free_drive_hour") return eventTotal(db, player, "free_drive_seconds");
        // The highest daily total is taken, not the sum: days with 3 and 5 give 5, where adding
        // them would give 8.
        if (code == "full_garage")
            return count(db,
                         "SELECT COALESCE(MAX(total), 0) FROM event_days WHERE player_id = ? AND kind = ?",
                         {player, std::string("vehicles_owned")});
        return 0;
    };

    std::vector<std::string> unlocked;
    for (const AchievementDef& def : achievementDefs()) {
        std::int64_t progress = std::min(progressOf(def.code), def.target);
        auto old = db.query("SELECT progress, unlocked_at FROM achievements WHERE player_id = ? AND code = ?",
                            {player, std::string(def.code)});
        bool was = !old.empty() && !std::holds_alternative<std::nullptr_t>(old[0][1]);
        bool now_ = progress >= def.target;
        // The cap makes this skip finished achievements too: after ten levels, an eleventh win
        // still gives 10, equal to the stored value.
        if (!old.empty() && asInt(old[0][0]) == progress) continue;
        // An earlier unlock time is carried over, so an achievement once unlocked stays so even if
        // the recount comes out lower.
        Value at = was ? old[0][1] : (now_ ? Value(now) : Value(nullptr));
        // The first update stores a row even for progress 0. Later ones keep the higher of the old
        // and new progress.
        if (old.empty())
            db.exec("INSERT INTO achievements (player_id, code, progress, unlocked_at) VALUES (?, ?, ?, ?)",
                    {player, std::string(def.code), progress, at});
        else
            db.exec("UPDATE achievements SET progress = ?, unlocked_at = ? WHERE player_id = ? AND code = ?",
                    {std::max(progress, asInt(old[0][0])), at, player, std::string(def.code)});
        if (now_ && !was) unlocked.push_back(def.code);
    }
    return unlocked;
}

std::vector<AchievementState> achievementsOf(Db& db, std::int64_t player) {
    std::vector<AchievementState> out;
    for (const AchievementDef& def : achievementDefs()) {
        auto row = db.query("SELECT progress, unlocked_at FROM achievements WHERE player_id = ? AND code = ?",
                            {player, std::string(def.code)});
        out.push_back({&def, row.empty() ? 0 : asInt(row[0][0]),
                       !row.empty() && !std::holds_alternative<std::nullptr_t>(row[0][1])});
    }
    return out;
}

} // namespace svc
