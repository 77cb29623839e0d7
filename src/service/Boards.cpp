#include "service/Boards.h"

#include <algorithm>
#include <chrono>

namespace svc {
namespace {

// Counts are kept at three widths, each a hundred times the last: 10 ms, 1 s and 100 s on a level
// (1 s, 100 s and 10^4 s on the total), so a rank sums under a hundred rows of each and counts the
// few players in its own smallest bucket.
constexpr int kTiers = 3;
std::int64_t baseWidth(int board) {
    return board == kTotalBoard ? 1000 : 10;
}
std::int64_t widthOf(int board, int tier) {
    std::int64_t w = baseWidth(board);
    for (int i = 0; i < tier; ++i)
        w *= 100;
    return w;
}

void bump(Db& db, int board, const std::string& period, std::int64_t score, int by) {
    for (int tier = 0; tier < kTiers; ++tier)
        db.exec("INSERT INTO counts (board, period, tier, bucket, n) VALUES (?, ?, ?, ?, ?) "
                "ON CONFLICT (board, period, tier, bucket) DO UPDATE SET n = counts.n + excluded.n",
                {std::int64_t(board), period, std::int64_t(tier), score / widthOf(board, tier),
                 std::int64_t(by)});
}

// Whether (score, player) sorts before the board's 100th row, i.e. would be in its top.
bool entersTop(Db& db, int board, const std::string& period, std::int64_t score, std::int64_t player) {
    auto last = db.query("SELECT score, player_id FROM best WHERE board = ? AND period = ? "
                         "ORDER BY score, player_id LIMIT 1 OFFSET ?",
                         {std::int64_t(board), period, std::int64_t(kTopCount - 1)});
    if (last.empty()) return true;
    std::int64_t s = asInt(last[0][0]), p = asInt(last[0][1]);
    return score < s || (score == s && player < p);
}

// A row's name, looked up only for the rows a limit lets through: with a join instead, a plan made for
// any limit may read the whole players table.
#define NAME "(SELECT p.name FROM players p WHERE p.id = best.player_id)"

std::vector<Ranked> named(const std::vector<Row>& rows) {
    std::vector<Ranked> out;
    for (const Row& r : rows)
        out.push_back({0, asInt(r[0]), asText(r[2]), asInt(r[1])});
    return out;
}

} // namespace

const char* rebuildCountsSql() {
    return R"(
DELETE FROM counts;
DELETE FROM boards;
INSERT INTO counts (board, period, tier, bucket, n)
  SELECT b.board, b.period, w.tier, b.score / ((CASE WHEN b.board = 0 THEN 1000 ELSE 10 END) * w.f), COUNT(*)
  FROM best b CROSS JOIN (SELECT 0 AS tier, 1 AS f UNION ALL SELECT 1, 100 UNION ALL SELECT 2, 10000) w
  GROUP BY 1, 2, 3, 4;
INSERT INTO boards (board, period, players, top_version) SELECT board, period, COUNT(*), 1 FROM best
  GROUP BY board, period
)";
}

void rebuildCounts(Db& db) {
    db.script(rebuildCountsSql());
}

std::vector<std::string> periodsAt(std::int64_t t, int simulation) {
    return {periodKey("all", t, simulation), periodKey("today", t, simulation),
            periodKey("week", t, simulation), periodKey("season", t, simulation)};
}

CivilDate civilDate(std::int64_t days) {
    const std::chrono::year_month_day d{std::chrono::sys_days{std::chrono::days{days}}};
    return {int(d.year()), int(unsigned(d.month())), int(unsigned(d.day()))};
}

std::int64_t daysSinceEpoch(CivilDate date) {
    const std::chrono::year_month_day d{std::chrono::year{date.year},
                                        std::chrono::month{unsigned(date.month)},
                                        std::chrono::day{unsigned(date.day)}};
    return std::chrono::sys_days{d}.time_since_epoch().count();
}

