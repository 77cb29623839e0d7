// What the public site reads: the replay files kept behind board rows, players found by name, the
// season's boards and a player's standing on each board.
#include "ServiceFixture.h"

#include "service/Boards.h"
#include "service/PublicViews.h"

using namespace svctest;

namespace {

std::int64_t secondsAt(int year, int month, int day) {
    return svc::daysSinceEpoch({year, month, day}) * 86400 + 12 * 3600;
}

} // namespace

TEST_P(ServiceTest, TheReplayOfEveryRunThatSetABestIsKeptAsItWasVerified) {
    std::string alpha = account("alpha");
    ok(submit(alpha, "won 3 0 40000"));
    ok(submit(alpha, "won 3 0 45000 1")); // slower, the same day: a best nowhere
    clock_ += 86400;                      // the next day
    ok(submit(alpha, "won 3 0 42000 2")); // today's best, not the week's or all time's
    auto db = open_();
    const std::int64_t player = 1;
    struct Case {
        std::int64_t ms;
        const char* file; // nullptr: not kept
    } cases[] = {{40000, "won 3 0 40000"}, {45000, nullptr}, {42000, "won 3 0 42000 2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        auto run = svc::runWithReplay(*db, player, 3, c.ms);
        ASSERT_EQ(run.has_value(), c.file != nullptr);
        if (!run) continue;
        auto kept = svc::keptReplay(*db, *run);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->bytes, c.file);
        EXPECT_EQ(kept->level, 3);
        EXPECT_EQ(kept->player, player);
        EXPECT_EQ(kept->timeMs, c.ms);
    }
    EXPECT_FALSE(svc::keptReplay(*db, 999));

    // The player's standing on each board, with the run behind it.
    auto today = svc::standingsOf(*db, player, svc::periodKey("today", clock_, 0));
    ASSERT_EQ(today.size(), 2u);
    EXPECT_EQ(today[0].board, svc::kTotalBoard);
    EXPECT_FALSE(today[0].run);
    EXPECT_EQ(today[1].board, 3);
    EXPECT_EQ(today[1].row.score, 42000);
    EXPECT_EQ(today[1].row.rank, 1);
    EXPECT_EQ(today[1].players, 1);
    EXPECT_EQ(today[1].run, svc::runWithReplay(*db, player, 3, 42000));
    auto all = svc::standingsOf(*db, player, "all");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].row.score, 40000);
    EXPECT_TRUE(svc::standingsOf(*db, 77, "all").empty());
}

TEST_P(ServiceTest, PlayersAreFoundByTheStartOfTheirNamesWrittenAnyLookAlikeWay) {
    for (const char* name : {"Rock Hopper", "rockslide", "R0ck_Star", "Gravel King", "Mud-Runner"})
        account(name);
    auto db = open_();
    struct Case {
        const char* text;
        std::vector<std::string> found; // in the order of the folded names
    } cases[] = {
        {"rock", {"Rock Hopper", "rockslide", "R0ck_Star"}},
        {"R0CK", {"Rock Hopper", "rockslide", "R0ck_Star"}},
        {"rocks", {"rockslide", "R0ck_Star"}},
        {"rock hopper", {"Rock Hopper"}},
        {"gravel k", {"Gravel King"}},
        {"mudrun", {"Mud-Runner"}},
        {"rnud", {"Mud-Runner"}}, // rn reads as m
        {"zz", {}},
        {"", {}},
        {"_- ", {}},
        {"<b>", {}},
        {"%", {}},
        {"r\xff", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> names;
        for (const svc::PlayerCard& p : svc::playersNamed(*db, c.text, 50))
            names.push_back(p.name);
        EXPECT_EQ(names, c.found);
    }
    EXPECT_EQ(svc::playersNamed(*db, "rock", 2).size(), 2u);
    auto card = svc::playerCard(*db, 4);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->name, "Gravel King");
    EXPECT_EQ(card->createdAt, clock_);
    EXPECT_FALSE(svc::playerCard(*db, 99));
}

TEST_P(ServiceTest, ASeasonIsAQuarterOfTheCalendarYear) {
    struct Case {
        int year, month, day;
        std::int64_t season; // quarters since 1970
    } cases[] = {{1970, 1, 1, 0},   {2026, 12, 31, 227}, {2027, 1, 1, 228},  {2027, 3, 31, 228},
                 {2027, 4, 1, 229}, {2027, 9, 30, 230},  {2027, 10, 1, 231}, {2028, 2, 29, 232}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
        const std::int64_t t = secondsAt(c.year, c.month, c.day);
        EXPECT_EQ(svc::periodKey("season", t, 2), "s" + std::to_string(c.season));
        EXPECT_EQ(svc::periodKey("season", t, 3), "v3/s" + std::to_string(c.season));
        const svc::CivilDate d = svc::civilDate(t / 86400);
        EXPECT_EQ(d.year, c.year);
        EXPECT_EQ(d.month, c.month);
        EXPECT_EQ(d.day, c.day);
    }
    // A best of the season stays on its board until the season ends; all time keeps it.
    clock_ = secondsAt(2027, 2, 10);
    std::string alpha = account("alpha");
    ok(submit(alpha, "won 5 0 50000"));
    clock_ = secondsAt(2027, 3, 31);
    EXPECT_EQ(ok(call("GET", "/v1/boards/5", "", "", {{"period", "season"}}))["of"], 1);
    EXPECT_EQ(ok(call("GET", "/v1/boards/5", "", "", {{"period", "week"}}))["of"], 0);
    clock_ = secondsAt(2027, 4, 1);
    EXPECT_EQ(ok(call("GET", "/v1/boards/5", "", "", {{"period", "season"}}))["of"], 0);
    EXPECT_EQ(ok(call("GET", "/v1/boards/5", "", "", {{"period", "all"}}))["of"], 1);
}
