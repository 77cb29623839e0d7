#include "service/Migrations.h"

#include "service/Boards.h"
#include "service/Names.h"

#include <algorithm>
#include <set>
#include <string>

namespace svc {
namespace {

// `@ID` is the dialect's auto-numbered key column.
const std::string kSteps[] = {
    // 1: players, their tokens, verified runs and the boards built from them.
    R"(
CREATE TABLE players (id @ID, name TEXT NOT NULL, name_key TEXT NOT NULL UNIQUE, created_at BIGINT NOT NULL);
CREATE TABLE tokens (id @ID, player_id BIGINT NOT NULL REFERENCES players(id), lookup TEXT NOT NULL UNIQUE,
  hash TEXT NOT NULL, created_at BIGINT NOT NULL, revoked_at BIGINT);
CREATE TABLE runs (id @ID, player_id BIGINT NOT NULL REFERENCES players(id), level INTEGER NOT NULL,
  vehicle INTEGER NOT NULL, time_ms BIGINT NOT NULL, distance_m DOUBLE PRECISION NOT NULL, left_road INTEGER NOT NULL,
  replay_sha TEXT NOT NULL UNIQUE, created_at BIGINT NOT NULL);
CREATE INDEX runs_player ON runs(player_id, level);
CREATE TABLE best (board INTEGER NOT NULL, period TEXT NOT NULL, player_id BIGINT NOT NULL, score BIGINT NOT NULL,
  PRIMARY KEY (board, period, player_id));
CREATE INDEX best_rank ON best(board, period, score, player_id);
CREATE INDEX best_player ON best(player_id, period);
CREATE TABLE hist (board INTEGER NOT NULL, period TEXT NOT NULL, bucket BIGINT NOT NULL, n BIGINT NOT NULL,
  PRIMARY KEY (board, period, bucket));
CREATE TABLE rejections (id @ID, player_id BIGINT, reason TEXT NOT NULL, created_at BIGINT NOT NULL)
)",
    // 2: achievements and the events the game reports.
    R"(
CREATE TABLE achievements (player_id BIGINT NOT NULL REFERENCES players(id), code TEXT NOT NULL,
  progress BIGINT NOT NULL, unlocked_at BIGINT, PRIMARY KEY (player_id, code));
CREATE TABLE event_days (player_id BIGINT NOT NULL, kind TEXT NOT NULL, day BIGINT NOT NULL, total BIGINT NOT NULL,
  PRIMARY KEY (player_id, kind, day))
)",
    // 3: counts at three bucket widths instead of one, and each board's size and top version, so a
    // rank and a board's size need no long sums and a top can be kept until it changes.
    std::string(R"(
CREATE TABLE counts (board INTEGER NOT NULL, period TEXT NOT NULL, tier INTEGER NOT NULL, bucket BIGINT NOT NULL,
  n BIGINT NOT NULL, PRIMARY KEY (board, period, tier, bucket));
CREATE TABLE boards (board INTEGER NOT NULL, period TEXT NOT NULL, players BIGINT NOT NULL,
  top_version BIGINT NOT NULL, PRIMARY KEY (board, period));
DROP TABLE hist;
)") + rebuildCountsSql(),
    // 4: the replay file of each run that set a best, as it was verified, for anyone to download; and
    // names found by the start of their folded form, compared byte by byte whatever the database's
    // collation.
    R"(
CREATE TABLE replays (run_id BIGINT PRIMARY KEY REFERENCES runs(id), bytes TEXT NOT NULL);
CREATE INDEX players_name_prefix ON players(name_key @BYTEWISE)
)",
    // 5: a run's identity from what it drives, beside its file's hash; runs kept before it have none.
    R"(
ALTER TABLE runs ADD COLUMN run_key TEXT;
CREATE UNIQUE INDEX runs_key ON runs(run_key)
)",
    // 6: a run is kept per player (the same run may be another player's too, when the autopilot drove
    // it), by its key, with its autopilot flag and the answer its first copy got, which every later
    // copy gets. Runs kept before their key was are found by the file's hash, which stays unique: each
    // player's copy is told apart in it.
    R"(