namespace {

std::string plainPeriodKey(const std::string& name, std::int64_t t) {
    std::int64_t day = t / 86400;
    if (name == "all") return "all";
    if (name == "today") return "d" + std::to_string(day);
    if (name == "week") // the epoch was a Thursday; weeks start on Monday
        return "w" + std::to_string((day + 3) / 7);
    if (name == "season") {
        const CivilDate d = civilDate(day);
        return "s" + std::to_string((std::int64_t(d.year) - 1970) * 4 + (d.month - 1) / 3);
    }
    return {};
}

} // namespace

std::string periodKey(const std::string& name, std::int64_t t, int simulation) {
    std::string key = plainPeriodKey(name, t);
    if (key.empty() || simulation < kFirstOwnBoards) return key;
    return "v" + std::to_string(simulation) + "/" + key;
}

std::int64_t totalScore(std::int64_t levelsWon, std::int64_t sumMs) {
    return (100 - levelsWon) * 1'000'000'000LL + sumMs;
}
std::int64_t totalLevels(std::int64_t score) {
    return 100 - score / 1'000'000'000LL;
}
std::int64_t totalMs(std::int64_t score) {
    return score % 1'000'000'000LL;
}

bool offerScore(Db& db, int board, const std::string& period, std::int64_t player, std::int64_t score) {
    auto old = optInt(db.query("SELECT score FROM best WHERE board = ? AND period = ? AND player_id = ?",
                               {std::int64_t(board), period, player}));
    if (old && *old <= score) return false;
    // Asked before the row moves: a better score of a player already in the top is in it too.
    const bool topChanges = entersTop(db, board, period, score, player);
    if (old) {
        db.exec("UPDATE best SET score = ? WHERE board = ? AND period = ? AND player_id = ?",
                {score, std::int64_t(board), period, player});
        bump(db, board, period, *old, -1);
    } else {
        db.exec("INSERT INTO best (board, period, player_id, score) VALUES (?, ?, ?, ?)",
                {std::int64_t(board), period, player, score});
    }
    bump(db, board, period, score, 1);
    db.exec("INSERT INTO boards (board, period, players, top_version) VALUES (?, ?, ?, ?) "
            "ON CONFLICT (board, period) DO UPDATE SET players = boards.players + excluded.players, "
            "top_version = boards.top_version + excluded.top_version",
            {std::int64_t(board), period, std::int64_t(old ? 0 : 1), std::int64_t(topChanges ? 1 : 0)});
    return true;
}

BoardMeta boardMeta(Db& db, int board, const std::string& period) {
    auto rows = db.query("SELECT players, top_version FROM boards WHERE board = ? AND period = ?",
                         {std::int64_t(board), period});
    if (rows.empty()) return {};
    return {asInt(rows[0][0]), asInt(rows[0][1])};
}

std::int64_t boardSize(Db& db, int board, const std::string& period) {
    return boardMeta(db, board, period).players;
}

namespace {

// The rank of the row `me` (score, player_id) that a statement's WITH gives: whole buckets of each
// width below the score, from the widest down, then the rows in the score's own smallest bucket,
// then the ties that go to older accounts. Its values are appended to `params`.
std::string rankOfMe(int board, const std::string& period, std::vector<Value>& params) {
    const std::int64_t b = board;
    std::string sql = "1";
    for (int tier = kTiers - 1; tier >= 0; --tier) {
        sql +=
            " + (SELECT CAST(COALESCE(SUM(n), 0) AS BIGINT) FROM counts WHERE board = ? AND period = ? AND "
            "tier = ? AND bucket >= ";
        params.insert(params.end(), {b, period, std::int64_t(tier)});
        if (tier == kTiers - 1) {
            sql += "0";
        } else { // from where the wider buckets stopped counting
            sql += "me.score / ? * 100";
            params.push_back(widthOf(board, tier + 1));
        }
        sql += " AND bucket < me.score / ?)";
        params.push_back(widthOf(board, tier));
    }
    sql += " + (SELECT COUNT(*) FROM best WHERE board = ? AND period = ? AND score >= me.score / ? * ? AND "
           "score < me.score) + (SELECT COUNT(*) FROM best WHERE board = ? AND period = ? AND "
           "score = me.score AND player_id < me.player_id)";
    params.insert(params.end(), {b, period, baseWidth(board), baseWidth(board), b, period});
    return sql;
}

} // namespace

