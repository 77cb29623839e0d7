// A cheater's replays, written from the file layout in the README alone (its own reader and writer
// below, not the game's encoder), against the server on SQLite and on PostgreSQL. Each forgery is
// refused, or counts only as what it drives: the board holds the honest run alone.
#include "ServerProcess.h"
#include "ServiceFixture.h"
#include "service/Base64.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <zlib.h>

using namespace svctest;

namespace {

// The file as the README lays it out: a 100-byte header, the hash marks, the deflated timeline and
// a CRC-32 of everything before it.
struct File {
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> marks;    // 8 bytes each
    std::vector<std::uint8_t> timeline; // inflated

    template <class T> T get(std::size_t at) const {
        T v;
        std::memcpy(&v, header.data() + at, sizeof v);
        return v;
    }
    template <class T> void set(std::size_t at, T v) { std::memcpy(header.data() + at, &v, sizeof v); }
    std::uint32_t frames() const { return get<std::uint32_t>(84); }

    static File read(const std::string& bytes) {
        File f;
        auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
        f.header.assign(p, p + 100);
        const std::uint32_t markCount = f.get<std::uint32_t>(88);
        f.marks.assign(p + 100, p + 100 + 8 * markCount);
        uLongf size = f.get<std::uint32_t>(92);
        f.timeline.resize(size);
        const std::size_t packedAt = 100 + 8 * std::size_t(markCount);
        EXPECT_EQ(uncompress(f.timeline.data(), &size, p + packedAt, uLong(bytes.size() - 4 - packedAt)),
                  Z_OK);
        return f;
    }
    std::string write(int deflateLevel = 9) {
        uLongf packedSize = compressBound(uLong(timeline.size()));
        std::vector<std::uint8_t> packed(packedSize);
        EXPECT_EQ(
            compress2(packed.data(), &packedSize, timeline.data(), uLong(timeline.size()), deflateLevel),
            Z_OK);
        packed.resize(packedSize);
        set<std::uint32_t>(88, std::uint32_t(marks.size() / 8));
        set<std::uint32_t>(92, std::uint32_t(timeline.size()));
        set<std::uint32_t>(96, std::uint32_t(packed.size()));
        std::vector<std::uint8_t> out = header;
        out.insert(out.end(), marks.begin(), marks.end());
        out.insert(out.end(), packed.begin(), packed.end());
        const std::uint32_t crc = std::uint32_t(crc32(0, out.data(), uInt(out.size())));
        out.resize(out.size() + 4);
        std::memcpy(out.data() + out.size() - 4, &crc, 4);
        return {out.begin(), out.end()};
    }
    // Where the steer column starts: after the varint count of frame-step runs and the runs.
    std::size_t steerColumn() const {
        std::size_t at = 0;
        auto varint = [&] {
            std::uint32_t v = 0;
            for (int shift = 0;; shift += 7) {
                std::uint8_t b = timeline[at++];
                v |= std::uint32_t(b & 0x7f) << shift;
                if (!(b & 0x80)) return v;
            }
        };
        for (std::uint32_t runs = varint(); runs > 0; --runs) {
            varint();
            at += 4;
        }
        return at;
    }
};

template <class Edit> std::string forged(const std::string& honest, Edit edit, int deflateLevel = 9) {
    File f = File::read(honest);
    edit(f);
    return f.write(deflateLevel);
}

class Forgery : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("forgery_" + std::to_string(getpid()) + "_" + std::to_string(int(GetParam())));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        if (GetParam() == Backend::Postgres) {
            if (!std::getenv("PGHOST")) GTEST_SKIP() << "no PostgreSQL cluster (the test script starts one)";
            dbName_ = "forgery_" + std::to_string(getpid());
            auto admin = svc::openPostgres(pgAdminUrl());
            admin->script("DROP DATABASE IF EXISTS " + dbName_);
            admin->script("CREATE DATABASE " + dbName_);
        }
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        if (!dbName_.empty()) {
            try {
                svc::openPostgres(pgAdminUrl())
                    ->script("DROP DATABASE IF EXISTS " + dbName_ + " WITH (FORCE)");
            } catch (...) {
            }
        }
    }
    std::vector<std::string> serverArgs(const std::string& name, bool acceptAutopilot) {
        std::vector<std::string> a{"--workers", "2", "--submit-rate", "1000"};
        if (acceptAutopilot) a.push_back("--accept-autopilot");
        if (dbName_.empty())
            a.insert(a.end(), {"--data-dir", (dir_ / name).string()});
        else
            a.insert(a.end(), {"--database", "dbname=" + dbName_});
        return a;
    }
    // The autopilot's run of level 1 in the first vehicle, recorded by the game.
    std::string honestRun() {
        auto file = dir_ / "honest.orr";
        std::string cmd = std::string(OFFROAD_BINARY) + " --headless --level 1 --record " + file.string() +
                          " --data-dir " + (dir_ / "game").string() + " > /dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return slurp(file);
    }
    static std::string signUp(httplib::Client& http, const std::string& name) {
        auto r = http.Post("/v1/accounts", json{{"name", name}}.dump(), "application/json");
        EXPECT_TRUE(r && r->status == 201) << (r ? r->body : "no answer");
        return r ? json::parse(r->body).value("token", "") : "";
    }
    static httplib::Result submit(httplib::Client& http, const std::string& token, const std::string& bytes) {
        return http.Post("/v1/scores", {{"Authorization", "Bearer " + token}},
                         json{{"replay", svc::toBase64(bytes)}}.dump(), "application/json");
    }
    std::filesystem::path dir_;
    std::string dbName_;
};

} // namespace

