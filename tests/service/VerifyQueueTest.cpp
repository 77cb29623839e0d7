// The verification queue in the database: what one instance accepted is played by whichever instance
// is there to play it, and its answer reaches the player however long it took.
#include "ServiceFixture.h"

#include <chrono>
#include <thread>

using namespace svctest;

namespace {

class VerifyQueue : public ServiceTest {
  protected:
    svc::ServiceConfig config(int takers, double waitSeconds) {
        svc::ServiceConfig c;
        c.hashing = {1, 8192};
        c.rules = testRules();
        c.now = [this] { return clock_; };
        c.addressRate = c.addressBurst = c.submitRate = c.submitBurst = 1e6;
        c.verifyTakers = takers;
        c.verdictWaitSeconds = waitSeconds;
        return c;
    }
    std::int64_t playerOf(const std::string& token) {
        return ok(call("GET", "/v1/me", "", token))["player"].get<std::int64_t>();
    }
    // Polls the submission's row until it is done (a generous minute on a loaded machine).
    std::vector<svc::Row> settled(std::int64_t id) {
        auto db = open_();
        for (int i = 0; i < 6000; ++i) {
            auto rows =
                db->query("SELECT state, status, answer, attempts FROM submissions WHERE id = ?", {id});
            if (!rows.empty() && svc::asText(rows[0][0]) == "done") return rows;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "submission " << id << " was never played";
        return {};
    }
};

INSTANTIATE_TEST_SUITE_P(Db, VerifyQueue, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) {
                             return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

std::int64_t wallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Rows as an instance that died left them: waiting, or being played under a lease it no longer renews.
TEST_P(VerifyQueue, RunsLeftByAnInstanceThatDiedArePlayedOnceTheirLeaseRunsOut) {
    struct Case {
        const char* run;
        const char* state;
        std::int64_t leaseFromNowMs;
        int attempts; // how often it was taken over before
        int status;   // its answer
        bool ranked;
    } cases[] = {
        {"won 4 0 61000", "pending", 0, 0, 200, true},
        {"won 5 0 62000", "playing", -1000, 0, 200, true},
        {"won 6 0 63000", "playing", -1000, 2, 200, true},
        // Its instance died playing it each time: refused, not tried for ever.
        {"won 7 0 64000", "playing", -1000, 3, 422, false},
    };
    auto db = open_();
    std::vector<std::int64_t> ids;
    std::vector<std::string> tokens;
    for (const Case& c : cases) {
        tokens.push_back(account("left" + std::to_string(ids.size())));
        const std::string sha = svc::sha256Hex(c.run);
        ids.push_back(svc::asInt(db->query(
            "INSERT INTO submissions (player_id, run_key, replay_sha, bytes, state, owner, lease_until, "
            "attempts, created_at) VALUES (?, ?, ?, ?, ?, 'gone', ?, ?, ?) RETURNING id",
            {playerOf(tokens.back()), sha, sha, base64(c.run), std::string(c.state),
             c.leaseFromNowMs ? wallMs() + c.leaseFromNowMs : std::int64_t(0), std::int64_t(c.attempts),
             wallMs()})[0][0]));
    }
    // One whose instance still renews its lease stays with it.
    const std::string held = "won 8 0 65000", heldSha = svc::sha256Hex(held);
    const std::string holder = account("holder");
    db->exec("INSERT INTO submissions (player_id, run_key, replay_sha, bytes, state, owner, lease_until, "
             "created_at) VALUES (?, ?, ?, ?, 'playing', 'alive', ?, ?)",
             {playerOf(holder), heldSha, heldSha, base64(held), wallMs() + 3'600'000, wallMs()});
    // Nothing is sent again: the service's own takers find them.
    service_ = std::make_unique<svc::Service>(open_, verifier_, config(2, 30));
    // Every one played before any is looked at: a taker still playing another would count as a play
    // of the run sent again below.
    std::vector<std::vector<svc::Row>> rows;
    for (std::int64_t id : ids)
        rows.push_back(settled(id));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].run);
        const auto& row = rows[i];
        ASSERT_FALSE(row.empty());
        EXPECT_EQ(svc::asInt(row[0][1]), cases[i].status) << svc::asText(row[0][2]);
        auto answer = json::parse(svc::asText(row[0][2]));
        const int level = 4 + int(i);
        auto board = ok(call("GET", "/v1/boards/" + std::to_string(level)));
        EXPECT_EQ(board["top"].size(), cases[i].ranked ? 1u : 0u);
        if (cases[i].ranked) {
            EXPECT_EQ(answer["rank"], 1);
            // The run sent again gets that answer without being played again.
            const int before = verifier_.calls;
            json again = ok(submit(tokens[i], cases[i].run));
            EXPECT_TRUE(again["duplicate"]);
            EXPECT_EQ(again["time_ms"], answer["time_ms"]);
            EXPECT_EQ(verifier_.calls, before);
        } else {
            EXPECT_NE(answer["error"].get<std::string>().find("again and again"), std::string::npos);
        }
    }
    auto still = db->query("SELECT state, owner FROM submissions WHERE run_key = ?", {heldSha});
    EXPECT_EQ(still[0][0], svc::Value(std::string("playing")));
    EXPECT_EQ(still[0][1], svc::Value(std::string("alive")));
}

// An instance with no verifier free keeps the run and answers 202 with its number; another instance
// plays it, and the answer comes to a poll and to the run sent again.
TEST_P(VerifyQueue, ARunNotPlayedInTimeIsKeptAndItsAnswerComesToAPollAndToTheRunSentAgain) {
    service_ = std::make_unique<svc::Service>(open_, verifier_, config(0, 0));
    const std::string token = account("patient"), other = account("nosy");
    const std::string run = "won 3 2 58000";
    auto first = submit(token, run);
    ASSERT_EQ(first.status, 202) << first.body;
    const std::int64_t id = json::parse(first.body)["submission"];
    const std::string path = "/v1/submissions/" + std::to_string(id);
    EXPECT_EQ(ok(call("GET", path, "", token))["state"], "pending");
    EXPECT_EQ(call("GET", path, "", other).status, 404) << "another player's run is not theirs to read";
    EXPECT_EQ(call("GET", path).status, 401);
    EXPECT_EQ(submit(token, run).status, 202) << "sent again, it is the same run, still waiting";
    EXPECT_EQ(open_()->query("SELECT COUNT(*) FROM submissions")[0][0], svc::Value(std::int64_t(1)));

    svc::Service player(open_, verifier_, config(1, 30));
    json polled = json::object();
    for (int i = 0; i < 6000 && polled.value("state", "") != "done"; ++i) {
        polled = ok(call("GET", path, "", token));
        if (polled["state"] != "done") std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(polled["state"], "done");
    EXPECT_EQ(polled["status"], 200);
    EXPECT_EQ(polled["answer"]["time_ms"], 58000);
    EXPECT_EQ(polled["answer"]["rank"], 1);
    json again = ok(submit(token, run));
    EXPECT_TRUE(again["duplicate"]);
    EXPECT_EQ(again["rank"], 1);
    EXPECT_EQ(verifier_.calls, 1);
}