DROP INDEX runs_key;
ALTER TABLE runs ADD COLUMN autopilot INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN verdict TEXT;
CREATE UNIQUE INDEX runs_player_key ON runs(player_id, run_key);
CREATE INDEX runs_key ON runs(run_key)
)",
    // 7: the hash of the key the game made for its account, so a lost answer can be asked for again.
    R"(
ALTER TABLE players ADD COLUMN key_hash TEXT;
CREATE UNIQUE INDEX players_key ON players(key_hash)
)",
    // 8: names folded with the letter groups that read alike (cl/d, u/v/w); done in code below.
    "SELECT 1",
    // 9: the verification queue, shared by every instance: a submission is kept here before it is
    // played (pending), while an instance plays it under a lease (playing), and with the answer it got
    // (done). Times in milliseconds of the wall clock.
    R"(
CREATE TABLE submissions (id @ID, player_id BIGINT NOT NULL REFERENCES players(id), run_key TEXT NOT NULL,
  replay_sha TEXT NOT NULL, bytes TEXT, state TEXT NOT NULL, owner TEXT, lease_until BIGINT NOT NULL DEFAULT 0,
  attempts INTEGER NOT NULL DEFAULT 0, status INTEGER, answer TEXT, created_at BIGINT NOT NULL);
CREATE UNIQUE INDEX submissions_run ON submissions(player_id, run_key);
CREATE INDEX submissions_open ON submissions(id) WHERE state <> 'done'
)",
    // 10: a taker orders the open runs by how many older ones their player has open: counted from the
    // player's own open runs, not from all of them for each.
    "CREATE INDEX submissions_open_player ON submissions(player_id, id) WHERE state <> 'done'",
};

constexpr int kRefoldStep = 8;

// Every kept name gets the key of today's folding, oldest account first. Two accounts whose names
// only the new folding merges both keep their names: the younger one's key carries its id after a
// '~', which no name folds to, so it still stands and a third look-alike is refused.
void refoldNames(Db& db) {
    std::vector<Row> players = db.query("SELECT id, name FROM players ORDER BY id");
    // Out of the way first, so no new key meets an old one under the unique index.
    db.exec("UPDATE players SET name_key = '~' || CAST(id AS TEXT)");
    std::set<std::string> taken;
    for (const Row& p : players) {
        std::int64_t id = asInt(p[0]);
        std::string key = nameKey(asText(p[1]));
        if (!taken.insert(key).second) key += "~" + std::to_string(id);
        db.exec("UPDATE players SET name_key = ? WHERE id = ?", {key, id});
    }
}

std::string forDialect(std::string sql, Dialect d) {
    const std::string id =
        d == Dialect::Sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "BIGSERIAL PRIMARY KEY";
    for (std::size_t at; (at = sql.find("@ID")) != std::string::npos;)
        sql.replace(at, 3, id);
    // SQLite compares text byte by byte unless told otherwise.
    const std::string bytewise = d == Dialect::Sqlite ? "" : "COLLATE \"C\"";
    for (std::size_t at; (at = sql.find("@BYTEWISE")) != std::string::npos;)
        sql.replace(at, 9, bytewise);
    return sql;
}

} // namespace

int latestSchemaVersion() {
    return int(std::size(kSteps));
}

int schemaVersion(Db& db) {
    db.script("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    auto v = optInt(db.query("SELECT MAX(version) FROM schema_version"));
    return v ? int(*v) : 0;
}

int migrate(Db& db) {
    return migrate(db, latestSchemaVersion());
}

int migrate(Db& db, int upTo) {
    int v = schemaVersion(db);
    while (v < std::min(upTo, latestSchemaVersion())) {
        Transaction t(db);
        if (db.dialect() == Dialect::Postgres) db.script("LOCK TABLE schema_version IN EXCLUSIVE MODE");
        // Another instance may have moved it on meanwhile; the lock of this transaction settles it.
        if (auto now = optInt(db.query("SELECT MAX(version) FROM schema_version")); now && *now > v) {
            v = int(*now);
            continue;
        }
        db.script(forDialect(kSteps[v], db.dialect()));
        if (v + 1 == kRefoldStep) refoldNames(db);
        db.exec("INSERT INTO schema_version (version) VALUES (?)", {std::int64_t(v + 1)});
        t.commit();
        ++v;
    }
    return v;
}

} // namespace svc
