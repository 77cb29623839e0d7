#include "platform/store/PrefsStore.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

namespace eng {

namespace fs = std::filesystem;

namespace {

// Frames (pages) the WAL may gain before the checkpointer is woken: about 2 MiB, a few seconds of
// one save per frame. Past the second figure (about 32 MiB) the checkpointer stops waiting for a
// pause between saves.
constexpr int kCheckpointFrames = 512;
constexpr int kForceFrames = 8192;

// Stored in the `type` column; the value column holds an INTEGER for ints and floats, TEXT for strings.
// Floats are kept as their 32-bit pattern: SQLite's REAL would turn a NaN into NULL.
constexpr int kTypeInt = 1;
constexpr int kTypeFloat = 2;
constexpr int kTypeString = 3;

struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

struct DbDeleter {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbDeleter>;

std::string quoted(const fs::path& p) {
    return "\"" + p.string() + "\"";
}

// The main thread can meet the checkpointer's one short write (see restartWal); wait in small steps,
// not SQLite's default whose first sleep is a whole millisecond. Give up after about a second: the
// save fails, is logged and is retried at the next save.
int busyWait(void*, int attempt) {
    if (attempt >= 20000) return 0;
    if (attempt < 20)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    return 1;
}

int stepOnce(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc;
}

// Errors that say nothing about the file itself: never a reason to move a good file aside.
bool isTransient(int rc) {
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_FULL:
    case SQLITE_INTERRUPT:
        return true;
    default:
        return false;
    }
}

// Copies the WAL into the file and syncs both, on its own connection and thread, so that the main
// thread's saves stay plain appends.
class Checkpointer {
  public:
    Checkpointer(std::string file, Log& log)
        : file_(std::move(file)), log_(log), thread_([this] { run(); }) {}
    ~Checkpointer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    // Never waits on the disk: the lock is only ever held around the flags.
    void request() {
        {
            std::lock_guard lock(mutex_);
            wanted_ = true;
        }
        wake_.notify_one();
    }

    // Told of every save; costs one atomic load unless a round is waiting for it.
    void committed() {
        if (armed_.load(std::memory_order_relaxed) && armed_.exchange(false)) request();
    }

