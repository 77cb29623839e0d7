#include "ServiceFixture.h"

#include "service/Boards.h"
#include "service/Migrations.h"
#include "service/Names.h"

#include <algorithm>
#include <random>

using namespace svctest;

// The generator's names end up in the test names, so one backend can be picked with a filter such
// as "*Sqlite". The Postgres half skips itself when no cluster is running.
INSTANTIATE_TEST_SUITE_P(Db, ServiceTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) {
                             return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

TEST(PlayerNames, AreCheckedAndLookAlikesShareAKey) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {{"Rock_Hopper", true}, {"ab", false},   {"seventeen_letters", false}, {"mud rider", true},
                 {"mud  rider", false}, {" mud", false}, {"mud\x01rider", false},      {"ölfahrer", false},
                 {"---", false},        {"a-b", true}};
    for (const Case& c : cases)
        EXPECT_EQ(!svc::nameProblem(c.name), c.ok) << c.name;
    EXPECT_EQ(svc::nameKey("Rock_Hopper"), svc::nameKey("r0ckhopper"));
    EXPECT_EQ(svc::nameKey("Dune"), svc::nameKey("DUNE"));
    EXPECT_EQ(svc::nameKey("Modern"), svc::nameKey("Modem"));
    EXPECT_EQ(svc::nameKey("Willy"), svc::nameKey("VViIIy"));
    EXPECT_EQ(svc::nameKey("willow"), svc::nameKey("willou"));
    EXPECT_EQ(svc::nameKey("zed_driver"), svc::nameKey("zed_clriver"));
    EXPECT_EQ(svc::nameKey("Wavy"), svc::nameKey("uuavy"));
    EXPECT_NE(svc::nameKey("Dune"), svc::nameKey("Dusk"));
    EXPECT_NE(svc::nameKey("Cliff"), svc::nameKey("Coff"));
}

TEST_P(ServiceTest, AccountsRefuseBadAndLookAlikeNames) {
    EXPECT_FALSE(account("Rock_Hopper").empty());
    // These differ from Rock_Hopper only in what the key ignores, so they conflict (409). A name
    // that breaks the rules by itself is a bad request (400) instead.
    for (const char* taken : {"rock_hopper", "R0CK-HOPPER", "Rock Hopper"})
        EXPECT_EQ(call("POST", "/v1/accounts", json{{"name", taken}}.dump()).status, 409) << taken;
    EXPECT_EQ(call("POST", "/v1/accounts", json{{"name", "x"}}.dump()).status, 400);
}

// An account made with the game's own key is made once: the same request again (its answer was
// lost) gets the same account and a token that works in place of the first, until the player rotates
// or revokes a token.
TEST_P(ServiceTest, AnAccountMadeWithAKeyIsMadeOnceAndTheSameRequestGetsItBack) {
    const std::string key(64, 'k');
    auto made = [&](const std::string& name, const std::string& k) {
        return call("POST", "/v1/accounts", json{{"name", name}, {"key", k}}.dump());
    };
    json first = json::parse(made("Keyed One", key).body);
    json again = json::parse(made("Keyed One", key).body);
    ASSERT_EQ(again["player"], first["player"]) << again;
    EXPECT_EQ(again["name"], "Keyed One");
    EXPECT_EQ(call("GET", "/v1/me", "", again["token"]).status, 200);
    EXPECT_EQ(call("GET", "/v1/me", "", first["token"]).status, 401); // never arrived: replaced
    struct Case {
        const char* name;
        std::string key;
        int status;
    } cases[] = {{"Keyed One", std::string(64, 'o'), 409}, // the name is taken, whatever the key
                 {"Keyed Two", key, 409},                  // the key made another account
                 {"Keyed Two", std::string(31, 'a'), 400},
                 {"Keyed Two", std::string(32, '-'), 400},
                 {"Keyed Two", std::string(129, 'a'), 400}};
    for (const Case& c : cases)
        EXPECT_EQ(made(c.name, c.key).status, c.status) << c.name << " " << c.key;
    EXPECT_EQ(open_()->query("SELECT COUNT(*) FROM players")[0][0], svc::Value(std::int64_t(1)));

    // A rotation spends the key: asked again, the name is taken.
    ASSERT_EQ(call("POST", "/v1/tokens/rotate", "", again["token"]).status, 200);
    EXPECT_EQ(made("Keyed One", key).status, 409);
}