std::optional<Ranked> standing(Db& db, int board, const std::string& period, std::int64_t player) {
    // The row, its name and its rank in one statement: one round trip.
    std::vector<Value> params{std::int64_t(board), period, player};
    std::string rank = rankOfMe(board, period, params);
    auto rows = db.query("WITH me AS (SELECT player_id, score FROM best WHERE board = ? AND period = ? AND "
                         "player_id = ?) SELECT me.player_id, me.score, (SELECT p.name FROM players p WHERE "
                         "p.id = me.player_id), " +
                             rank + " FROM me",
                         params);
    if (rows.empty()) return std::nullopt;
    return Ranked{asInt(rows[0][3]), asInt(rows[0][0]), asText(rows[0][2]), asInt(rows[0][1])};
}

std::optional<std::int64_t> rankOf(Db& db, int board, const std::string& period, std::int64_t player) {
    auto self = standing(db, board, period, player);
    if (!self) return std::nullopt;
    return self->rank;
}

std::vector<Ranked> top(Db& db, int board, const std::string& period, int count) {
    auto rows = named(db.query("SELECT player_id, score, " NAME " FROM best WHERE board = ? AND period = ? "
                               "ORDER BY score, player_id LIMIT ?",
                               {std::int64_t(board), period, std::int64_t(count)}));
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].rank = std::int64_t(i) + 1;
    return rows;
}

std::vector<Ranked> around(Db& db, int board, const std::string& period, const Ranked& self, int each) {
    // Row values keep the order's range on the index, with bound parameters too. Both sides in one
    // statement: the rows before come first, nearest first.
    const std::vector<Value> key{std::int64_t(board), period, self.score, self.player, std::int64_t(each)};
    std::vector<Value> params = key;
    params.insert(params.end(), key.begin(), key.end());
    auto rows = named(db.query(
        "SELECT * FROM (SELECT player_id, score, " NAME " FROM best WHERE board = ? AND period = ? AND "
        "(score, player_id) < (?, ?) ORDER BY score DESC, player_id DESC LIMIT ?) AS before_me UNION ALL "
        "SELECT * FROM (SELECT player_id, score, " NAME " FROM best WHERE board = ? AND period = ? AND "
        "(score, player_id) > (?, ?) ORDER BY score, player_id LIMIT ?) AS after_me",
        params));
    auto isBefore = [&](const Ranked& r) {
        return r.score < self.score || (r.score == self.score && r.player < self.player);
    };
    std::vector<Ranked> before, after;
    for (Ranked& r : rows)
        (isBefore(r) ? before : after).push_back(std::move(r));
    std::reverse(before.begin(), before.end());
    std::vector<Ranked> out;
    std::int64_t r = self.rank - std::int64_t(before.size());
    for (auto& row : before) {
        row.rank = r++;
        out.push_back(row);
    }
    out.push_back(self);
    r = self.rank + 1;
    for (auto& row : after) {
        row.rank = r++;
        out.push_back(row);
    }
    return out;
}

namespace {

// The columns every row of a board read gives after its kind: the player, the score, the rank (only
// the player's own row, `me`, has it here), the name and the run kept behind it.
std::string readColumns(int board, const std::string& period, const std::string& rows,
                        std::vector<Value>& params) {
    std::string sql = rows + ".player_id, " + rows + ".score, " +
                      (rows == "me" ? rankOfMe(board, period, params) : std::string("CAST(NULL AS BIGINT)")) +
                      ", (SELECT p.name FROM players p WHERE p.id = " + rows + ".player_id), ";
    if (board == kTotalBoard) return sql + "CAST(NULL AS BIGINT)";
    params.push_back(std::int64_t(board));
    return sql + "(SELECT MIN(r.id) FROM runs r JOIN replays k ON k.run_id = r.id WHERE r.level = ? AND " +
           "r.player_id = " + rows + ".player_id AND r.time_ms = " + rows + ".score)";
}

} // namespace