  private:
    void run() {
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(file_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        Db db(raw);
        // NORMAL on this connection is what makes its checkpoints sync the WAL and the file.
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db.get(), "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0", nullptr,
                              nullptr, nullptr);
        if (rc != SQLITE_OK) {
            log_.write("PrefsStore: no background checkpoints for \"" + file_ + "\" (" +
                       (db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc)) +
                       "); its log is copied in when the store closes");
            db.reset();
        } else {
            sqlite3_wal_hook(db.get(), &Checkpointer::onOwnCommit, this);
        }
        bool retry = false;
        auto delay = kFirstRetry;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                auto due = [this] { return wanted_ || stopping_; };
                if (retry) {
                    // Back off, then go again just after the next save: the main thread is then busy
                    // with the rest of its frame, the longest quiet spell there is for the log. A
                    // request (the log grew by another stretch) cuts this short.
                    if (!wake_.wait_for(lock, delay, due)) {
                        armed_ = true;
                        wake_.wait_for(lock, kNoSaveComing, due);
                        armed_ = false;
                    }
                } else {
                    wake_.wait(lock, due);
                }
                if (stopping_) return;
                wanted_ = false;
            }
            if (!db) continue;
            if (checkpoint(db.get())) {
                retry = false;
                delay = kFirstRetry;
            } else {
                if (retry) delay = std::min(delay * 2, kLastRetry);
                retry = true;
            }
        }
    }

    // True once the log has been copied in and started over. Saves made during a round leave it
    // unfinished; it is tried again later, backing off so as not to sync over and over.
    bool checkpoint(sqlite3* db) {
        int logFrames = 0;
        int copied = 0;
        int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
        if (rc != SQLITE_OK) {
            if (rc != SQLITE_BUSY && !reported_) {
                reported_ = true;
                log_.write("PrefsStore: checkpoint of \"" + file_ + "\" failed (" + sqlite3_errmsg(db) + ")");
            }
            return rc != SQLITE_BUSY;
        }
        if (logFrames <= 0) return true;
        if (copied == logFrames && restartWal(db)) return true;
        return logFrames >= kForceFrames && forceRestart(db);
    }

    // Saves are coming faster than a checkpoint takes: each one ends with new saves behind it, and
    // the log would grow without end. Hold the writers off once (a save made meanwhile waits for the
    // disk); the log is then certain to start over at the next write, whoever makes it. At one save
    // a frame this is not reached.
    bool forceRestart(sqlite3* db) {
        sqlite3_busy_timeout(db, 2000);
        int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
        sqlite3_busy_timeout(db, 0);
        if (rc != SQLITE_OK) return false;
        restartWal(db);
        return true;
    }

    // Once the WAL is wholly copied, the next writer starts it over from the top and syncs its new
    // header first. Let that writer be this thread, with one tiny write, so the main thread's next save
    // is a plain append again. False when a save got in first: this write is then refused at once (no
    // busy wait here) or only appends, and the round is tried again later.
    bool restartWal(sqlite3* db) {
        framesAfterOwnCommit_ = -1;
        sqlite3_exec(db, "PRAGMA user_version = 1", nullptr, nullptr, nullptr);
        return framesAfterOwnCommit_ == 1;
    }

    static int onOwnCommit(void* self, sqlite3*, const char*, int frames) {
        static_cast<Checkpointer*>(self)->framesAfterOwnCommit_ = frames;
        return SQLITE_OK;
    }

    static constexpr std::chrono::milliseconds kFirstRetry{50};
    static constexpr std::chrono::milliseconds kLastRetry{1600};
    static constexpr std::chrono::milliseconds kNoSaveComing{250}; // the game is not saving every frame

    std::string file_;
    Log& log_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool wanted_ = true; // the first round takes in whatever a crash left in the WAL
    bool stopping_ = false;
    bool reported_ = false;
    std::atomic<bool> armed_{false};
    int framesAfterOwnCommit_ = -1;
    std::thread thread_; // last, so it starts after everything it uses
};

fs::path asideName(const fs::path& file) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = file.string() + ".corrupt-" + stamp;
    fs::path aside = base;
    for (int n = 2; fs::exists(aside) || fs::exists(aside.string() + "-wal"); ++n)
        aside = base + "-" + std::to_string(n);
    return aside;
}

// SQLite finds a database's log and journal by name, so they move with it: left behind, a stale log
// would be replayed into the fresh file.
constexpr const char* kSiblings[] = {"-wal", "-shm", "-journal"};

bool moveAside(const fs::path& file, const fs::path& aside, std::string& error) {
    std::error_code ec;
    fs::rename(file, aside, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    for (const char* suffix : kSiblings) {
        const fs::path from = file.string() + suffix;
        if (!fs::exists(from, ec)) continue;
        fs::rename(from, aside.string() + suffix, ec);
        if (ec) {
            error = quoted(from) + ": " + ec.message();
            return false;
        }
    }
    return true;
}

} // namespace

struct PrefsStore::Disk {
    enum class Failure { Damaged, Unavailable };

    fs::path file;
    Log* log = nullptr;
    Db db;
    Stmt begin, commit, rollback, upsert;
    std::unique_ptr<Checkpointer> checkpointer;
    int framesAtRequest = 0;
    bool failing = false;
    bool opened = false; // a file that failed to open is closed untouched: no final checkpoint

    ~Disk() { finish(); }

    // On failure returns null with `failure` and `why` set; `entries` then holds nothing useful.
    static std::unique_ptr<Disk> open(const fs::path& file, Log& log, Map& entries, Failure& failure,
                                      std::string& why) {
        auto disk = std::make_unique<Disk>();
        disk->file = file;
        disk->log = &log;
        failure = Failure::Unavailable;

        std::error_code ec;
        if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
        if (ec) {
            why = "cannot create " + quoted(file.parent_path()) + ": " + ec.message();
            return nullptr;
        }
        // Created here so that it, and the log files SQLite gives the same mode, are the user's alone.
        int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);

        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        disk->db.reset(raw);
        sqlite3* db = raw;
        auto failed = [&](int code) {
            failure = isTransient(code) ? Failure::Unavailable : Failure::Damaged;
            why = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
            return nullptr;
        };
        if (rc != SQLITE_OK) return failed(rc);
        sqlite3_busy_handler(db, busyWait, nullptr);
        // Until the file has proved sound, closing must not checkpoint or delete its log: a damaged file
        // is moved aside exactly as it was found.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