TEST_P(ServiceTest, TokensSignInRotateAndRevokeAndOnlyTheirHashIsKept) {
    std::string token = account("Dune Buggy");
    EXPECT_EQ(ok(call("GET", "/v1/me", "", token))["name"], "Dune Buggy");
    // The last character changed, never kept: a random token may already end in '0'.
    EXPECT_EQ(
        call("GET", "/v1/me", "", token.substr(0, 80) + (token.size() > 80 && token[80] == '0' ? "1" : "0"))
            .status,
        401);
    EXPECT_EQ(call("GET", "/v1/me", "", "nonsense").status, 401);

    // Reads the table over a separate connection, to see what was really stored rather than what
    // the service reports.
    auto rows = open_()->query("SELECT hash FROM tokens");
    ASSERT_EQ(rows.size(), 1u);
    std::string stored = svc::asText(rows[0][0]);
    // The token's text from position 17 on must not appear in the stored value.
    EXPECT_EQ(stored.find(token.substr(17)), std::string::npos);
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u);

    // Rotation takes effect at once: the old token fails on the next request while the new one
    // works, until it is revoked in turn.
    std::string next = ok(call("POST", "/v1/tokens/rotate", "", token))["token"];
    EXPECT_EQ(call("GET", "/v1/me", "", token).status, 401);
    EXPECT_EQ(call("GET", "/v1/me", "", next).status, 200);
    EXPECT_EQ(call("POST", "/v1/tokens/revoke", "", next).status, 200);
    EXPECT_EQ(call("GET", "/v1/me", "", next).status, 401);
}

// A token hashed under other limits (an older build's, an operator's before a change) still signs in,
// and its hash is made again under the service's own, so the next sign-in costs what they say.
TEST_P(ServiceTest, ATokenHashedUnderOtherLimitsSignsInAndIsHashedAgainUnderTheServicesOwn) {
    account("Older Build");
    const svc::Value player = open_()->query("SELECT id FROM players")[0][0];
    const svc::NewToken older = svc::makeToken({2, 16384});
    open_()->exec("INSERT INTO tokens (player_id, lookup, hash, created_at) VALUES (?, ?, ?, 0)",
                  {player, older.lookup, older.hash});
    auto hashOf = [&] {
        return svc::asText(open_()->query("SELECT hash FROM tokens WHERE lookup = ?", {older.lookup})[0][0]);
    };
    EXPECT_NE(hashOf().find("m=16,t=2"), std::string::npos) << hashOf();
    EXPECT_EQ(ok(call("GET", "/v1/me", "", older.token))["name"], "Older Build");
    const std::string again = hashOf();
    EXPECT_NE(again, older.hash);
    EXPECT_NE(again.find("m=8,t=1"), std::string::npos) << again;
    EXPECT_TRUE(svc::secretMatches(again, older.token.substr(17)));
    EXPECT_EQ(call("POST", "/v1/tokens/revoke", "", older.token).status, 200);
    EXPECT_EQ(call("GET", "/v1/me", "", older.token).status, 401);
}

