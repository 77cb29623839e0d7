// Every write, sync and open of a play session failed in turn, the way a failing or full disk fails
// them; after each session the file is reopened and must be sound and hold every value that save()
// said was kept.
#include "FaultyVfs.h"
#include "platform/store/PrefsStore.h"

#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using eng::Log;
using eng::PrefsStore;

using Value = std::variant<int, float, std::string>;

constexpr int kSaves = 300;

// The values one session writes, in order, per key.
struct History {
    std::map<std::string, std::vector<Value>> written;
    std::map<std::string, std::size_t> kept; // index into `written` of the last value save() kept

    void write(PrefsStore& s, const std::string& key, Value v) {
        if (const int* i = std::get_if<int>(&v))
            s.setInt(key, *i);
        else if (const float* f = std::get_if<float>(&v))
            s.setFloat(key, *f);
        else
            s.setString(key, std::get<std::string>(v));
        written[key].push_back(std::move(v));
    }
    void allKept() {
        for (auto& [key, values] : written)
            kept[key] = values.size() - 1;
    }
};

Value readBack(const PrefsStore& s, const Value& like, const std::string& key) {
    if (std::holds_alternative<int>(like)) return s.getInt(key);
    if (std::holds_alternative<float>(like)) return s.getFloat(key);
    return s.getString(key);
}

// What the game does in a session: the coin balance every frame, a level now and then, the volume
// and the switches.
void play(PrefsStore& store, History& h) {
    for (int i = 1; i <= kSaves; ++i) {
        h.write(store, "HightScore", 1000 + i);
        if (i % 10 == 0) h.write(store, "ML" + std::to_string(2 + i / 10), 1);
        if (i % 7 == 0) h.write(store, "CurVol", float(i) / 1000.0f);
        if (i % 25 == 0) h.write(store, "SoundOn", std::string(i % 50 ? "False" : "True"));
        if (store.save()) h.allKept();
    }
}

std::string integrity(const fs::path& file) {
    sqlite3* db = nullptr;
    std::string verdict = "cannot open";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            verdict = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return verdict;
}

class PrefsStoreFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        // Memory-backed when there is one: the faults are made here, not by the disk, and a few
        // thousand sessions should not wait for real syncs.
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        dir_ = base / ("prefs-faults-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        faulty::install();
    }
    void TearDown() override {
        faulty::disarm();
        faulty::uninstall();
        fs::remove_all(dir_);
    }

    // A saved game from an earlier run, then one session under `plan`; returns false when the N-th
    // call of the plan never came.
    bool session(const faulty::Plan& plan) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const fs::path file = dir_ / PrefsStore::kFileName;
        History h;
        {
            Log log;
            auto store = PrefsStore::open(file, log);
            h.write(*store, "HightScore", 1000);
            h.write(*store, "ML2", 1);
            h.write(*store, "CurVol", 0.25f);
            h.write(*store, "SoundOn", std::string("True"));
            h.write(*store, "PlayerCoins", 77);
            EXPECT_TRUE(store->close());
            h.allKept();
        }
        faulty::arm(plan);
        {
            Log log;
            auto store = PrefsStore::open(file, log);
            play(*store, h);
            if (store->close()) h.allKept();
        }
        faulty::disarm();
        const bool happened = faulty::state().injected > 0;
        injected_ += faulty::state().injected;

        ++reopens_;
        const std::string verdict = integrity(file);
        EXPECT_EQ(verdict, "ok") << describe(plan);
        Log log;
        auto store = PrefsStore::open(file, log);
        EXPECT_TRUE(store->onDisk()) << describe(plan);
        for (const auto& [key, values] : h.written) {
            const auto found = h.kept.find(key);
            if (found == h.kept.end()) continue; // never reported kept: nothing was promised
            const std::size_t kept = found->second;
            const Value got = readBack(*store, values[kept], key);
            // The value kept, or one written after it (a save may reach the disk though it reported
            // a failure); never an older one.
            bool ok = false;
            for (std::size_t i = kept; i < values.size() && !ok; ++i)
                ok = got == values[i];
            if (!ok) {
                ++lost_;
                ADD_FAILURE() << describe(plan) << ": " << key << " lost its kept value";
            }
        }
        return happened;
    }

    static std::string describe(const faulty::Plan& p) {
        const char* ops[] = {"write", "sync", "open"};
        return std::string(ops[int(p.op)]) + " #" + std::to_string(p.nth) + " fails with " +
               std::strerror(p.error) + (p.persistent ? " and every one after it" : "");
    }

    fs::path dir_;
    long injected_ = 0;
    long reopens_ = 0;
    long lost_ = 0;
};

TEST_F(PrefsStoreFaults, EveryFailedCallOfASessionLosesNothingThatWasKept) {
    const int errors[] = {EIO, ENOSPC, EACCES};
    long sessions = 0;
    for (faulty::Op op : {faulty::Op::Write, faulty::Op::Sync, faulty::Op::Open}) {
        for (bool persistent : {false, true}) {
            // Every N until a session no longer reaches its N-th call; the error turns with N, so
            // each kind of failure meets every stretch of the session.
            for (long n = 1;; ++n) {
                ++sessions;
                if (!session({op, n, errors[n % 3], persistent})) break;
                if (HasFatalFailure()) return;
            }
        }
    }
    std::printf("Fault injection: %ld sessions of %d saves, %ld injected faults, %ld reopen checks, "
                "%ld lost values\n",
                sessions, kSaves, injected_, reopens_, lost_);
    EXPECT_EQ(lost_, 0);
}

} // namespace
