#include "service/Boards.h"

#include <algorithm>

namespace svc {
namespace {

std::int64_t bucketWidth(int board) {
    return board == kTotalBoard ? 1000 : 100;
}
std::int64_t bucketOf(int board, std::int64_t score) {
    return score / bucketWidth(board);
}

void bump(Db& db, int board, const std::string& period, std::int64_t bucket, int by) {
    db.exec("INSERT INTO hist (board, period, bucket, n) VALUES (?, ?, ?, ?) "
            "ON CONFLICT (board, period, bucket) DO UPDATE SET n = hist.n + excluded.n",
            {std::int64_t(board), period, bucket, std::int64_t(by)});
}

std::int64_t countBelow(Db& db, int board, const std::string& period, std::int64_t score) {
    std::int64_t b = bucketOf(board, score);
    std::int64_t n =
        optInt(db.query("SELECT COALESCE(SUM(n), 0) FROM hist WHERE board = ? AND period = ? AND "
                        "bucket < ?",
                        {std::int64_t(board), period, b}))
            .value_or(0);
    n += optInt(
             db.query("SELECT COUNT(*) FROM best WHERE board = ? AND period = ? AND score >= ? AND score < ?",
                      {std::int64_t(board), period, b * bucketWidth(board), score}))
             .value_or(0);
    return n;
}

std::vector<Ranked> named(const std::vector<Row>& rows) {
    std::vector<Ranked> out;
    for (const Row& r : rows)
        out.push_back({0, asInt(r[0]), asText(r[2]), asInt(r[1])});
    return out;
}

} // namespace

std::vector<std::string> periodsAt(std::int64_t t) {
    return {"all", periodKey("today", t), periodKey("week", t)};
}

std::string periodKey(const std::string& name, std::int64_t t) {
    std::int64_t day = t / 86400;
    if (name == "all") return "all";
    if (name == "today") return "d" + std::to_string(day);
    if (name == "week") // the epoch was a Thursday; weeks start on Monday
        return "w" + std::to_string((day + 3) / 7);
    return {};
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
    if (old) {
        db.exec("UPDATE best SET score = ? WHERE board = ? AND period = ? AND player_id = ?",
                {score, std::int64_t(board), period, player});
        bump(db, board, period, bucketOf(board, *old), -1);
    } else {
        db.exec("INSERT INTO best (board, period, player_id, score) VALUES (?, ?, ?, ?)",
                {std::int64_t(board), period, player, score});
    }
    bump(db, board, period, bucketOf(board, score), 1);
    return true;
}

std::int64_t boardSize(Db& db, int board, const std::string& period) {
    return optInt(db.query("SELECT COALESCE(SUM(n), 0) FROM hist WHERE board = ? AND period = ?",
                           {std::int64_t(board), period}))
        .value_or(0);
}

std::optional<std::int64_t> rankOf(Db& db, int board, const std::string& period, std::int64_t player) {
    auto score = optInt(db.query("SELECT score FROM best WHERE board = ? AND period = ? AND player_id = ?",
                                 {std::int64_t(board), period, player}));
    if (!score) return std::nullopt;
    std::int64_t ties =
        optInt(db.query("SELECT COUNT(*) FROM best WHERE board = ? AND period = ? AND score = ? "
                        "AND player_id < ?",
                        {std::int64_t(board), period, *score, player}))
            .value_or(0);
    return 1 + countBelow(db, board, period, *score) + ties;
}

std::vector<Ranked> top(Db& db, int board, const std::string& period, int count) {
    auto rows =
        named(db.query("SELECT b.player_id, b.score, p.name FROM best b JOIN players p ON p.id = b.player_id "
                       "WHERE b.board = ? AND b.period = ? ORDER BY b.score, b.player_id LIMIT ?",
                       {std::int64_t(board), period, std::int64_t(count)}));
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].rank = std::int64_t(i) + 1;
    return rows;
}

std::vector<Ranked> around(Db& db, int board, const std::string& period, std::int64_t player, int each) {
    auto rank = rankOf(db, board, period, player);
    if (!rank) return {};
    std::int64_t score =
        *optInt(db.query("SELECT score FROM best WHERE board = ? AND period = ? AND player_id = ?",
                         {std::int64_t(board), period, player}));
    // Row values keep the order's range on the index, with bound parameters too.
    const std::vector<Value> key{std::int64_t(board), period, score, player, std::int64_t(each)};
    auto before =
        named(db.query("SELECT b.player_id, b.score, p.name FROM best b JOIN players p ON p.id = "
                       "b.player_id WHERE b.board = ? AND b.period = ? AND (b.score, b.player_id) < (?, ?) "
                       "ORDER BY b.score DESC, b.player_id DESC LIMIT ?",
                       key));
    auto after =
        named(db.query("SELECT b.player_id, b.score, p.name FROM best b JOIN players p ON p.id = "
                       "b.player_id WHERE b.board = ? AND b.period = ? AND (b.score, b.player_id) > (?, ?) "
                       "ORDER BY b.score, b.player_id LIMIT ?",
                       key));
    std::reverse(before.begin(), before.end());
    auto self = named(db.query("SELECT b.player_id, b.score, p.name FROM best b JOIN players p ON p.id = "
                               "b.player_id WHERE b.board = ? AND b.period = ? AND b.player_id = ?",
                               {std::int64_t(board), period, player}));
    std::vector<Ranked> out;
    std::int64_t r = *rank - std::int64_t(before.size());
    for (auto* part : {&before, &self, &after})
        for (auto& row : *part) {
            row.rank = r++;
            out.push_back(row);
        }
    return out;
}

} // namespace svc