TEST_P(ServiceTest, BoardsRankVerifiedTimesNotClaims) {
    std::string a = account("alpha"), b = account("bravo"), c = account("charlie");
    // Each answer gives the rank at that moment. Alpha is first while alone, bravo's 60 s then
    // takes first place, and charlie's 65 s lands between 60 and 70, second of three.
    EXPECT_EQ(ok(submit(a, "won 3 0 70000"))["rank"], 1);
    EXPECT_EQ(ok(submit(b, "won 3 1 60000"))["rank"], 1);
    auto r = ok(submit(c, "won 3 2 65000"));
    EXPECT_EQ(r["rank"], 2);
    EXPECT_EQ(r["of"], 3);
    EXPECT_TRUE(r["new_best"]);
    EXPECT_FALSE(ok(submit(a, "won 3 0 80000"))["new_best"]); // slower: the best stays

    // The token makes the answer personal: besides the top it holds the caller's own rank and the
    // rows around it. Alpha is last, so its row ends that list.
    auto board = ok(call("GET", "/v1/boards/3", "", a));
    ASSERT_EQ(board["top"].size(), 3u);
    EXPECT_EQ(board["top"][0]["name"], "bravo");
    EXPECT_EQ(board["top"][2]["time_ms"], 70000);
    EXPECT_EQ(board["rank"], 3);
    EXPECT_EQ(board["around"].back()["name"], "alpha");

    // Refused replays are answered and logged, and change nothing.
    EXPECT_EQ(submit(a, "mismatch").status, 422);
    EXPECT_EQ(submit(a, "garbage").status, 422);
    // The verifier does reproduce this run, but a lost run earns no place on a board, however
    // short its time.
    EXPECT_EQ(submit(a, "lost 3 0 1000").status, 422);
    // One row for each of the three refusals above. The cast matters because the cell is compared
    // as a svc::Value holding a 64-bit integer.
    EXPECT_EQ(open_()->query("SELECT COUNT(*) FROM rejections")[0][0], svc::Value(std::int64_t(3)));
    EXPECT_EQ(ok(call("GET", "/v1/boards/3"))["top"][0]["time_ms"], 60000);

    // The same bytes again are the same run; from someone else they are refused.
    int before = verifier_.calls;
    // The unchanged call count shows that a repeat is recognised before the costly verification.
    EXPECT_TRUE(ok(submit(b, "won 3 1 60000"))["duplicate"]);
    EXPECT_EQ(verifier_.calls, before);
    EXPECT_EQ(submit(c, "won 3 1 60000").status, 409);
    EXPECT_EQ(submit("", "won 3 1 1").status, 401);
}

// Who owns a run: whoever sent it first, unless the autopilot drove it, which drives the same for
// everyone. A person's run sent from a second account is a copy of the first one's file.
TEST_P(ServiceTest, ACopyOfAPersonsRunIsRefusedWhileTheAutopilotsRunIsEveryonesOwn) {
    std::string a = account("alpha"), b = account("bravo");
    struct Case {
        const char* run;
        int second; // b's answer once a has sent it
        std::int64_t of;
    } cases[] = {{"won 4 0 61000", 409, 1}, {"won 5 1 52000 autopilot", 200, 2}};
    for (const Case& c : cases) {
        json first = ok(submit(a, c.run));
        EXPECT_EQ(submit(b, c.run).status, c.second) << c.run;
        EXPECT_EQ(submit(b, c.run).status, c.second) << c.run << ", again";
        json again = ok(submit(a, c.run));
        EXPECT_TRUE(again["duplicate"]) << c.run;
        EXPECT_EQ(again["rank"], first["rank"]) << c.run;
        EXPECT_EQ(ok(call("GET", "/v1/boards/" + std::to_string(first["level"].get<int>())))["of"], c.of)
            << c.run;
    }
}

// A best is kept per period, so one player can show different times on the boards of one level.
TEST_P(ServiceTest, PeriodsKeepTodaysWeeksAndAllTimeBests) {
    std::string a = account("alpha"), b = account("bravo");
    ok(submit(a, "won 5 0 50000"));
    clock_ += 86400; // the next day, same week
    ok(submit(b, "won 5 0 55000"));
    ok(submit(a, "won 5 0 58000 1"));
    // Alpha's 50 s is from the day before, so today's board has bravo's 55 s ahead of alpha's
    // slower second run of 58 s. The week's board still shows the 50 s.
    auto today = ok(call("GET", "/v1/boards/5", "", "", {{"period", "today"}}));
    ASSERT_EQ(today["top"].size(), 2u);
    EXPECT_EQ(today["top"][0]["name"], "bravo");
    EXPECT_EQ(today["top"][1]["time_ms"], 58000);
    auto week = ok(call("GET", "/v1/boards/5", "", "", {{"period", "week"}}));
    EXPECT_EQ(week["top"][0]["time_ms"], 50000);
    // An unknown period or an unknown query key is a bad request, while a level that does not
    // exist is not found; "00" is no other spelling of a level.
    EXPECT_EQ(call("GET", "/v1/boards/5", "", "", {{"period", "year"}}).status, 400);
    EXPECT_EQ(call("GET", "/v1/boards/5", "", "", {{"sort", "up"}}).status, 400);
    EXPECT_EQ(call("GET", "/v1/boards/31").status, 404);
    EXPECT_EQ(call("GET", "/v1/boards/00").status, 404);
}