BoardRead readBoard(Db& db, int board, const std::string& period, std::optional<std::int64_t> player,
                    int each, std::optional<std::int64_t> knownTop) {
    const std::int64_t b = board;
    std::vector<Value> params{b, period};
    std::string sql = "WITH meta AS (SELECT players, top_version FROM boards WHERE board = ? AND period = ?)";
    if (player) {
        sql += ", me AS (SELECT player_id, score FROM best WHERE board = ? AND period = ? AND player_id = ?)";
        params.insert(params.end(), {b, period, *player});
    }
    sql += " SELECT 0, players, top_version, CAST(NULL AS BIGINT), CAST(NULL AS TEXT), CAST(NULL AS BIGINT) "
           "FROM meta";
    if (player) {
        // The player's own row, its rank from the counts.
        sql += " UNION ALL SELECT 1, " + readColumns(board, period, "me", params) + " FROM me";
        // Row values against the player's own, each side taken from the index in order.
        const char* sides[][3] = {{"2", "<", "score DESC, player_id DESC"}, {"3", ">", "score, player_id"}};
        for (int side = 0; side < 2 && each > 0; ++side) {
            sql += std::string(" UNION ALL SELECT ") + sides[side][0] + ", ";
            sql += readColumns(board, period, "x", params);
            // The counts are the code's own numbers, written into the text: a plan made for any values
            // (PostgreSQL's, prepared once) that knows only a few rows are wanted reads them off the
            // index instead of sorting the whole board.
            sql += std::string(" FROM (SELECT player_id, score FROM best WHERE board = ? AND period = ? AND "
                               "(score, player_id) ") +
                   sides[side][1] + " ((SELECT score FROM me), (SELECT player_id FROM me)) ORDER BY " +
                   sides[side][2] + " LIMIT " + std::to_string(each) + ") AS x";
            params.insert(params.end(), {b, period});
        }
    }
    if (knownTop) {
        sql += " UNION ALL SELECT 4, " + readColumns(board, period, "t", params) +
               " FROM (SELECT player_id, score FROM best WHERE board = ? AND period = ? ORDER BY score, "
               "player_id LIMIT " +
               std::to_string(kTopCount) + ") AS t WHERE COALESCE((SELECT top_version FROM meta), 0) <> ?";
        params.insert(params.end(), {b, period, *knownTop});
    }

    BoardRead out;
    std::vector<Ranked> before, after, top;
    bool topSent = false;
    for (const Row& r : db.query(sql, params)) {
        const std::int64_t kind = asInt(r[0]);
        if (kind == 0) {
            out.meta = {asInt(r[1]), asInt(r[2])};
            continue;
        }
        Ranked row{0, asInt(r[1]), asText(r[4]), asInt(r[2]),
                   std::holds_alternative<std::nullptr_t>(r[5]) ? 0 : asInt(r[5])};
        if (kind == 1) {
            row.rank = asInt(r[3]);
            out.self = row;
        } else if (kind == 2) {
            before.push_back(std::move(row));
        } else if (kind == 3) {
            after.push_back(std::move(row));
        } else {
            topSent = true;
            top.push_back(std::move(row));
        }
    }
    auto inOrder = [](const Ranked& x, const Ranked& y) {
        return x.score < y.score || (x.score == y.score && x.player < y.player);
    };
    if (out.self) {
        std::sort(before.begin(), before.end(), inOrder);
        std::sort(after.begin(), after.end(), inOrder);
        std::int64_t rank = out.self->rank - std::int64_t(before.size());
        for (Ranked& row : before) {
            row.rank = rank++;
            out.around.push_back(std::move(row));
        }
        out.around.push_back(*out.self);
        for (Ranked& row : after) {
            row.rank = ++rank;
            out.around.push_back(std::move(row));
        }
    }
    // The top comes when its version moved: an empty board's too, when nothing of it was known.
    if (knownTop && (topSent || out.meta.topVersion != *knownTop)) {
        std::sort(top.begin(), top.end(), inOrder);
        for (std::size_t i = 0; i < top.size(); ++i)
            top[i].rank = std::int64_t(i) + 1;
        out.top = std::move(top);
    }
    return out;
}

std::vector<Ranked> around(Db& db, int board, const std::string& period, std::int64_t player, int each) {
    auto self = standing(db, board, period, player);
    if (!self) return {};
    return around(db, board, period, *self, each);
}

} // namespace svc
