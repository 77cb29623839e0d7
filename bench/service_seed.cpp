// Fills a service database with N players on one level's board, for the load test
// (bench/service_load.sh). Usage: service_seed N (sqlite FILE | postgres URL)
#include "replay/Replay.h"
#include "service/Boards.h"
#include "service/Db.h"
#include "service/Migrations.h"

#include <chrono>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: service_seed N sqlite FILE | service_seed N postgres URL\n";
        return 2;
    }
    long n = std::stol(argv[1]);
    bool pg = std::string(argv[2]) == "postgres";
    auto db = pg ? svc::openPostgres(argv[3]) : svc::openSqlite(argv[3]);
    svc::migrate(*db);
    auto started = std::chrono::steady_clock::now();
    std::string series = pg ? "SELECT generate_series(1, " + std::to_string(n) + ") AS i"
                            : "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " +
                                  std::to_string(n) + ") SELECT i FROM s";
    // The all-time board of the physics the server verifies with.
    const std::string all = svc::periodKey("all", 0, int(replay::kSimulationVersion));
    svc::Transaction t(*db);
    db->script("INSERT INTO players (id, name, name_key, created_at) SELECT i, 'player' || i, 'player' || i, "
               "0 FROM (" +
               series + ") AS g");
    // Times from 30 s to 4 min, spread so that many players share a bucket and some share a time.
    db->script("INSERT INTO best (board, period, player_id, score) SELECT 1, '" + all +
               "', i, 30000 + (CAST(i AS BIGINT) * 7919) % 210000 FROM (" + series + ") AS g");
    svc::rebuildCounts(*db);
    if (pg) db->script("SELECT setval('players_id_seq', " + std::to_string(n) + ")");
    t.commit();
    // What autovacuum would have done by the time a board held this many: statistics for the planner,
    // and the visibility map that lets the rank counts read the index alone.
    if (pg) db->script("VACUUM ANALYZE");
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "seeded " << n << " players on board 1 in " << s << " s; board size "
              << svc::boardSize(*db, 1, all) << "\n";
    return 0;
}