// New physics race on boards of their own; the earlier version's boards stay as they were, readable.
TEST_P(ServiceTest, ANewSimulationRacesOnBoardsOfItsOwnAndTheEarlierOnesStayReadable) {
    simulation_ = 2;
    makeService();
    std::string a = account("alpha"), b = account("bravo");
    ok(submit(a, "won 5 0 50000"));
    simulation_ = 3;
    makeService();
    EXPECT_EQ(ok(call("GET", "/v1/boards/5"))["of"], 0);
    json first = ok(submit(b, "won 5 0 60000"));
    EXPECT_EQ(first["rank"], 1);
    EXPECT_TRUE(first["new_best"]);
    json second = ok(submit(a, "won 5 0 70000"));
    EXPECT_EQ(second["rank"], 2) << "the 50 s of the earlier physics is no time to beat";
    EXPECT_EQ(second["of"], 2);
    EXPECT_TRUE(second["new_best"]);
    auto now = ok(call("GET", "/v1/boards/5"));
    ASSERT_EQ(now["top"].size(), 2u);
    EXPECT_EQ(now["top"][0]["name"], "bravo");
    EXPECT_EQ(ok(call("GET", "/v1/boards/total"))["of"], 2);
    for (const char* period : {"all", "week"}) {
        SCOPED_TRACE(period);
        auto earlier = ok(call("GET", "/v1/boards/5", "", "", {{"simulation", "2"}, {"period", period}}));
        ASSERT_EQ(earlier["top"].size(), 1u);
        EXPECT_EQ(earlier["top"][0]["name"], "alpha");
        EXPECT_EQ(earlier["top"][0]["time_ms"], 50000);
    }
    for (const char* bad : {"4", "0", "x", ""})
        EXPECT_EQ(call("GET", "/v1/boards/5", "", "", {{"simulation", bad}}).status, 400) << bad;
}

TEST_P(ServiceTest, TotalBoardRanksLevelsWonThenTheirSummedTimes) {
    std::string a = account("alpha"), b = account("bravo");
    ok(submit(a, "won 1 0 40000"));
    ok(submit(a, "won 2 0 40000"));
    ok(submit(b, "won 1 0 30000"));
    ok(submit(b, "won 29 0 1000")); // the garage drive is not part of the total
    auto total = ok(call("GET", "/v1/boards/total"));
    ASSERT_EQ(total["top"].size(), 2u);
    // Levels won count before time: alpha's two levels in 80 s beat bravo's single level in 30 s.
    EXPECT_EQ(total["top"][0]["name"], "alpha");
    EXPECT_EQ(total["top"][0]["levels"], 2);
    EXPECT_EQ(total["top"][0]["time_ms"], 80000);
    // It would be 31000 if the run on level 29 were added in.
    EXPECT_EQ(total["top"][1]["time_ms"], 30000);
}

TEST_P(ServiceTest, RanksMatchACountOverEveryPlayerWithTies) {
    // A fixed seed makes a failure repeatable.
    std::mt19937 rng(7);
    std::vector<std::pair<std::int64_t, std::string>> players;
    for (int i = 0; i < 60; ++i) {
        std::string token = account("player" + std::to_string(i));
        std::int64_t t = 30000 + std::int64_t(rng() % 40) * 250; // many in one bucket, many ties
        // The player's index goes in as the distance, so that two players with equal times do not
        // send the same bytes; the second would be refused with 409.
        ok(submit(token, "won 7 0 " + std::to_string(t) + " " + std::to_string(i)));
        players.emplace_back(t, token);
    }
    // The expected rank is one plus the players ahead: those with a smaller time, and those with
    // an equal time who were created earlier. With 60 players on 40 possible times, ties are
    // certain.
    for (std::size_t i = 0; i < players.size(); ++i) {
        std::int64_t expected = 1;
        for (std::size_t j = 0; j < players.size(); ++j)
            if (players[j].first < players[i].first || (players[j].first == players[i].first && j < i))
                ++expected;
        EXPECT_EQ(ok(call("GET", "/v1/boards/7", "", players[i].second))["rank"], expected);
    }
}