TEST_P(Forgery, EveryForgedReplayIsRefusedOrCountsOnlyAsWhatItDrives) {
    const std::string honest = honestRun();
    ASSERT_GT(honest.size(), 104u);
    const File original = File::read(honest);
    const std::uint32_t honestMs = original.get<std::uint32_t>(56);

    ServerProcess server(serverArgs("server", true));
    ASSERT_GT(server.port(), 0);
    auto http = server.client();
    const std::string cheat = signUp(http, "cheater"), player = signUp(http, "player");

    std::string flipped = honest;
    flipped[flipped.size() / 2] ^= 0x10;
    auto byte = [](std::size_t at, std::uint8_t v) { return [=](File& f) { f.set<std::uint8_t>(at, v); }; };
    const std::pair<const char*, std::string> refused[] = {
        {"a flipped byte", flipped},
        {"one changed input", forged(honest,
                                     [](File& f) {
                                         // Frame F/3 steers the other way for two frames: the deltas around
                                         // them change.
                                         const std::size_t col = f.steerColumn(), i = f.frames() / 3;
                                         f.timeline[col + i] = std::uint8_t(f.timeline[col + i] + 100);
                                         f.timeline[col + i + 2] =
                                             std::uint8_t(f.timeline[col + i + 2] - 100);
                                     })},
        {"a finish two seconds sooner",
         forged(honest, [&](File& f) { f.set<std::uint32_t>(56, honestMs - 2000); })},
        {"another level", forged(honest, byte(24, 2))},
        {"another content",
         forged(honest, [](File& f) { f.set<std::uint64_t>(16, f.get<std::uint64_t>(16) ^ 1); })},
        {"another simulation version",
         forged(honest, [](File& f) { f.set<std::uint32_t>(12, f.get<std::uint32_t>(12) + 1); })},
        {"the mountains' scene for a hills level", forged(honest, byte(26, 1))},
        {"level 15 in the hills' scene", forged(honest, byte(24, 15))},
        {"another vehicle on the same inputs, which leaves the route", forged(honest, byte(25, 1))},
        {"padding at 27", forged(honest, byte(27, 1))},
        {"padding at 53", forged(honest, byte(53, 1))},
        {"padding at 54", forged(honest, byte(54, 1))},
        {"padding at 55", forged(honest, byte(55, 1))},
        {"the hills' seed",
         forged(honest, [](File& f) { f.set<std::uint32_t>(28, f.get<std::uint32_t>(28) + 1); })},
        {"the mountains' seed",
         forged(honest, [](File& f) { f.set<std::uint32_t>(32, f.get<std::uint32_t>(32) ^ 0x100); })},
        {"a physics phase of half a second", forged(honest, [](File& f) { f.set<double>(44, 0.5); })},
        {"a physics phase of one whole step", forged(honest, [](File& f) { f.set<double>(44, 0.02); })},
        {"a hash mark", forged(honest, [](File& f) { f.marks[3] ^= 1; })},
        {"frames of half a second", forged(honest,
                                           [](File& f) {
                                               const float half = 0.5f;
                                               std::memcpy(f.timeline.data() + f.steerColumn() - 4, &half, 4);
                                           })},
        {"more frames than the level allows",
         forged(honest,
                [](File& f) {
                    const std::uint32_t n = 200000; // an hour's limit is far off; this is 55 minutes
                    f.timeline.clear();
                    f.timeline = {0x01, std::uint8_t(n | 0x80), std::uint8_t((n >> 7) | 0x80),
                                  std::uint8_t(n >> 14)};
                    const float step = 1.0f / 60.0f;
                    f.timeline.resize(8);
                    std::memcpy(f.timeline.data() + 4, &step, 4);
                    f.timeline.resize(8 + 4 * std::size_t(n) + 1, 0);
                    f.set<std::uint32_t>(84, n);
                    f.set<std::uint32_t>(72, 0);
                    f.marks.clear();
                })},
    };
    for (auto& [what, bytes] : refused) {
        auto r = submit(http, cheat, bytes);
        ASSERT_TRUE(r) << what;
        EXPECT_EQ(r->status, 422) << what << ": " << r->body;
    }

    auto ok = submit(http, player, honest);
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->status, 200) << ok->body;
    // Written again with another deflating, it is the same run: the player's own, nobody else's.
    const std::string redeflated = forged(
        honest, [](File&) {}, 1);
    ASSERT_NE(redeflated, honest);
    auto mine = submit(http, player, redeflated);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->status, 200) << mine->body;
    EXPECT_TRUE(json::parse(mine->body).value("duplicate", false)) << mine->body;
    auto theirs = submit(http, cheat, redeflated);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(theirs->status, 409) << theirs->body;

    auto board = http.Get("/v1/boards/1");
    ASSERT_TRUE(board);
    auto top = json::parse(board->body)["top"];
    ASSERT_EQ(top.size(), 1u) << board->body;
    EXPECT_EQ(top[0]["name"], "player");
    EXPECT_EQ(top[0]["time_ms"], honestMs);
}

TEST_P(Forgery, AnAutopilotRunWithItsFlagClearedIsStillTheAutopilots) {
    const std::string honest = honestRun();
    ASSERT_GT(honest.size(), 104u);
    ServerProcess server(serverArgs("strict", false));
    ASSERT_GT(server.port(), 0);
    auto http = server.client();
    const std::string cheat = signUp(http, "cheater");
    for (auto& [what, bytes] :
         {std::pair<const char*, std::string>{"as recorded", honest},
          {"its flag cleared", forged(honest, [](File& f) { f.set<std::uint16_t>(10, 0); })}}) {
        auto r = submit(http, cheat, bytes);
        ASSERT_TRUE(r) << what;
        EXPECT_EQ(r->status, 422) << what << ": " << r->body;
        EXPECT_NE(r->body.find("autopilot"), std::string::npos) << what << ": " << r->body;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, Forgery, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) {
                             return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });
