// The service under calls that race each other: tokens rotated or revoked while they are in use.
#include "ServiceFixture.h"

#include <condition_variable>
#include <latch>
#include <mutex>
#include <random>
#include <thread>

using namespace svctest;

namespace {

class ServiceRace : public ServiceTest {};

INSTANTIATE_TEST_SUITE_P(Db, ServiceRace, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) {
                             return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

} // namespace

// Threads sign in with a fresh token (so their first calls read the database, not the cache) while
// it is rotated or revoked. A call that starts after the rotation or revocation answered must be
// refused, and so must every call once the round is over.
TEST_P(ServiceRace, AnOldTokenIsRefusedByEveryCallMadeAfterItsRotationOrRevocationAnswered) {
    constexpr int kRounds = 3000; // half rotations, half revocations
    constexpr int kUsers = 3;
    constexpr int kCallsBeforeTheAnswer = 24;
    std::mutex m;
    std::condition_variable cv;
    std::string token;
    int round = -1;
    bool stop = false;
    std::atomic<bool> answered{false};
    std::vector<int> finished(kUsers, -1);
    std::atomic<long> calls{0}, acceptedBefore{0}, acceptedAfter{0};

    std::vector<std::thread> users;
    for (int u = 0; u < kUsers; ++u)
        users.emplace_back([&, u] {
            int mine = -1;
            for (;;) {
                std::string t;
                {
                    std::unique_lock lock(m);
                    cv.wait(lock, [&] { return stop || round > mine; });
                    if (stop) return;
                    mine = round;
                    t = token;
                }
                // A few calls race the rotation; then the user waits for its answer and makes one
                // more. Calling on until the answer would crowd out the very rotation they race on a
                // loaded machine, and the round would last as long as the machine is busy.
                for (int n = 0;; ++n) {
                    if (n == kCallsBeforeTheAnswer) {
                        std::unique_lock lock(m);
                        cv.wait(lock, [&] { return answered.load(); });
                    }
                    bool after = answered.load();
                    int status = call("GET", "/v1/me", "", t).status;
                    ++calls;
                    if (status == 200) ++(after ? acceptedAfter : acceptedBefore);
                    if (after) break;
                    std::this_thread::yield(); // the rotation's thread needs a core too
                }
                std::lock_guard lock(m);
                finished[u] = mine;
                cv.notify_all();
            }
        });

    std::mt19937 rng(GetParam() == Backend::Sqlite ? 1 : 2);
    std::string current = account("rotating");
    long staleAfterRound = 0;
    for (int i = 0; i < kRounds && !HasFailure(); ++i) {
        const bool rotate = i % 2 == 0;
        std::string old = rotate ? current : account("rv" + std::to_string(i));
        {
            std::lock_guard lock(m);
            token = old;
            round = i;
            answered = false;
        }
        cv.notify_all();
        for (int spin = int(rng() % 64); spin > 0; --spin) // lets the users' first calls get under way
            std::this_thread::yield();
        auto r = call("POST", rotate ? "/v1/tokens/rotate" : "/v1/tokens/revoke", "", old);
        {
            std::lock_guard lock(m);
            answered = true;
        }
        cv.notify_all();
        ASSERT_EQ(r.status, 200) << r.body;
        if (rotate) current = json::parse(r.body)["token"];
        {
            std::unique_lock lock(m);
            cv.wait(lock, [&] {
                return std::all_of(finished.begin(), finished.end(), [&](int f) { return f == i; });
            });
        }
        staleAfterRound += call("GET", "/v1/me", "", old).status != 401;
    }
    {
        std::lock_guard lock(m);
        stop = true;
    }
    cv.notify_all();
    for (auto& t : users)
        t.join();
    EXPECT_EQ(acceptedAfter, 0);
    EXPECT_EQ(staleAfterRound, 0);
    EXPECT_EQ(call("GET", "/v1/me", "", current).status, 200);
    std::printf("[ figures  ] %d rounds, %ld calls with the old token, %ld signed in before the answer, "
                "%ld after it, %ld rounds left it working\n",
                kRounds, calls.load(), acceptedBefore.load(), acceptedAfter.load(), staleAfterRound);
}

// The same run sent three times at once and once more after, by players taking turns: every copy is
// answered with the first copy's verdict, and again at the end, when the boards have moved on.
TEST_P(ServiceRace, EveryCopyOfARunGetsTheFirstCopysVerdictAtOnceAndInSequence) {
    constexpr int kRounds = 1000, kAtOnce = 3;
    std::vector<std::string> players;
    for (const char* name : {"copy alpha", "copy bravo", "copy charlie", "copy delta"})
        players.push_back(account(name));
    std::mt19937 rng(GetParam() == Backend::Sqlite ? 3 : 4);
    struct Sent {
        std::string token, run;
        json first;
    };
    std::vector<Sent> sent;
    auto verdict = [](json j) {
        j.erase("duplicate");
        return j;
    };
    for (int i = 0; i < kRounds && !HasFailure(); ++i) {
        Sent s{players[rng() % players.size()],
               "won " + std::to_string(1 + rng() % 3) + " 0 " + std::to_string(40000 + rng() % 20000) +
                   " run" + std::to_string(i),
               {}};
        std::vector<svc::Response> answers(kAtOnce + 1);
        {
            std::latch go(kAtOnce);
            std::vector<std::thread> copies;
            for (int c = 0; c < kAtOnce; ++c)
                copies.emplace_back([&, c] {
                    go.arrive_and_wait();
                    answers[c] = submit(s.token, s.run);
                });
            for (auto& t : copies)
                t.join();
        }
        answers[kAtOnce] = submit(s.token, s.run);
        int firsts = 0;
        for (const auto& a : answers) {
            ASSERT_EQ(a.status, 200) << a.body;
            json j = json::parse(a.body);
            EXPECT_EQ(j["status"], "accepted");
            EXPECT_GE(j["rank"].get<int>(), 1) << a.body;
            firsts += !j.contains("duplicate");
            if (s.first.is_null() || !j.contains("duplicate")) s.first = verdict(j);
        }
        EXPECT_EQ(firsts, 1) << s.run;
        for (const auto& a : answers)
            EXPECT_EQ(verdict(json::parse(a.body)), s.first) << s.run;
        sent.push_back(std::move(s));
    }
    for (const Sent& s : sent)
        EXPECT_EQ(verdict(ok(submit(s.token, s.run))), s.first) << s.run;
    EXPECT_EQ(open_()->query("SELECT COUNT(*) FROM runs")[0][0], svc::Value(std::int64_t(kRounds)));
}

// The game's request to make its account sent twice at once (a resend over a connection that seemed
// lost): one account, both answers name it.
TEST_P(ServiceRace, AnAccountRequestSentTwiceAtOnceMakesOneAccount) {
    constexpr int kRounds = 500;
    for (int i = 0; i < kRounds && !HasFailure(); ++i) {
        std::string body = json{{"name", "twice" + std::to_string(i)},
                                {"key", "key" + std::string(40, 'a' + i % 26) + std::to_string(i)}}
                               .dump();
        svc::Response answers[2];
        {
            std::latch go(2);
            std::thread other([&] {
                go.arrive_and_wait();
                answers[1] = call("POST", "/v1/accounts", body);
            });
            go.arrive_and_wait();
            answers[0] = call("POST", "/v1/accounts", body);
            other.join();
        }
        ASSERT_EQ(answers[0].status, 201) << answers[0].body;
        ASSERT_EQ(answers[1].status, 201) << answers[1].body;
        EXPECT_EQ(json::parse(answers[0].body)["player"], json::parse(answers[1].body)["player"]);
    }
    EXPECT_EQ(open_()->query("SELECT COUNT(*) FROM players")[0][0], svc::Value(std::int64_t(kRounds)));
}

// One token rotated twice at once (a resend of the rotation): one rotation wins, the other is told
// to sign in, and only the winner's new token works.
TEST_P(ServiceRace, ATokenRotatedTwiceAtOnceRotatesOnce) {
    constexpr int kRounds = 300;
    std::string token = account("rotated twice");
    for (int i = 0; i < kRounds && !HasFailure(); ++i) {
        svc::Response answers[2];
        {
            std::latch go(2);
            std::thread other([&] {
                go.arrive_and_wait();
                answers[1] = call("POST", "/v1/tokens/rotate", "", token);
            });
            go.arrive_and_wait();
            answers[0] = call("POST", "/v1/tokens/rotate", "", token);
            other.join();
        }
        int won = answers[0].status == 200 ? 0 : 1;
        ASSERT_EQ(answers[won].status, 200) << answers[won].body;
        ASSERT_EQ(answers[1 - won].status, 401) << answers[1 - won].body;
        EXPECT_EQ(call("GET", "/v1/me", "", token).status, 401);
        token = json::parse(answers[won].body)["token"];
    }
    EXPECT_EQ(call("GET", "/v1/me", "", token).status, 200);
    EXPECT_EQ(open_()->query("SELECT COUNT(*) FROM tokens WHERE revoked_at IS NULL")[0][0],
              svc::Value(std::int64_t(1)));
}