// Straight on the board tables: scores across buckets of every width (a level's and the total's),
// ties, and improvements that move players between buckets, against a count over every player.
TEST_P(ServiceTest, RanksAndSizesFromTheCountsMatchABruteForceCountAtEveryWidth) {
    auto db = open_();
    std::mt19937 rng(11);
    for (int board : {7, svc::kTotalBoard}) {
        std::map<std::int64_t, std::int64_t> best; // player -> score
        // Smaller is better on both kinds of board. totalScore folds levels won and summed time
        // into one such number; 1 to 28 levels are drawn, as level 29 does not count there.
        auto randomScore = [&] {
            std::int64_t ms = 1 + std::int64_t(rng() % 900'000); // up to 15 minutes, over 9 of the widest
            if (rng() % 4 == 0) ms = 60'000;                     // many tie exactly
            return board == svc::kTotalBoard ? svc::totalScore(1 + rng() % 28, ms * 20) : ms;
        };
        // The first round places all 150 players; the later two offer each a new score, which
        // either moves the player or is turned down.
        for (int round = 0; round < 3; ++round)
            for (std::int64_t p = 1; p <= 150; ++p) {
                std::int64_t s = randomScore();
                // An equal score is not an improvement, so offerScore must answer false for it.
                bool better = !best.count(p) || s < best[p];
                EXPECT_EQ(svc::offerScore(*db, board, "all", p, s), better);
                if (better) best[p] = s;
            }
        EXPECT_EQ(svc::boardSize(*db, board, "all"), std::int64_t(best.size()));
        for (auto [p, s] : best) {
            std::int64_t expected = 1;
            // Adds one for each player ahead of p; on equal scores the smaller id wins.
            for (auto [q, t] : best)
                expected += t < s || (t == s && q < p);
            EXPECT_EQ(svc::rankOf(*db, board, "all", p), expected) << "board " << board << " player " << p;
        }
    }
    // Player 999 never had a score, so there is no rank to return.
    EXPECT_FALSE(svc::rankOf(*db, 7, "all", 999));
}

// A top is kept per instance until its board's top version moves; two instances on one database see
// each other's new bests at once, at the edges of the top too.
TEST_P(ServiceTest, AKeptTopFollowsNewBestsFromAnotherInstance) {
    // The second instance shares the database, verifier and clock with service_, but keeps a top
    // of its own.
    svc::ServiceConfig c;
    c.hashing = {1, 8192};
    c.rules = testRules();
    c.now = [this] { return clock_; };
    c.addressRate = c.addressBurst = c.submitRate = c.submitBurst = 1e6;
    svc::Service other(open_, verifier_, c);
    std::vector<std::string> tokens;
    // 101 drivers at 100.0 s to 110.0 s, 0.1 s apart, so driver99 holds the last place of the top
    // 100 and driver100 stands just outside.
    for (int i = 0; i <= 100; ++i) {
        tokens.push_back(account("driver" + std::to_string(i)));
        ok(submit(tokens.back(), "won 2 0 " + std::to_string(100000 + i * 100)));
    }
    auto topHere = [&] { return ok(call("GET", "/v1/boards/2"))["top"]; };
    auto rowOf = [](const json& top, int rank) {
        return top[rank - 1]["name"].get<std::string>() + " " +
               std::to_string(top[rank - 1]["time_ms"].get<int>());
    };
    ASSERT_EQ(topHere().size(), 100u);
    EXPECT_EQ(rowOf(topHere(), 100), "driver99 109900");
    // The steps build on each other and must stay in this order. The third, for example, pushes
    // driver99 out to 101st with 109899, and the last brings it back in.
    struct Step {
        int driver;
        int timeMs;
        int rank;             // where the driver's row is then looked for
        const char* expected; // that row of this instance's top
    } steps[] = {
        {100, 109900, 100, "driver99 109900"},  // ties the 100th but is newer: stays 101st
        {99, 109899, 100, "driver99 109899"},   // the 100th, a little faster, still 100th
        {100, 109850, 100, "driver100 109850"}, // from 101st into the top
        {50, 99000, 1, "driver50 99000"},       // from the middle to the first
        {0, 99000, 1, "driver0 99000"},         // ties the first and is older
        {99, 109850, 100, "driver99 109850"},   // from 101st, ties the 100th and is older: in
    };
    for (const Step& st : steps) {
        // The score goes in through the other instance and the top is read through this one, so a
        // stale kept top would show. The driver's number as distance keeps equal times, such as
        // the two of 99000, from being the same replay.
        auto r = other.handle({"POST",
                               "/v1/scores",
                               {},
                               json{{"replay", base64("won 2 0 " + std::to_string(st.timeMs) + " " +
                                                      std::to_string(st.driver + 1))}}
                                   .dump(),
                               tokens[std::size_t(st.driver)],
                               ""});
        ASSERT_EQ(r.status, 200) << r.body;
        auto top = topHere();
        ASSERT_EQ(top.size(), 100u);
        EXPECT_EQ(rowOf(top, st.rank), st.expected);
        for (std::size_t i = 1; i < top.size(); ++i)
            EXPECT_EQ(top[i]["rank"], std::int64_t(i) + 1);
    }
    // Far too slow for the top, but the player count must still rise from 101 to 102; it cannot be
    // taken from the kept top.
    std::string late = account("latecomer");
    ok(other.handle({"POST", "/v1/scores", {}, json{{"replay", base64("won 2 0 500000")}}.dump(), late, ""}));
    EXPECT_EQ(ok(call("GET", "/v1/boards/2"))["of"], 102);
}

TEST_P(ServiceTest, TheRankAndAroundViewsAnswerLikeTheWholeBoard) {
    std::vector<std::string> tokens;
    // Each racer is a second faster than the one before, so racer i ends at rank 12 - i: racer0 is
    // last with 70 s and racer11 first with 59 s.
    for (int i = 0; i < 12; ++i) {
        tokens.push_back(account("racer" + std::to_string(i)));
        ok(submit(tokens.back(), "won 6 0 " + std::to_string(70000 - i * 1000)));
    }
    std::string none = account("watcher");
    // The last place, one in the middle and the first, so the rows around a player are also
    // compared where one side has no neighbours.
    for (int i : {0, 5, 11}) {
        auto whole = ok(call("GET", "/v1/boards/6", "", tokens[std::size_t(i)]));
        auto rank = ok(call("GET", "/v1/boards/6/rank", "", tokens[std::size_t(i)]));
        auto around = ok(call("GET", "/v1/boards/6/around", "", tokens[std::size_t(i)]));
        EXPECT_EQ(rank["rank"], whole["rank"]);
        EXPECT_EQ(rank["rank"], 12 - i);
        EXPECT_EQ(rank["of"], 12);
        EXPECT_EQ(rank["time_ms"], 70000 - i * 1000);
        EXPECT_EQ(around["around"], whole["around"]);
        EXPECT_EQ(around["rank"], whole["rank"]);
        EXPECT_FALSE(rank.contains("top") || around.contains("top"));
    }
    auto total = ok(call("GET", "/v1/boards/total/rank", "", tokens[3]));
    EXPECT_EQ(total["levels"], 1);
    EXPECT_EQ(total["time_ms"], 67000);
    // Having no time on the board is no error: the answer succeeds, without a rank and with an
    // empty list.
    EXPECT_FALSE(ok(call("GET", "/v1/boards/6/rank", "", none)).contains("rank"));
    EXPECT_EQ(ok(call("GET", "/v1/boards/6/around", "", none))["around"].size(), 0u);
    // These views need to know whose rank is meant, so with neither token nor player the request
    // is bad (400). A wrong token is 401, and an unknown view or extra path part is 404.
    EXPECT_EQ(call("GET", "/v1/boards/6/rank").status, 400);
    EXPECT_EQ(call("GET", "/v1/boards/6/rank", "", "bad.token").status, 401);
    EXPECT_EQ(call("GET", "/v1/boards/6/best").status, 404);
    EXPECT_EQ(call("GET", "/v1/boards/6/rank/x").status, 404);
}

// A database from before the counts at three widths: the step rebuilds them from the best times.
TEST_P(ServiceTest, TheCountsStepRebuildsRanksFromAnOlderDatabase) {
    auto db = databaseAtStep(2);
    const std::int64_t times[] = {50000, 40000, 50000, 61234, 40000};
    for (std::int64_t p = 1; p <= 5; ++p) {
        db->exec("INSERT INTO players (id, name, name_key, created_at) VALUES (?, ?, ?, 0)",
                 {p, "old" + std::to_string(p), "old" + std::to_string(p)});
        db->exec("INSERT INTO best (board, period, player_id, score) VALUES (8, 'all', ?, ?)",
                 {p, times[p - 1]});
    }
    db.reset();
    makeService();
    auto board = ok(call("GET", "/v1/boards/8", "", "", {{"player", "3"}}));
    EXPECT_EQ(board["of"], 5);
    EXPECT_EQ(board["rank"], 4); // behind the two at 40 s and player 1 at 50 s
    EXPECT_EQ(board["top"][0]["name"], "old2");
    EXPECT_EQ(ok(call("GET", "/v1/boards/8/rank", "", "", {{"player", "4"}}))["rank"], 5);
}

// Runs kept before each kept its answer: a copy sent again is answered from the boards as they are,
// without playing it, and the run is still its first sender's.
TEST_P(ServiceTest, ARunKeptByAnOlderDatabaseIsStillItsSendersAndAnsweredFromItsStanding) {
    auto db = databaseAtStep(2);
    const std::string run = "won 6 0 45000";
    svc::NewToken token = svc::makeToken({1, 8192});
    svc::Value id = db->query("INSERT INTO players (name, name_key, created_at) VALUES ('old', 'old', 0) "
                              "RETURNING id")[0][0];
    db->exec("INSERT INTO tokens (player_id, lookup, hash, created_at) VALUES (?, ?, ?, 0)",
             {id, token.lookup, token.hash});
    db->exec("INSERT INTO runs (player_id, level, vehicle, time_ms, distance_m, left_road, replay_sha, "
             "created_at) "
             "VALUES (?, 6, 0, 45000, 1000, 1, ?, 0)",
             {id, svc::sha256Hex(run)});
    db->exec("INSERT INTO best (board, period, player_id, score) VALUES (6, 'all', ?, 45000)", {id});
    db.reset();
    makeService();
    json again = ok(submit(token.token, run));
    EXPECT_TRUE(again["duplicate"]);
    EXPECT_EQ(again["time_ms"], 45000);
    EXPECT_EQ(again["rank"], 1);
    EXPECT_EQ(again["of"], 1);
    EXPECT_TRUE(again["new_best"]);
    EXPECT_EQ(verifier_.calls, 0);
    EXPECT_EQ(submit(account("newer"), run).status, 409);
}

// Names kept under an older folding: both of two that now read alike keep their accounts, and no
// third look-alike of either can be made.
TEST_P(ServiceTest, TheRefoldStepKeepsEveryNameAndRefusesNewLookAlikes) {
    auto db = databaseAtStep(7);
    const char* kept[] = {"willow", "willou", "zed_driver"};
    for (std::int64_t p = 0; p < 3; ++p)
        db->exec("INSERT INTO players (name, name_key, created_at) VALUES (?, ?, 0)",
                 {std::string(kept[p]), "old-key-" + std::to_string(p)});
    db.reset();
    makeService();
    auto keys = open_()->query("SELECT name_key FROM players ORDER BY id");
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(svc::asText(keys[0][0]), svc::nameKey("willow"));
    EXPECT_EQ(svc::asText(keys[1][0]).rfind(svc::nameKey("willow") + "~", 0), 0u)
        << "the younger keeps its name";
    for (const char* lookAlike : {"wi11ow", "WILLOU", "zed_clriver"})
        EXPECT_EQ(call("POST", "/v1/accounts", json{{"name", lookAlike}}.dump()).status, 409) << lookAlike;
    EXPECT_FALSE(account("willa").empty());
}

TEST_P(ServiceTest, AchievementsUnlockFromRunsAndCappedEvents) {
    std::string a = account("alpha");
    // 40 s is under the 50 s gold time, and the word after the distance marks a run that stayed on
    // the road; one run can unlock several achievements.
    auto first = ok(submit(a, "won 1 0 40000 600 road"));
    auto unlocked = first["unlocked"].get<std::vector<std::string>>();
    for (const char* code : {"first_win", "first_gold", "road_only", "quick"})
        EXPECT_NE(std::find(unlocked.begin(), unlocked.end(), code), unlocked.end()) << code;

    // Amounts add up across events: 1800 s unlocks nothing, and the second 1800 s completes the
    // 3600 s of the hour.
    EXPECT_EQ(ok(call("POST", "/v1/events", json{{"kind", "free_drive_seconds"}, {"amount", 1800}}.dump(),
                      a))["unlocked"]
                  .size(),
              0u);
    auto more =
        ok(call("POST", "/v1/events", json{{"kind", "free_drive_seconds"}, {"amount", 1800}}.dump(), a));
    EXPECT_EQ(more["unlocked"], json::array({"free_drive_hour"}));
    // An amount too large or zero, too many vehicles and an unknown kind are each refused.
    for (auto [kind, amount] : std::initializer_list<std::pair<const char*, int>>{
             {"free_drive_seconds", 3601}, {"free_drive_seconds", 0}, {"vehicles_owned", 6}, {"coins", 5}})
        EXPECT_EQ(call("POST", "/v1/events", json{{"kind", kind}, {"amount", amount}}.dump(), a).status, 400);

    auto list = ok(call("GET", "/v1/achievements", "", a))["achievements"];
    // A lower bound, so that adding an achievement does not break the test.
    EXPECT_GE(list.size(), 12u);
    for (const auto& item : list) {
        if (item["code"] == "all_hills") {
            EXPECT_EQ(item["progress"], 1);
            EXPECT_EQ(item["target"], 14);
            EXPECT_FALSE(item["unlocked"]);
        }
    }
}

TEST_P(ServiceTest, MalformedRequestsAreRefusedWithAClientError) {
    std::string a = account("alpha");
    // The requests carry a valid token, so it is the content that gets refused. Among the cases
    // are an unknown extra field, numbers of the wrong type and a replay that is well-formed but
    // far too long.
    const std::pair<const char*, std::string> cases[] = {
        {"/v1/accounts", "not json"},
        {"/v1/accounts", "[1,2]"},
        {"/v1/accounts", R"({"name": 5})"},
        {"/v1/accounts", R"({"name": "alpha2", "admin": true})"},
        {"/v1/accounts", R"({})"},
        {"/v1/scores", R"({"replay": "***"})"},
        {"/v1/scores", R"({"replay": 12})"},
        {"/v1/scores", R"({"replay": ")" + std::string(200000, 'A') + "\"}"},
        {"/v1/events", R"({"kind": "free_drive_seconds", "amount": 1.5})"},
        {"/v1/events", R"({"kind": "free_drive_seconds", "amount": "10"})"},
        {"/v1/nowhere", "{}"},
    };
    for (auto& [path, body] : cases) {
        auto r = call("POST", path, body, a);
        EXPECT_GE(r.status, 400) << path << " " << body.substr(0, 60);
        EXPECT_LT(r.status, 500) << path << " " << body.substr(0, 60);
    }
    // The service must still answer after these requests.
    EXPECT_EQ(call("GET", "/v1/health").status, 200);
}

