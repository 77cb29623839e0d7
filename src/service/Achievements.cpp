#include "service/Achievements.h"

#include <algorithm>

namespace svc {

namespace {

struct Definition {
    const char* code;
    const char* title;
    const char* text; // "{n}" stands for the target
    Counter counter;
    std::int64_t target;
};

// The achievements, as data: each over one named counter.
constexpr Definition kDefinitions[] = {
    {"first_win", "First finish", "Win any level", Counter::TrailsWon, 1},
    {"ten_levels", "Trail regular", "Win ten different levels", Counter::LevelsWon, 10},
    {"all_hills", "Hill master", "Win every hill level", Counter::HillLevelsWon, kEveryOne},
    {"all_mountains", "Summit master", "Win every mountain level", Counter::MountainLevelsWon, kEveryOne},
    {"all_levels", "Every trail", "Win all {n} levels", Counter::LevelsWon, kEveryOne},
    {"garage_drive", "Test drive", "Finish the garage drive", Counter::GarageDriveWon, 1},
    {"first_gold", "Golden", "Beat a gold time", Counter::GoldTimes, 1},
    {"gold_ten", "Gold rush", "Beat the gold time on ten levels", Counter::GoldTimes, 10},
    {"road_only", "Clean line", "Win a level without leaving the road", Counter::CleanWins, 1},
    {"quick", "In a hurry", "Win a level in under half its time limit", Counter::QuickWins, 1},
    {"every_vehicle", "Fleet driver", "Win a level with each of the {n} vehicles", Counter::VehiclesWonWith,
     kEveryOne},
    {"km_100", "Long haul", "Drive 100 km in verified runs and free drive", Counter::KmDriven, 100},
    {"free_drive_hour", "Sunday driver", "Spend an hour in free drive", Counter::FreeDriveSeconds, 3600},
    {"full_garage", "Collector", "Own every vehicle", Counter::VehiclesOwned, kEveryOne},
};

// As many as there are of what a counter counts; 0 for a count with no end (distance, time).
std::int64_t everyOne(Counter counter, const LevelRules& rules) {
    std::int64_t hills = 0, mountains = 0;
    for (int level = 1; level <= rules.lastLevel(); ++level)
        ++(rules.mountainLevel(level) ? mountains : hills);
    switch (counter) {
    case Counter::TrailsWon:
        return rules.garageDrive();
    case Counter::LevelsWon:
        return rules.lastLevel();
    case Counter::HillLevelsWon:
        return hills;
    case Counter::MountainLevelsWon:
        return mountains;
    case Counter::GarageDriveWon:
        return 1;
    case Counter::GoldTimes:
    case Counter::QuickWins:
        return rules.levelCount();
    case Counter::VehiclesWonWith:
    case Counter::VehiclesOwned:
        return rules.vehicles;
    case Counter::CleanWins:
    case Counter::KmDriven:
    case Counter::FreeDriveSeconds:
        return 0;
    }
    return 0;
}

std::string withTarget(std::string text, std::int64_t target) {
    if (auto at = text.find("{n}"); at != std::string::npos) text.replace(at, 3, std::to_string(target));
    return text;
}

} // namespace

const char* counterName(Counter counter) {
    switch (counter) {
    case Counter::TrailsWon:
        return "trails_won";
    case Counter::LevelsWon:
        return "levels_won";
    case Counter::HillLevelsWon:
        return "hill_levels_won";
    case Counter::MountainLevelsWon:
        return "mountain_levels_won";
    case Counter::GarageDriveWon:
        return "garage_drive_won";
    case Counter::GoldTimes:
        return "gold_times";
    case Counter::CleanWins:
        return "clean_wins";
    case Counter::QuickWins:
        return "quick_wins";
    case Counter::VehiclesWonWith:
        return "vehicles_won_with";
    case Counter::KmDriven:
        return "km_driven";
    case Counter::FreeDriveSeconds:
        return "free_drive_seconds";
    case Counter::VehiclesOwned:
        return "vehicles_owned";
    }
    return "";
}

std::vector<AchievementDef> achievementDefs(const LevelRules& rules) {
    std::vector<AchievementDef> out;
    for (const Definition& d : kDefinitions) {
        const std::int64_t target = d.target == kEveryOne ? everyOne(d.counter, rules) : d.target;
        out.push_back({d.code, d.title, withTarget(d.text, target), d.counter, target});
    }
    return out;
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

// Every counter of one player, each worked out here and nowhere else.
class Counters {
  public:
    Counters(Db& db, std::int64_t player, const LevelRules& rules) : db_(db), player_(player) {
        for (const Row& r :
             db.query("SELECT level, MIN(time_ms) FROM runs WHERE player_id = ? GROUP BY level", {player})) {
            const int level = int(asInt(r[0]));
            const std::int64_t best = asInt(r[1]);
            if (level < 1 || level > rules.levelCount()) continue;
            ++trails_;
            if (level == rules.garageDrive()) {
                garageDrive_ = 1;
            } else {
                ++levels_;
                ++(rules.mountainLevel(level) ? mountains_ : hills_);
            }
            if (level < int(rules.goldMs.size()) && best <= rules.goldMs[std::size_t(level)]) ++golds_;
            if (level < int(rules.limitMs.size()) && best * 2 < rules.limitMs[std::size_t(level)]) ++quick_;
        }
    }

    std::int64_t value(Counter counter) {
        switch (counter) {
        case Counter::TrailsWon:
            return trails_;
        case Counter::LevelsWon:
            return levels_;
        case Counter::HillLevelsWon:
            return hills_;
        case Counter::MountainLevelsWon:
            return mountains_;
        case Counter::GarageDriveWon:
            return garageDrive_;
        case Counter::GoldTimes:
            return golds_;
        case Counter::QuickWins:
            return quick_;
        case Counter::CleanWins:
            return count(db_, "SELECT COUNT(*) FROM runs WHERE player_id = ? AND left_road = 0", {player_});
        case Counter::VehiclesWonWith:
            return count(db_, "SELECT COUNT(DISTINCT vehicle) FROM runs WHERE player_id = ?", {player_});
        case Counter::KmDriven:
            return kmDriven();
        case Counter::FreeDriveSeconds:
            return eventTotal(db_, player_, "free_drive_seconds");
        case Counter::VehiclesOwned:
            return count(db_,
                         "SELECT COALESCE(MAX(total), 0) FROM event_days WHERE player_id = ? AND kind = ?",
                         {player_, std::string("vehicles_owned")});
        }
        return 0;
    }

  private:
    std::int64_t kmDriven() {
        double metres = 0;
        if (auto rows =
                db_.query("SELECT COALESCE(SUM(distance_m), 0) FROM runs WHERE player_id = ?", {player_});
            !rows.empty())
            metres = std::holds_alternative<double>(rows[0][0]) ? std::get<double>(rows[0][0])
                                                                : double(asInt(rows[0][0]));
        metres += double(eventTotal(db_, player_, "free_drive_metres"));
        return std::int64_t(metres / 1000.0);
    }

    Db& db_;
    std::int64_t player_;
    std::int64_t trails_ = 0, levels_ = 0, hills_ = 0, mountains_ = 0, garageDrive_ = 0, golds_ = 0,
                 quick_ = 0;
};

} // namespace

std::vector<std::string> updateAchievements(Db& db, std::int64_t player, const LevelRules& rules,
                                            std::int64_t now) {
    Counters counters(db, player, rules);
    std::vector<std::string> unlocked;
    for (const AchievementDef& def : achievementDefs(rules)) {
        std::int64_t progress = std::min(counters.value(def.counter), def.target);
        auto old = db.query("SELECT progress, unlocked_at FROM achievements WHERE player_id = ? AND code = ?",
                            {player, std::string(def.code)});
        bool was = !old.empty() && !std::holds_alternative<std::nullptr_t>(old[0][1]);
        bool now_ = progress >= def.target;
        if (!old.empty() && asInt(old[0][0]) == progress) continue;
        Value at = was ? old[0][1] : (now_ ? Value(now) : Value(nullptr));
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

std::vector<AchievementState> achievementsOf(Db& db, std::int64_t player, const LevelRules& rules) {
    std::vector<AchievementState> out;
    for (AchievementDef& def : achievementDefs(rules)) {
        auto row = db.query("SELECT progress, unlocked_at FROM achievements WHERE player_id = ? AND code = ?",
                            {player, std::string(def.code)});
        out.push_back({std::move(def), row.empty() ? 0 : asInt(row[0][0]),
                       !row.empty() && !std::holds_alternative<std::nullptr_t>(row[0][1])});
    }
    return out;
}

} // namespace svc
