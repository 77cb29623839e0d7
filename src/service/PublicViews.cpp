#include "service/PublicViews.h"

#include "service/Base64.h"
#include "service/Names.h"

#include <algorithm>

namespace svc {

void keepReplay(Db& db, std::int64_t player, std::string_view bytes) {
    auto run = optInt(db.query("SELECT MAX(id) FROM runs WHERE player_id = ?", {player}));
    if (!run) return;
    db.exec("INSERT INTO replays (run_id, bytes) VALUES (?, ?) ON CONFLICT (run_id) DO NOTHING",
            {*run, toBase64(bytes)});
}

std::optional<KeptReplay> keptReplay(Db& db, std::int64_t run) {
    auto rows = db.query("SELECT k.bytes, r.level, r.player_id, r.time_ms FROM replays k JOIN runs r ON "
                         "r.id = k.run_id WHERE k.run_id = ?",
                         {run});
    if (rows.empty()) return std::nullopt;
    auto bytes = fromBase64(asText(rows[0][0]));
    if (!bytes) throw DbError("the kept replay of run " + std::to_string(run) + " is not base64");
    return KeptReplay{std::move(*bytes), int(asInt(rows[0][1])), asInt(rows[0][2]), asInt(rows[0][3])};
}

std::optional<std::int64_t> runWithReplay(Db& db, std::int64_t player, int level, std::int64_t ms) {
    return optInt(db.query("SELECT MIN(r.id) FROM runs r JOIN replays k ON k.run_id = r.id WHERE "
                           "r.player_id = ? AND r.level = ? AND r.time_ms = ?",
                           {player, std::int64_t(level), ms}));
}

std::optional<PlayerCard> playerCard(Db& db, std::int64_t player) {
    auto rows = db.query("SELECT name, created_at FROM players WHERE id = ?", {player});
    if (rows.empty()) return std::nullopt;
    return PlayerCard{player, asText(rows[0][0]), asInt(rows[0][1])};
}

std::vector<PlayerCard> playersNamed(Db& db, std::string_view text, int limit) {
    std::string from = nameKey(text);
    if (from.empty() || from.size() > 64 ||
        std::any_of(from.begin(), from.end(), [](char c) { return c < ' ' || c >= '~'; }))
        return {}; // no name folds to that

    // Every key that starts with `from` sorts from it up to the same text with its last byte raised.
    std::string to = from;
    to.back() = char(static_cast<unsigned char>(to.back()) + 1);
    const char* bytewise = db.dialect() == Dialect::Postgres ? " COLLATE \"C\"" : "";
    std::string sql = std::string("SELECT id, name, created_at FROM players WHERE name_key") + bytewise +
                      " >= ? AND name_key" + bytewise + " < ? ORDER BY name_key" + bytewise + " LIMIT ?";
    std::vector<PlayerCard> out;
    for (const Row& r : db.query(sql, {from, to, std::int64_t(limit)}))
        out.push_back({asInt(r[0]), asText(r[1]), asInt(r[2])});
    return out;
}

std::vector<Standing> standingsOf(Db& db, std::int64_t player, const std::string& period) {
    std::vector<Standing> out;
    for (const Row& r : db.query("SELECT board FROM best WHERE player_id = ? AND period = ? ORDER BY board",
                                 {player, period})) {
        const int board = int(asInt(r[0]));
        auto row = standing(db, board, period, player);
        if (!row) continue;
        Standing s{board, *row, boardSize(db, board, period), std::nullopt};
        if (board != kTotalBoard) s.run = runWithReplay(db, player, board, row->score);
        out.push_back(std::move(s));
    }
    return out;
}

} // namespace svc