TEST_P(ServiceTest, AddressesOverTheirRateAreTurnedAway) {
    svc::ServiceConfig c;
    c.hashing = {1, 8192};
    c.rules = testRules();
    c.addressRate = 1;
    c.addressBurst = 5;
    svc::Service limited(open_, verifier_, c);
    int refused = 0;
    // The burst lets five through at once and one request a second is earned back. With room for
    // one more during the loop, at least 14 of 20 are refused.
    for (int i = 0; i < 20; ++i)
        refused += limited.handle({"GET", "/v1/health", {}, "", "", "10.0.0.1"}).status == 429;
    EXPECT_GE(refused, 14);
    // The allowance is counted per address, so a second address is not affected by the first.
    EXPECT_EQ(limited.handle({"GET", "/v1/health", {}, "", "", "10.0.0.2"}).status, 200);
}

TEST_P(ServiceTest, AReopenedDatabaseKeepsItsSchemaAndData) {
    std::string a = account("alpha");
    ok(submit(a, "won 4 0 45000"));
    // A second start on the same database must find the schema already current and leave the data
    // as it was.
    makeService();
    EXPECT_EQ(ok(call("GET", "/v1/health"))["schema"], svc::latestSchemaVersion());
    EXPECT_EQ(ok(call("GET", "/v1/boards/4"))["top"][0]["time_ms"], 45000);
}
