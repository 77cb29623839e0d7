// The replay file: what is written reads back the same, and anything damaged, cut short or of
// another version is refused with one line before any of it is trusted.
#include "replay/Replay.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace replay;

namespace {

// Builds a replay that was never driven, for testing the file format alone. Neighbouring fields
// hold different values, such as hills seed 11 and mountains seed 12, so a reader that swaps two
// of them is caught.
Replay sample() {
    Replay r;
    r.contentHash = 0x1234'5678'9abc'def0ull;
    r.level = 7;
    r.vehicle = 3;
    r.scene = 0;
    r.autopilot = false;
    r.hillsSeed = 11;
    r.mountainsSeed = 12;
    r.startTime = 31.25;
    r.physicsPhase = 0.0125;
    for (int i = 0; i < 3000; ++i) {
        Frame f;
        f.dt = i % 500 == 7 ? 0.05f : 1.0f / 60.0f;
        // Steering alternates every 40 frames. Frames 0 to 39 fall from 0 to -39; frames 40 to 79
        // climb by 9, reaching 126 at frame 54 and staying at 127 from frame 55. Without the cap
        // the climb would go on to 351, which does not fit in eight signed bits.
        f.input.steer = std::int8_t(i / 40 % 2 ? std::min(127, i % 40 * 9) : -(i % 40));
        f.input.throttle = std::int8_t(i < 2500 ? 127 : -127);
        f.input.brake = std::uint8_t(i % 300 < 20 ? 127 : 0);
        f.input.handbrake = i % 700 < 30;
        // Presses sit on the first frame, on the last (2999), and in the middle with two bits set
        // at once, so both ends of the timeline and combined flags are covered.
        f.presses =
            i == 0 ? PressPause : (i == 1200 ? (PressResume | PressSettings) : (i == 2999 ? PressReset : 0));
        r.frames.push_back(f);
    }
    r.outcome = {7, 3, Result::Won, 49'983, 4, 80, 812'345, 2500, 0xfeed'beefull};
    // Ten marks is as many as this outcome allows: the damage test below writes 11 into their
    // count and expects a refusal.
    r.marks = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    return r;
}

void expectSame(const Replay& a, const Replay& b) {
    EXPECT_EQ(a.contentHash, b.contentHash);
    EXPECT_EQ(a.simVersion, b.simVersion);
    EXPECT_EQ(a.level, b.level);
    EXPECT_EQ(a.vehicle, b.vehicle);
    EXPECT_EQ(a.scene, b.scene);
    EXPECT_EQ(a.autopilot, b.autopilot);
    EXPECT_EQ(a.hillsSeed, b.hillsSeed);
    EXPECT_EQ(a.mountainsSeed, b.mountainsSeed);
    EXPECT_EQ(a.startTime, b.startTime);
    EXPECT_EQ(a.physicsPhase, b.physicsPhase);
    EXPECT_EQ(a.outcome, b.outcome);
    EXPECT_EQ(a.marks, b.marks);
    // The loop indexes both lists by the first one's size, so unequal sizes must end the function
    // here.
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (std::size_t i = 0; i < a.frames.size(); ++i) {
        // The step is compared by its bits, because playback needs exactly the recorded value and
        // not one that is merely close.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(a.frames[i].dt), std::bit_cast<std::uint32_t>(b.frames[i].dt))
            << i;
        EXPECT_EQ(a.frames[i].input, b.frames[i].input) << i;
        EXPECT_EQ(a.frames[i].presses, b.frames[i].presses) << i;
    }
}

// Puts a correct checksum back, so the reader's other checks are what is tested.
void reseal(std::vector<std::uint8_t>& b) {
    // The checksum is the last four bytes and covers everything before them, so the buffer must
    // hold at least four bytes.
    std::uint32_t crc = std::uint32_t(crc32(0, b.data(), uInt(b.size() - 4)));
    std::memcpy(b.data() + b.size() - 4, &crc, 4);
}

} // namespace

TEST(ReplayFile, WhatIsWrittenReadsBackTheSame) {
    Replay r = sample();
    auto bytes = encode(r);
    Decoded d = decode(bytes);
    ASSERT_TRUE(d.replay) << d.error;
    expectSame(r, *d.replay);
    // Encoding the decoded copy again must give identical bytes, which also catches a lost field
    // that expectSame does not compare.
    EXPECT_EQ(encode(*d.replay), bytes);
}

TEST(ReplayFile, AxesKeepTheirValueThroughTheRoundingAndExtremesAreClamped) {
    struct Case {
        eng::VehicleAxes in;
        FrameInput q;
    };
    // The expected values are the axis times 127, rounded: 0.5 gives 63.5 and so 64, -0.25 gives
    // -31.75 and so -32, 0.1 gives 12.7 and so 13. Steering and throttle clamp to 127 either way,
    // the brake does not go below 0, and NaN becomes 0.
    const Case cases[] = {
        {{0, 0, 0, false}, {0, 0, 0, false}},
        {{1, 1, 1, true}, {127, 127, 127, true}},
        {{-1, -1, 0, false}, {-127, -127, 0, false}},
        {{-7, 3, 9, false}, {-127, 127, 127, false}},
        {{0.5f, -0.25f, 0.1f, false}, {64, -32, 13, false}},
        {{NAN, NAN, NAN, false}, {0, 0, 0, false}},
        {{0, 0, -1, false}, {0, 0, 0, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quantize(c.in), c.q) << c.in.steer << " " << c.in.throttle << " " << c.in.brake;
        // Rounding what was rounded changes nothing: the game drives with exactly the kept values.
        EXPECT_EQ(quantize(axesOf(c.q)), c.q);
    }
    // Covers each steering and throttle value from -127 to 127 and each brake value from 0 to 127.
    // -128 is left out because clamping never produces it.
    for (int s = -127; s <= 127; ++s) {
        FrameInput q{std::int8_t(s), std::int8_t(-s), std::uint8_t(std::abs(s)), s % 2 == 0};
        EXPECT_EQ(quantize(axesOf(q)), q);
    }
}

TEST(ReplayFile, EveryCutIsRefused) {
    auto bytes = encode(sample());
    // Starts with an empty file and ends with one that lacks only its last byte.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        Decoded d = decode(std::span(bytes).first(n));
        ASSERT_FALSE(d.replay) << "cut at " << n;
        EXPECT_FALSE(d.error.empty());
        EXPECT_EQ(d.error.find('\n'), std::string::npos);
    }
}

TEST(ReplayFile, DamagedOrForeignFilesAreRefusedWithOneLine) {
    const auto good = encode(sample());
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        // When false, the old checksum stays in place. The changed first byte must still be
        // reported as a foreign file, so that check has to come before the checksum.
        bool resealed;
        const char* says;
    };
    auto put32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
        std::memcpy(b.data() + at, &v, 4);
    };
    // The numbers are byte offsets into the header, such as 8 for the format, 24 for the level and
    // 84 for the frame count, so a change of layout must move them too. The torn timeline is
    // resealed so that only unpacking can notice it. The extra byte goes in before the last four,
    // which keeps the checksum at the end.
    const Case cases[] = {
        {"another kind of file", [](auto& b) { b[0] = 'X'; }, false, "not a replay file"},
        {"a flipped bit", [](auto& b) { b[b.size() / 2] ^= 4; }, false, "checksum"},
        {"a newer format", [](auto& b) { b[8] = 2; }, true, "format 2"},
        {"unknown flags", [](auto& b) { b[10] = 0x80; }, true, "flags"},
        {"level 0", [](auto& b) { b[24] = 0; }, true, "level"},
        {"a third scene", [](auto& b) { b[26] = 2; }, true, "scene"},
        {"an unknown result", [](auto& b) { b[52] = 9; }, true, "result"},
        {"no frames", [&](auto& b) { put32(b, 84, 0); }, true, "frame count"},
        {"more frames than an hour", [&](auto& b) { put32(b, 84, 10'000'000); }, true, "frame count"},
        {"more hash marks than steps", [&](auto& b) { put32(b, 88, 11); }, true, "hash marks"},
        {"a huge timeline", [&](auto& b) { put32(b, 92, 0xffff'fff0u); }, true, "timeline size"},
        {"a timeline longer than the file", [&](auto& b) { put32(b, 96, 1u << 30); }, true, "length"},
        {"a torn timeline", [](auto& b) { b[b.size() - 20] ^= 0xff; }, true, "unpack"},
        {"bytes after the timeline", [](auto& b) { b.insert(b.end() - 4, 0); }, true, "length"},
    };
    for (const Case& c : cases) {
        auto b = good;
        c.damage(b);
        if (c.resealed) reseal(b);
        Decoded d = decode(b);
        EXPECT_FALSE(d.replay) << c.what;
        // The wording is checked as well, so a file refused for some other reason than the damage
        // done to it fails the test.
        EXPECT_NE(d.error.find(c.says), std::string::npos) << c.what << ": " << d.error;
        EXPECT_EQ(d.error.find('\n'), std::string::npos) << c.what;
    }
}

TEST(ReplayFile, AnotherSimulationOrContentIsNamedInTheRefusal) {
    Replay r = sample();
    EXPECT_EQ(checkVersions(r, r.contentHash), "");
    EXPECT_NE(checkVersions(r, r.contentHash + 1).find("other content"), std::string::npos);
    // The content hash still matches here, so only the simulation version can cause the refusal.
    r.simVersion = kSimulationVersion + 1;
    EXPECT_NE(
        checkVersions(r, r.contentHash).find("simulation version " + std::to_string(kSimulationVersion + 1)),
        std::string::npos);
}

TEST(ReplayFile, ANineMinuteDriveOfKeyPressesStaysSmall) {
    // Keys held for a second or two at a time, steering easing in and out over a few frames.
    Replay r = sample();
    r.frames.clear();
    unsigned seed = 5;
    // A fixed seed and unsigned wraparound give the same sequence on each run. The comma operator
    // first advances the seed, then returns 15 of its higher bits, 0 to 32767.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    int steerTarget = 0, steer = 0, hold = 0;
    for (int i = 0; i < 60 * 540; ++i) {
        if (--hold <= 0) {
            // Holds last 30 to 119 frames, half a second to just under two seconds; the target is
            // then left, centre or right.
            hold = 30 + int(next() % 90);
            steerTarget = int(next() % 3) - 1;
        }
        // Moves by at most 16 a frame and never past the target, so centre to full lock takes
        // eight frames: seven of 16 and one of 15.
        steer += std::clamp(steerTarget * 127 - steer, -16, 16);
        Frame f;
        f.dt = 1.0f / 60.0f;
        f.input.steer = std::int8_t(steer);
        f.input.throttle = next() % 50 ? 127 : 0;
        r.frames.push_back(f);
    }
    auto bytes = encode(r);
    RecordProperty("bytes", int(bytes.size()));
    // The drive has 32,400 frames, so the limit allows about 0.6 bytes a frame and can be met only
    // by packing repeated input well.
    EXPECT_LT(bytes.size(), 20'000u);
}
