#include "TestScenes.h"

#include <gtest/gtest.h>

namespace {

// The controller and the countdown on one object, as the driving scenes place them.
struct ClockScene {
    eng::Engine engine;
    GameMaster* gm = nullptr;
    TimeCounter* clock = nullptr;
    eng::Text* shown = nullptr;

    ClockScene(float minutes, float seconds, bool withController = true) {
        testscenes::resetStatics();
        engine.addScene("Clock", [=](eng::Scene& s) {
            auto& o = s.createObject("GameManager");
            if (withController) o.addComponent<GameMaster>();
            auto& c = o.addComponent<TimeCounter>();
            c.Minutes = minutes;
            c.Seconds = seconds;
            c.TimerText = &s.createObject("TimerText").addComponent<eng::Text>();
        });
        engine.loadSceneNow("Clock");
        gm = engine.first<GameMaster>();
        clock = engine.first<TimeCounter>();
        shown = engine.findObject("TimerText")->getComponent<eng::Text>();
        engine.frame(0.25f); // start: the first tick is due one second from here
    }
    ~ClockScene() { testscenes::resetStatics(); }

    // One second of game time: the tick, then the frame that shows it.
    void tick(int n = 1) {
        // Four steps of 0.25 make a second, and 0.25 is exact in binary, so the steps add up
        // without rounding. With n = 0 only the text is refreshed, which the 0:01 case below
        // relies on.
        engine.runFrames(4 * n, 0.25f);
        engine.frame(0.0f);
    }
    // Reads through gm, so it needs a scene built with the controller.
    bool ended() const { return gm->PanelName == "GameOverPanel"; }
};

} // namespace

TEST(TimeCounter, TheAttemptEndsOnTheTickThatUsesUpTheLimit) {
    struct Case {
        float minutes, seconds;
        int ticks;
    };
    for (Case c : {Case{0, 45, 45}, Case{1, 0, 60}, Case{2, 30, 150}, Case{0, 1, 1}, Case{0, 60, 60}}) {
        SCOPED_TRACE(::testing::Message() << c.minutes << ":" << c.seconds);
        ClockScene t(c.minutes, c.seconds);
        EXPECT_TRUE(t.clock->check);
        t.tick(c.ticks - 1);
        EXPECT_FALSE(t.ended()) << "after " << c.ticks - 1 << " ticks";
        EXPECT_EQ(t.shown->text, "0:01");
        t.tick();
        EXPECT_TRUE(t.ended());
        EXPECT_EQ(t.shown->text, "0:00");
        EXPECT_EQ(t.clock->runningSequences(), 0) << "the chain ends";
        t.tick(3);
        EXPECT_EQ(t.shown->text, "0:00");
    }
}

TEST(TimeCounter, TheDisplayPassesThroughEverySecondAcrossMinuteBoundaries) {
    ClockScene t(2, 30);
    EXPECT_EQ(t.shown->text, "2:30");
    // Index i holds the text after i ticks, with the start at 0: after 21 ticks, 150 - 21 = 129
    // seconds are left, shown as 2:09.
    std::vector<std::string> seen{t.shown->text};
    for (int i = 0; i < 150; ++i) {
        t.tick();
        seen.push_back(t.shown->text);
    }
    EXPECT_EQ(seen[1], "2:29");
    EXPECT_EQ(seen[20], "2:10");
    EXPECT_EQ(seen[21], "2:09");
    EXPECT_EQ(seen[30], "2:00");
    EXPECT_EQ(seen[31], "1:59");
    EXPECT_EQ(seen[90], "1:00");
    EXPECT_EQ(seen[91], "0:59");
    EXPECT_EQ(seen[149], "0:01");
    EXPECT_EQ(seen[150], "0:00");
}

TEST(TimeCounter, OneMinuteShows059AfterTheFirstTick) {
    ClockScene t(1, 0);
    EXPECT_EQ(t.shown->text, "1:00");
    t.tick();
    EXPECT_EQ(t.shown->text, "0:59");
    EXPECT_EQ(t.clock->Minutes, 0);
    EXPECT_EQ(t.clock->Seconds, 59);
}

TEST(TimeCounter, AnEmptyOrStoppedClockStallsAtMinusOneSixtyAndNeverEndsTheAttempt) {
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "StopTimer" : "limit 0:00");
        ClockScene t(stopped ? 2 : 0, stopped ? 30 : 0);
        if (stopped) {
            t.tick(5);
            // From here both cases behave alike: the next tick shows -1:60, and the 200 after it
            // change nothing.
            t.clock->StopTimer();
        }
        t.tick();
        EXPECT_EQ(t.shown->text, "-1:60");
        t.tick(200);
        EXPECT_EQ(t.shown->text, "-1:60");
        EXPECT_FALSE(t.ended());
        EXPECT_EQ(t.clock->runningSequences(), 1) << "the chain goes on ticking without effect";
    }
}

TEST(TimeCounter, StartTimeAddsAChainAndDoublesTheSpeed) {
    ClockScene t(0, 20);
    // The scene's start has already launched one chain. With two, each tick takes 2 seconds: 20 -
    // 9 * 2 leaves 2, and the tenth tick ends the attempt.
    t.clock->StartTime();
    EXPECT_EQ(t.clock->runningSequences(), 2);
    t.tick(9);
    EXPECT_EQ(t.shown->text, "0:02");
    t.tick();
    EXPECT_TRUE(t.ended()) << "20 seconds in 10";
}

TEST(TimeCounter, ButtonOperationsAdjustTheClock) {
    ClockScene t(3, 20);
    t.clock->MinusMinute();
    t.clock->MinusSeconds();
    // 3:20 less a minute and a second is 2:19; the zero-length frame shows it before a tick can
    // take another.
    t.engine.frame(0.0f);
    EXPECT_EQ(t.shown->text, "2:19");
}

TEST(TimeCounter, DisplayUsesThePlainNumberTextOfBothValues) {
    struct Case {
        float minutes, seconds;
        const char* shown;
    };
    ClockScene t(5, 5);
    // Seconds of 9 and 0.5 get a leading zero while 9.5 and 10 do not, so padding stops somewhere
    // from 9 to 9.5. Fractions are shown as they are.
    for (Case c :
         {Case{2, 30, "2:30"}, Case{2, 9, "2:09"}, Case{0, 0, "0:00"}, Case{-1, 60, "-1:60"},
          Case{1, 9.5f, "1:9.5"}, Case{1, 10, "1:10"}, Case{1, 0.5f, "1:00.5"}, Case{12, 59, "12:59"}}) {
        t.clock->Minutes = c.minutes;
        t.clock->Seconds = c.seconds;
        t.engine.frame(0.0f);
        EXPECT_EQ(t.shown->text, c.shown);
    }
}

TEST(TimeCounter, RunningOutWithoutAControllerOnItsObjectIsLoggedNotFatal) {
    ClockScene t(0, 2, /*withController=*/false);
    t.tick(2);
    EXPECT_EQ(t.shown->text, "0:00");
    EXPECT_TRUE(t.engine.log().containsSubstring("no GameMaster on this object"));
}
