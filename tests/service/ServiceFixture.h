#pragma once
#include "TempFolder.h"
#include "service/Base64.h"
#include "service/Migrations.h"
#include "service/Service.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

// A service on a fresh database of either kind. PostgreSQL runs when the test script started a
// throw-away cluster (PGHOST is set); each test gets a database of its own there.
namespace svctest {

using json = nlohmann::json;

// Replays of a made-up text form: "won LEVEL VEHICLE TIME_MS [DISTANCE] [road] [autopilot] [any word]",
// "lost ...", "mismatch", "refuse".
struct FakeVerifier : svc::Verifier {
    std::atomic<int> calls{0};
    svc::Verdict verify(std::string_view replay) override {
        ++calls;
        std::istringstream in{std::string(replay)};
        std::string word;
        in >> word;
        if (word == "mismatch") return {svc::Verdict::Kind::Mismatch, "pose differs at step 12", {}};
        if (word != "won" && word != "lost") return {svc::Verdict::Kind::Refused, "not a replay", {}};
        svc::RunOutcome o;
        o.won = word == "won";
        in >> o.level >> o.vehicle >> o.timeMs;
        o.distanceM = 1000;
        for (std::string more; in >> more;) { // in any order; other words only tell runs apart
            if (more == "road")
                o.leftRoad = false;
            else if (more == "autopilot")
                o.autopilot = true;
            else if (!more.empty() && std::isdigit(static_cast<unsigned char>(more[0])))
                o.distanceM = std::stod(more);
        }
        return {svc::Verdict::Kind::Reproduced, "", o};
    }
};

inline svc::LevelRules testRules() {
    svc::LevelRules r;
    r.limitMs.assign(30, 120000);
    r.goldMs.assign(30, 50000);
    r.limitMs[0] = r.goldMs[0] = 0;
    // Levels 1-14 on the hills, 15-28 in the mountains, 29 the garage drive; five vehicles.
    r.inMountains.assign(30, false);
    for (int level = 15; level <= 28; ++level)
        r.inMountains[std::size_t(level)] = true;
    r.vehicles = 5;
    return r;
}

// A replay of the made-up text form as a submission carries it.
inline std::string base64(const std::string& raw) {
    return svc::toBase64(raw);
}

enum class Backend { Sqlite, Postgres };

// PostgreSQL cannot create or drop a database from a connection to that same database, so these
// commands go through another one that already exists.
inline std::string pgAdminUrl() {
    return "dbname=" + std::string(std::getenv("PGDATABASE") ? std::getenv("PGDATABASE") : "postgres");
}

class ServiceTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        if (GetParam() == Backend::Postgres) {
            if (!std::getenv("PGHOST")) GTEST_SKIP() << "no PostgreSQL cluster (the test script starts one)";
            static std::atomic<int> serial{0};
            dbName_ = "svc_" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
            auto admin = svc::openPostgres(pgAdminUrl());
            admin->script("DROP DATABASE IF EXISTS " + dbName_);
            admin->script("CREATE DATABASE " + dbName_);
            std::string url = "dbname=" + dbName_;
            open_ = [url] { return svc::openPostgres(url); };
        } else {
            folder_ = std::make_unique<TempFolder>("svc");
            std::string file = (folder_->path() / "service.db").string();
            open_ = [file] { return svc::openSqlite(file); };
        }
        makeService();
    }
    void TearDown() override {
        service_.reset();
        folder_.reset();
        if (!dbName_.empty()) {
            try {
                svc::openPostgres(pgAdminUrl())
                    ->script("DROP DATABASE IF EXISTS " + dbName_ + " WITH (FORCE)");
            } catch (...) {
            }
        }
    }
    // The service stopped and its database emptied and built up to `step` only: an older database.
    std::unique_ptr<svc::Db> databaseAtStep(int step) {
        service_.reset();
        auto db = open_();
        if (GetParam() == Backend::Postgres) {
            db->script("DROP SCHEMA public CASCADE; CREATE SCHEMA public");
        } else {
            auto tables =
                db->query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
            for (const svc::Row& table : tables)
                db->script("DROP TABLE IF EXISTS \"" + svc::asText(table[0]) + "\"");
        }
        EXPECT_EQ(svc::migrate(*db, step), step);
        return db;
    }
    void makeService() {
        service_.reset();
        svc::ServiceConfig c;
        c.hashing = {1, 8192}; // the slow hash stays, but cheap enough for many accounts in a test
        c.rules = testRules();
        c.rules.simulation = simulation_;
        c.now = [this] { return clock_; };
        c.log = [this](const std::string& l) {
            std::lock_guard lock(logMutex_);
            logged_.push_back(l);
        };
        c.addressRate = 1e6;
        c.addressBurst = 1e6;
        c.submitBurst = 1e6;
        c.submitRate = 1e6;
        service_ = std::make_unique<svc::Service>(open_, verifier_, c);
    }

    svc::Response call(const std::string& method, const std::string& path, const std::string& body = "",
                       const std::string& token = "", std::map<std::string, std::string> query = {}) {
        svc::Request r{method, path, std::move(query), body, token, ""};
        return service_->handle(r);
    }
    json ok(const svc::Response& r) {
        EXPECT_LT(r.status, 300) << r.body;
        return json::parse(r.body);
    }
    std::string account(const std::string& name) {
        auto r = call("POST", "/v1/accounts", json{{"name", name}}.dump());
        EXPECT_EQ(r.status, 201) << r.body;
        return json::parse(r.body).value("token", "");
    }
    svc::Response submit(const std::string& token, const std::string& replay) {
        return call("POST", "/v1/scores", json{{"replay", base64(replay)}}.dump(), token);
    }
    static std::string base64(const std::string& raw) { return svctest::base64(raw); }

    FakeVerifier verifier_;
    std::int64_t clock_ = 1'766'000'000; // a fixed Tuesday
    int simulation_ = 0;  // the physics the service verifies with: 0 and 2 race on the plain boards
    std::mutex logMutex_; // the service logs from whichever thread calls it
    std::vector<std::string> logged_;
    std::unique_ptr<svc::Service> service_;
    svc::Service::DbFactory open_;
    std::unique_ptr<TempFolder> folder_;
    std::string dbName_;
};

} // namespace svctest