        auto prepare = [&](const char* sql, Stmt& out) {
            sqlite3_stmt* s = nullptr;
            int r = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
            out.reset(s);
            return r;
        };
        Stmt query;
        if ((rc = prepare("PRAGMA journal_mode=WAL", query)) != SQLITE_OK) return failed(rc);
        if ((rc = sqlite3_step(query.get())) != SQLITE_ROW) return failed(rc);
        const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(query.get(), 0));
        if (!mode || std::string_view(mode) != "wal") {
            why = "the file cannot be put in WAL mode";
            return nullptr;
        }
        query.reset();

        if ((rc = prepare("PRAGMA quick_check", query)) != SQLITE_OK) return failed(rc);
        if ((rc = sqlite3_step(query.get())) != SQLITE_ROW) return failed(rc);
        const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(query.get(), 0));
        if (!verdict || std::string_view(verdict) != "ok") {
            failure = Failure::Damaged;
            why = std::string("integrity check: ") + (verdict ? verdict : "no answer");
            return nullptr;
        }
        query.reset();

        // user_version is rewritten here, at start-up, so that the log file exists with a synced
        // header before the first save; otherwise that save would pay for the sync.
        rc = sqlite3_exec(db,
                          "PRAGMA synchronous=NORMAL;"
                          "PRAGMA wal_autocheckpoint=0;"
                          "CREATE TABLE IF NOT EXISTS prefs("
                          " key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID;"
                          "PRAGMA user_version = 1;",
                          nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return failed(rc);

        if ((rc = prepare("SELECT key, type, value FROM prefs", query)) != SQLITE_OK) return failed(rc);
        while ((rc = sqlite3_step(query.get())) == SQLITE_ROW) {
            if (auto entry = readRow(query.get(), log, file)) entries.insert(std::move(*entry));
        }
        if (rc != SQLITE_DONE) return failed(rc);
        query.reset();

        if ((rc = prepare("BEGIN IMMEDIATE", disk->begin)) != SQLITE_OK ||
            (rc = prepare("COMMIT", disk->commit)) != SQLITE_OK ||
            (rc = prepare("ROLLBACK", disk->rollback)) != SQLITE_OK ||
            (rc = prepare("INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3)"
                          " ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                          disk->upsert)) != SQLITE_OK)
            return failed(rc);

        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        sqlite3_wal_hook(db, &Disk::onCommit, disk.get());
        disk->checkpointer = std::make_unique<Checkpointer>(file.string(), log);
        disk->opened = true;
        return disk;
    }

    // A row that does not hold what its type says is skipped, not fatal: the other keys still load.
    static std::optional<std::pair<std::string, Entry>> readRow(sqlite3_stmt* row, Log& log,
                                                                const fs::path& file) {
        const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
        std::string key(keyText ? keyText : "", static_cast<std::size_t>(sqlite3_column_bytes(row, 0)));
        const int type = sqlite3_column_int(row, 1);
        const int storage = sqlite3_column_type(row, 2);
        const sqlite3_int64 number = sqlite3_column_int64(row, 2);
        std::optional<Value> value;
        if (type == kTypeInt && storage == SQLITE_INTEGER && number >= INT32_MIN && number <= INT32_MAX)
            value = static_cast<std::int32_t>(number);
        else if (type == kTypeFloat && storage == SQLITE_INTEGER && number >= 0 && number <= UINT32_MAX)
            value = std::bit_cast<float>(static_cast<std::uint32_t>(number));
        else if (type == kTypeString && (storage == SQLITE_TEXT || storage == SQLITE_BLOB)) {
            const auto* text = static_cast<const char*>(sqlite3_column_blob(row, 2));
            value = std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(row, 2)));
        }
        if (!value) {
            log.write("PrefsStore: ignoring key \"" + key + "\" in " + quoted(file) +
                      ": its stored value does not match its type");
            return std::nullopt;
        }
        return std::pair{std::move(key), Entry{std::move(*value)}};
    }

    static int onCommit(void* self, sqlite3*, const char*, int frames) {
        static_cast<Disk*>(self)->walGrew(frames);
        return SQLITE_OK;
    }

    void walGrew(int frames) {
        if (checkpointer) checkpointer->committed();
        if (frames < framesAtRequest) framesAtRequest = 0; // the log was started over
        if (checkpointer && frames - framesAtRequest >= kCheckpointFrames) {
            framesAtRequest = frames;
            checkpointer->request();
        }
    }

    bool write(const std::vector<Map::iterator>& dirty) {
        sqlite3* db = this->db.get();
        int rc = stepOnce(begin.get());
        if (rc != SQLITE_DONE) return writeFailed();
        for (const auto& it : dirty) {
            sqlite3_stmt* s = upsert.get();
            sqlite3_bind_text64(s, 1, it->first.data(), it->first.size(), SQLITE_STATIC, SQLITE_UTF8);
            const Value& v = it->second.value;
            if (const auto* i = std::get_if<std::int32_t>(&v)) {
                sqlite3_bind_int(s, 2, kTypeInt);
                sqlite3_bind_int(s, 3, *i);
            } else if (const auto* f = std::get_if<float>(&v)) {
                sqlite3_bind_int(s, 2, kTypeFloat);
                sqlite3_bind_int64(s, 3, std::bit_cast<std::uint32_t>(*f));
            } else {
                const auto& str = std::get<std::string>(v);
                sqlite3_bind_int(s, 2, kTypeString);
                sqlite3_bind_text64(s, 3, str.data(), str.size(), SQLITE_STATIC, SQLITE_UTF8);
            }
            rc = stepOnce(s);
            if (rc != SQLITE_DONE) break;
        }
        if (rc == SQLITE_DONE) rc = stepOnce(commit.get());
        if (rc != SQLITE_DONE) {
            const bool ok = writeFailed();
            if (!sqlite3_get_autocommit(db)) stepOnce(rollback.get());
            return ok;
        }
        if (failing) {
            failing = false;
            log->write("PrefsStore: saving to " + quoted(file) + " works again");
        }
        return true;
    }

    // Logged once per run of failures, not once per frame.
    bool writeFailed() {
        if (!failing) {
            failing = true;
            log->write("PrefsStore: could not save to " + quoted(file) + " (" + sqlite3_errmsg(db.get()) +
                       "); the changes are kept and tried again at the next save");
        }
        return false;
    }

    void finish() {
        if (!opened) return;
        opened = false;
        checkpointer.reset();
        begin.reset();
        commit.reset();
        rollback.reset();
        upsert.reset();
        int rc = sqlite3_wal_checkpoint_v2(db.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        if (rc != SQLITE_OK)
            log->write("PrefsStore: final checkpoint of " + quoted(file) + " failed (" +
                       sqlite3_errmsg(db.get()) + "); the log is taken in at the next start");
        db.reset();
    }
};

PrefsStore::PrefsStore() = default;

PrefsStore::~PrefsStore() {
    close();
}

std::unique_ptr<PrefsStore> PrefsStore::inMemory() {
    return std::unique_ptr<PrefsStore>(new PrefsStore());
}

std::unique_ptr<PrefsStore> PrefsStore::open(const fs::path& file, Log& log) {
    auto store = std::unique_ptr<PrefsStore>(new PrefsStore());
    const std::string inMemoryOnly = "; settings are kept in memory only this run";
    Disk::Failure failure{};
    std::string why;
    store->disk_ = Disk::open(file, log, store->entries_, failure, why);
    if (!store->disk_ && failure == Disk::Failure::Damaged) {
        store->entries_.clear();
        const fs::path aside = asideName(file);
        std::string error;
        if (moveAside(file, aside, error)) {
            log.write("PrefsStore: " + quoted(file) + " could not be read (" + why + "); moved it to " +
                      quoted(aside) + " and started with empty settings");
            store->disk_ = Disk::open(file, log, store->entries_, failure, why);
            if (!store->disk_)
                log.write("PrefsStore: cannot create a new " + quoted(file) + " (" + why + ")" +
                          inMemoryOnly);
        } else {
            log.write("PrefsStore: " + quoted(file) + " could not be read (" + why + ") nor moved aside (" +
                      error + ")" + inMemoryOnly);
        }
    } else if (!store->disk_) {
        log.write("PrefsStore: cannot open " + quoted(file) + " (" + why + ")" + inMemoryOnly);
    }
    if (!store->disk_) store->entries_.clear();
    return store;
}

fs::path PrefsStore::defaultDirectory() {
    // A relative XDG_DATA_HOME is to be ignored, as the base-directory convention says.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return fs::path(data) / "offroad";
    fs::path home;
    if (const char* h = std::getenv("HOME"); h && h[0]) {
        home = h;
    } else {
        passwd entry{};
        passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    if (home.empty()) return fs::path("offroad");
    return home / ".local" / "share" / "offroad";
}

template <class T> const T* PrefsStore::find(std::string_view key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : std::get_if<T>(&it->second.value);
}

int PrefsStore::getInt(std::string_view key) const {
    const auto* v = find<std::int32_t>(key);
    return v ? *v : 0;
}

float PrefsStore::getFloat(std::string_view key) const {
    const auto* v = find<float>(key);
    return v ? *v : 0.0f;
}

std::string PrefsStore::getString(std::string_view key) const {
    const auto* v = find<std::string>(key);
    return v ? *v : std::string();
}

bool PrefsStore::hasKey(std::string_view key) const {
    return entries_.find(key) != entries_.end();
}

void PrefsStore::markDirty(Map::iterator it) {
    if (it->second.dirty) return;
    it->second.dirty = true;
    dirty_.push_back(it);
}

// `same` tells whether the stored value already equals the new one, so that a value written every
// frame but not changed costs no commit; `make` builds the new value only when it is needed.
template <class Same, class Make> void PrefsStore::put(std::string_view key, Same same, Make make) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        it = entries_.emplace(std::string(key), Entry{make()}).first;
    } else {
        if (same(it->second.value)) return;
        it->second.value = make();
    }
    markDirty(it);
}

