/*
 * Pins down how level times are kept, graded and printed. Times are whole milliseconds, and zero
 * stands for no time at all, both when read back and when handed in. The store is in memory, so
 * nothing is left behind between runs.
 */
#include "progress/BestTimes.h"
#include "platform/store/PrefsStore.h"

#include <gtest/gtest.h>

using namespace besttimes;

TEST(BestTimes, OnlyABetterTimeIsKeptUnderItsOwnKey) {
    auto store = eng::PrefsStore::inMemory();
    eng::PrefsStore& prefs = *store;
    EXPECT_EQ(bestMs(prefs, 3), 0);
    EXPECT_TRUE(record(prefs, 3, 61000)) << "the first win is a best";
    EXPECT_EQ(prefs.getInt("BestTimeMs3"), 61000);
    EXPECT_FALSE(record(prefs, 3, 61000)) << "the same time is no new best";
    EXPECT_FALSE(record(prefs, 3, 70500));
    // One millisecond below a full minute is enough to replace 61000, since only a strictly
    // smaller time wins.
    EXPECT_TRUE(record(prefs, 3, 59999));
    EXPECT_EQ(bestMs(prefs, 3), 59999);
    EXPECT_FALSE(prefs.hasKey("BestTimeMs4")) << "each level has a key of its own";
    EXPECT_FALSE(record(prefs, 4, 0)) << "no time is no win";
    // A damaged value counts as no best, and any real time replaces it.
    prefs.setInt("BestTimeMs5", -20);
    EXPECT_EQ(bestMs(prefs, 5), 0);
    EXPECT_TRUE(record(prefs, 5, 90000));
}

TEST(BestTimes, MedalsByTheLevelsTimes) {
    const data::MedalTimes m{30000, 36000, 42000};
    struct Case {
        int ms;
        Medal medal;
    };
    // The limits are inclusive: 30000 is still gold and 30001 is already silver. Zero is below the
    // gold limit but means no time, so it earns nothing.
    for (Case c : {Case{1, Medal::Gold}, Case{30000, Medal::Gold}, Case{30001, Medal::Silver},
                   Case{36000, Medal::Silver}, Case{41999, Medal::Bronze}, Case{42001, Medal::None},
                   Case{0, Medal::None}})
        EXPECT_EQ(medalFor(m, c.ms), c.medal) << c.ms;
    EXPECT_EQ(medalFor(data::MedalTimes{}, 1000), Medal::None) << "a level without medal times gives none";
    EXPECT_STREQ(medalName(Medal::Gold), "Gold");
    EXPECT_STREQ(medalName(Medal::None), "");
}

TEST(BestTimes, TimeTextInMinutesSecondsAndTenths) {
    struct Case {
        int ms;
        const char* text;
    };
    // Tenths are rounded, not cut: 26549 gives 26.5 and 26550 gives 26.6. Rounding must come
    // before the split into minutes, so 59960 becomes 1:00.0 and not 0:60.0. Negative times print
    // as zero.
    for (Case c : {Case{0, "0:00.0"}, Case{26549, "0:26.5"}, Case{26550, "0:26.6"}, Case{59960, "1:00.0"},
                   Case{65300, "1:05.3"}, Case{-5, "0:00.0"}, Case{600000, "10:00.0"}})
        EXPECT_EQ(timeText(c.ms), c.text) << c.ms;
}
