// Thousands of damaged replays: flipped bytes (with the checksum put right again, so they reach the
// reader's other checks), cuts, and random garbage. None may crash the game (the sanitizer build runs
// this too); each is refused with a reason, or played to an outcome.
#include "ReplayTestSupport.h"
#include "replay/Verify.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

using namespace replay;

namespace {

void reseal(std::vector<std::uint8_t>& b) {
    if (b.size() < 4) return;
    std::uint32_t crc = std::uint32_t(crc32(0, b.data(), uInt(b.size() - 4)));
    std::memcpy(b.data() + b.size() - 4, &crc, 4);
}

} // namespace

TEST(ReplayFuzz, DamagedReplaysAreRefusedOrPlayedNeverACrash) {
    // A short attempt keeps each playing quick: two seconds of level 1.
    const auto good = encode(replaytest::recordAutopilot(1, 0, 2.0).replay);
    ASSERT_EQ(verifyReplay(good).status, VerifyStatus::Reproduced);

    std::mt19937 rng(15);
    auto pick = [&](std::size_t n) {
        return std::size_t(std::uniform_int_distribution<std::size_t>(0, n - 1)(rng));
    };
    int refused = 0, played = 0;
    auto check = [&](const std::vector<std::uint8_t>& b, const char* kind, int i) {
        VerifyResult v = verifyReplay(b);
        if (v.status == VerifyStatus::Refused) {
            ++refused;
            EXPECT_FALSE(v.reason.empty()) << kind << " " << i;
            EXPECT_EQ(v.reason.find('\n'), std::string::npos) << kind << " " << i;
        } else {
            ++played;
            if (v.status == VerifyStatus::Mismatch) {
                EXPECT_FALSE(v.reason.empty()) << kind << " " << i;
            }
        }
    };
    for (int i = 0; i < 2000; ++i) {
        auto b = good;
        for (int k = 1 + int(pick(4)); k > 0; --k)
            b[pick(b.size())] ^= std::uint8_t(1 + pick(255));
        if (i % 5) reseal(b);
        check(b, "flipped", i);
    }
    for (int i = 0; i < 600; ++i) {
        auto b = good;
        b.resize(pick(b.size()));
        if (i % 2) reseal(b);
        check(b, "cut", i);
    }
    for (int i = 0; i < 400; ++i) {
        std::vector<std::uint8_t> b(pick(400));
        for (auto& x : b)
            x = std::uint8_t(pick(256));
        if (b.size() >= 8 && i % 2) std::memcpy(b.data(), good.data(), std::min<std::size_t>(b.size(), 100));
        reseal(b);
        check(b, "garbage", i);
    }
    RecordProperty("refused", refused);
    RecordProperty("played", played);
    EXPECT_GT(refused, 0);
    EXPECT_GT(played, 0);
}