void PrefsStore::setInt(std::string_view key, int v) {
    put(
        key,
        [v](const Value& old) {
            const auto* i = std::get_if<std::int32_t>(&old);
            return i && *i == v;
        },
        [v] { return Value(std::int32_t{v}); });
}

void PrefsStore::setFloat(std::string_view key, float v) {
    // Compared by bits: -0.0 and 0.0 are different values to keep, and a NaN equals itself.
    put(
        key,
        [v](const Value& old) {
            const auto* f = std::get_if<float>(&old);
            return f && std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(v);
        },
        [v] { return Value(v); });
}

void PrefsStore::setString(std::string_view key, std::string_view v) {
    put(
        key,
        [v](const Value& old) {
            const auto* s = std::get_if<std::string>(&old);
            return s && *s == v;
        },
        [v] { return Value(std::string(v)); });
}

void PrefsStore::save() {
    if (dirty_.empty()) return;
    if (disk_) {
        if (!disk_->write(dirty_)) return;
        ++commits_;
    }
    for (auto it : dirty_)
        it->second.dirty = false;
    dirty_.clear();
}

void PrefsStore::close() {
    if (!disk_) return;
    save();
    if (!dirty_.empty())
        disk_->log->write("PrefsStore: " + std::to_string(dirty_.size()) +
                          " changed keys could not be written to " + quoted(disk_->file) + " before closing");
    disk_.reset();
    // What is left now lives in memory only; nothing is pending for a file any more.
    for (auto it : dirty_)
        it->second.dirty = false;
    dirty_.clear();
}

} // namespace eng
