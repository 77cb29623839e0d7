#include "platform/store/PrefsStore.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace eng {

namespace fs = std::filesystem;

namespace {

// Frames (pages) the WAL may gain before the checkpointer is woken: about 2 MiB, a few seconds of
// one save per frame. Past the second figure (about 32 MiB) the checkpointer stops waiting for a
// pause between saves.
constexpr int kCheckpointFrames = 512;
constexpr int kForceFrames = 8192;
// A log that has grown by this much (256 KiB) is also copied in once the saves pause, so a burst that
// stops short of the figure above does not leave its log behind until the saves start again.
constexpr int kQuietFrames = 64;

// Stored in the `type` column; the value column holds an INTEGER for ints, a REAL for floats and TEXT
// for strings. SQLite would store a NaN REAL as NULL, so a NaN is kept as its 32-bit pattern in an
// INTEGER, the way every float was stored by older versions (which are still read).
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
// not SQLite's default whose first sleep is a whole millisecond, until the connection's deadline.
// Past it the statement fails with SQLITE_BUSY, is logged, and the save is retried at the next one.
int busyWait(void* deadline, int attempt) {
    using Clock = std::chrono::steady_clock;
    if (Clock::now() >= *static_cast<const Clock::time_point*>(deadline)) return 0;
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

// Only these say the file itself is damaged; every other failure (locked, full, read-only, no
// permission, an I/O error) leaves the file where it is.
bool isDamage(int rc) {
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

// `err` is the system's error number behind an I/O failure; SQLite keeps the last one, so it is only
// consulted for the codes that come from a system call.
PrefsStore::Trouble troubleOf(int rc, int err) {
    using T = PrefsStore::Trouble;
    auto fromErrno = [err](T otherwise) {
        switch (err) {
        case ENOSPC:
        case EDQUOT:
            return T::DiskFull;
        case EROFS:
            return T::ReadOnly;
        case EACCES:
        case EPERM:
            return T::NoPermission;
        default:
            return otherwise;
        }
    };
    switch (rc & 0xff) {
    case SQLITE_FULL:
        return T::DiskFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return T::Locked;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return T::NoPermission;
    case SQLITE_READONLY:
        return T::ReadOnly;
    default:
        return fromErrno(T::DiskError);
    }
}

// SQLite also opens a file read-only when its header says so (a damaged write version). Only the
// file's own permissions, its folder's and the mount tell that from a file that really is read-only.
bool permissionsAllowWriting(const fs::path& file) {
    struct stat f {};
    struct stat d {};
    struct statvfs v {};
    const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (::stat(file.c_str(), &f) != 0 || ::stat(dir.c_str(), &d) != 0) return false;
    if (::statvfs(file.c_str(), &v) == 0 && (v.f_flag & ST_RDONLY)) return false;
    auto writable = [](const struct stat& st) {
        return st.st_uid == ::geteuid() ? (st.st_mode & S_IWUSR) != 0
                                        : (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    };
    return writable(f) && writable(d);
}

const char* reasonOf(PrefsStore::Trouble t) {
    using T = PrefsStore::Trouble;
    switch (t) {
    case T::DiskFull:
        return "the disk is full";
    case T::ReadOnly:
        return "the save file or its folder is read-only";
    case T::NoPermission:
        return "permission denied";
    case T::OtherGame:
        return "another copy of the game is using the same saves";
    case T::Locked:
        return "the save file is locked by another program";
    case T::DiskError:
        return "the disk reports an error";
    case T::None:
        break;
    }
    return "";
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

    // A round once no save has come for a moment (a request comes first if the log grows on).
    void requestWhenQuiet() {
        {
            std::lock_guard lock(mutex_);
            quietWanted_ = true;
        }
        wake_.notify_one();
    }

    // Told of every save; costs two atomic operations unless a round is waiting for it.
    void committed() {
        saves_.fetch_add(1, std::memory_order_relaxed);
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
            log_.warn("PrefsStore: no background checkpoints for \"" + file_ + "\" (" +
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
                    wake_.wait(lock, [&] { return due() || quietWanted_; });
                    if (!due()) waitForQuiet(lock, due);
                }
                if (stopping_) return;
                wanted_ = false;
                quietWanted_ = false;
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

    // Until a spell with no save in it, or a request.
    template <class Due> void waitForQuiet(std::unique_lock<std::mutex>& lock, Due due) {
        for (;;) {
            const auto seen = saves_.load(std::memory_order_relaxed);
            if (wake_.wait_for(lock, kQuietSpell, due)) return;
            if (saves_.load(std::memory_order_relaxed) == seen) return;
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
                log_.error("PrefsStore: checkpoint of \"" + file_ + "\" failed (" + sqlite3_errmsg(db) + ")");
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
    static constexpr std::chrono::milliseconds kQuietSpell{500};

    std::string file_;
    Log& log_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool wanted_ = true; // the first round takes in whatever a crash left in the WAL
    bool stopping_ = false;
    bool reported_ = false;
    bool quietWanted_ = false;
    std::atomic<bool> armed_{false};
    std::atomic<std::uint64_t> saves_{0};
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

using Clock = std::chrono::steady_clock;
// How long opening may wait for a lock another program holds: the first frame must not wait for it.
constexpr auto kOpenBusy = std::chrono::milliseconds(50);
// A save may wait this long for the checkpointer's short write; not at all while the file is locked.
constexpr auto kSaveBusy = std::chrono::seconds(1);
// A store without a writable file tries to get one at most this often (and always when closing).
constexpr auto kReconnectEvery = std::chrono::milliseconds(200);

// A readable or writable connection, with the statements the store runs.
struct Connection {
    Db db;
    Clock::time_point busyUntil{};

    int open(const std::string& name, int flags) {
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(name.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        db.reset(raw);
        if (rc == SQLITE_OK) sqlite3_busy_handler(raw, busyWait, &busyUntil);
        return rc;
    }
    int errnoOf() const { return db ? sqlite3_system_errno(db.get()) : 0; }
    std::string message(int rc) const {
        return db && sqlite3_errcode(db.get()) != SQLITE_OK ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc);
    }
    int prepare(const char* sql, Stmt& out) {
        sqlite3_stmt* s = nullptr;
        int r = sqlite3_prepare_v3(db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
        out.reset(s);
        return r;
    }
};

std::string uriFor(const fs::path& file, const char* query) {
    std::string uri = "file:";
    for (char c : fs::absolute(file).string()) {
        if (c == '%' || c == '?' || c == '#') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            uri += hex;
        } else {
            uri += c;
        }
    }
    return uri + "?" + query;
}

// Opens `file` for reading only: plainly first, then, when its log index cannot be made (a read-only
// folder), as unchanging, which reads the main file alone.
int openForReading(Connection& c, const fs::path& file) {
    int rc = c.open(file.string(), SQLITE_OPEN_READONLY);
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(c.db.get(), "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK || isDamage(rc)) return rc;
    }
    return c.open(uriFor(file, "immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

// A row that does not hold what its type says is skipped, not fatal: the other keys still load.
template <class Value, class Entry>
std::optional<std::pair<std::string, Entry>> readRow(sqlite3_stmt* row, Log* log, const fs::path& file,
                                                     bool& rewrite) {
    const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
    std::string key(keyText ? keyText : "", static_cast<std::size_t>(sqlite3_column_bytes(row, 0)));
    const int type = sqlite3_column_int(row, 1);
    const int storage = sqlite3_column_type(row, 2);
    const sqlite3_int64 number = sqlite3_column_int64(row, 2);
    std::optional<Value> value;
    rewrite = false;
    if (type == kTypeInt && storage == SQLITE_INTEGER && number >= INT32_MIN && number <= INT32_MAX) {
        value = static_cast<std::int32_t>(number);
    } else if (type == kTypeFloat && storage == SQLITE_FLOAT) {
        const double d = sqlite3_column_double(row, 2);
        // A double from another writer is taken at the nearest float; one beyond a float's range is not.
        if (std::isinf(d) || std::abs(d) <= double(std::numeric_limits<float>::max()))
            value = static_cast<float>(d);
    } else if (type == kTypeFloat && storage == SQLITE_INTEGER && number >= 0 && number <= UINT32_MAX) {
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(number));
        value = f;
        rewrite = !std::isnan(f); // written the old way: stored again as a REAL at the next save
    } else if (type == kTypeString && (storage == SQLITE_TEXT || storage == SQLITE_BLOB)) {
        const auto* text = static_cast<const char*>(sqlite3_column_blob(row, 2));
        value = std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(row, 2)));
    }
    if (!value) {
        if (log)
            log->warn("PrefsStore: ignoring key \"" + key + "\" in " + quoted(file) +
                      ": its stored value does not match its type");
        return std::nullopt;
    }
    return std::pair{std::move(key), Entry{std::move(*value)}};
}

} // namespace

struct PrefsStore::Disk {
    fs::path file;
    Log* log = nullptr;
    Connection conn;
    Stmt begin, commit, rollback, upsert, erase;
    std::unique_ptr<Checkpointer> checkpointer;
    int framesAtRequest = 0;
    int framesAtQuietAsk = 0;
    bool opened = false; // a file not proved sound is closed untouched: no final checkpoint

    ~Disk() { finish(); }

    sqlite3* db() const { return conn.db.get(); }

    // Everything the file holds, after a full integrity check. Returns an SQLite code; on a damaged
    // file SQLITE_CORRUPT (or NOTADB) with `why` saying what is wrong.
    template <class Map, class Entry, class Value>
    static int readAll(Connection& c, const fs::path& file, Log* log, Map& out, std::string& why,
                       std::size_t& rewrites) {
        Stmt query;
        int rc = c.prepare("PRAGMA integrity_check(1)", query);
        if (rc == SQLITE_OK) rc = sqlite3_step(query.get());
        if (rc != SQLITE_ROW) {
            why = c.message(rc);
            return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
        }
        const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(query.get(), 0));
        if (!verdict || std::string_view(verdict) != "ok") {
            why = std::string("integrity check: ") + (verdict ? verdict : "no answer");
            return SQLITE_CORRUPT;
        }
        query.reset();
        if ((rc = c.prepare("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'", query)) !=
            SQLITE_OK) {
            why = c.message(rc);
            return rc;
        }
        rc = sqlite3_step(query.get());
        if (rc == SQLITE_DONE) return SQLITE_OK; // a new file: nothing saved yet
        if (rc != SQLITE_ROW) {
            why = c.message(rc);
            return rc;
        }
        query.reset();
        // A table of ours that SQLite cannot read as such is not a file of ours: damaged.
        if ((rc = c.prepare("SELECT key, type, value FROM prefs", query)) != SQLITE_OK) {
            why = c.message(rc);
            return (rc & 0xff) == SQLITE_ERROR ? SQLITE_CORRUPT : rc;
        }
        bool rewrite = false;
        while ((rc = sqlite3_step(query.get())) == SQLITE_ROW) {
            if (auto entry = readRow<Value, Entry>(query.get(), log, file, rewrite)) {
                entry->second.dirty = rewrite;
                rewrites += rewrite;
                out.insert(std::move(*entry));
            }
        }
        if (rc != SQLITE_DONE) {
            why = c.message(rc);
            return rc;
        }
        return SQLITE_OK;
    }

    // Makes the connection ready to save: WAL, the table, the statements. An SQLite code.
    int prepareWrites() {
        sqlite3* db = this->db();
        Stmt query;
        int rc = conn.prepare("PRAGMA journal_mode=WAL", query);
        if (rc != SQLITE_OK) return rc;
        if ((rc = sqlite3_step(query.get())) != SQLITE_ROW) return rc;
        const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(query.get(), 0));
        if (!mode || std::string_view(mode) != "wal") return SQLITE_CANTOPEN;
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
        if (rc != SQLITE_OK) return rc;
        if ((rc = conn.prepare("BEGIN IMMEDIATE", begin)) != SQLITE_OK ||
            (rc = conn.prepare("COMMIT", commit)) != SQLITE_OK ||
            (rc = conn.prepare("ROLLBACK", rollback)) != SQLITE_OK ||
            (rc = conn.prepare("INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3)"
                               " ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                               upsert)) != SQLITE_OK ||
            (rc = conn.prepare("DELETE FROM prefs WHERE key = ?1", erase)) != SQLITE_OK)
            return rc;
        return SQLITE_OK;
    }

    // The file proved sound and writable: closing may now checkpoint it, and the checkpointer starts.
    void start() {
        sqlite3_db_config(db(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        sqlite3_wal_hook(db(), &Disk::onCommit, this);
        checkpointer = std::make_unique<Checkpointer>(file.string(), *log);
        opened = true;
    }

    static int onCommit(void* self, sqlite3*, const char*, int frames) {
        static_cast<Disk*>(self)->walGrew(frames);
        return SQLITE_OK;
    }

    void walGrew(int frames) {
        if (checkpointer) checkpointer->committed();
        if (frames < framesAtRequest) framesAtRequest = 0; // the log was started over
        if (frames < framesAtQuietAsk) framesAtQuietAsk = 0;
        if (checkpointer && frames - framesAtRequest >= kCheckpointFrames) {
            framesAtRequest = framesAtQuietAsk = frames;
            checkpointer->request();
        } else if (checkpointer && frames - framesAtQuietAsk >= kQuietFrames) {
            framesAtQuietAsk = frames;
            checkpointer->requestWhenQuiet();
        }
    }

    // One transaction with every dirty key; SQLITE_DONE when it is in the file.
    template <class Dirty> int write(const Dirty& dirty, bool locked) {
        conn.busyUntil = locked ? Clock::now() : Clock::now() + kSaveBusy;
        sqlite3* db = this->db();
        int rc = stepOnce(begin.get());
        if (rc != SQLITE_DONE) return rc;
        for (const auto& it : dirty) {
            if (it->second.removed) {
                sqlite3_bind_text64(erase.get(), 1, it->first.data(), it->first.size(), SQLITE_STATIC,
                                    SQLITE_UTF8);
                if ((rc = stepOnce(erase.get())) != SQLITE_DONE) break;
                continue;
            }
            sqlite3_stmt* s = upsert.get();
            sqlite3_bind_text64(s, 1, it->first.data(), it->first.size(), SQLITE_STATIC, SQLITE_UTF8);
            const auto& v = it->second.value;
            if (const auto* i = std::get_if<std::int32_t>(&v)) {
                sqlite3_bind_int(s, 2, kTypeInt);
                sqlite3_bind_int(s, 3, *i);
            } else if (const auto* f = std::get_if<float>(&v)) {
                sqlite3_bind_int(s, 2, kTypeFloat);
                if (std::isnan(*f))
                    sqlite3_bind_int64(s, 3, std::bit_cast<std::uint32_t>(*f));
                else
                    sqlite3_bind_double(s, 3, *f);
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
            rc = sqlite3_extended_errcode(db) != SQLITE_OK ? sqlite3_extended_errcode(db) : rc;
            if (!sqlite3_get_autocommit(db)) stepOnce(rollback.get());
        }
        return rc;
    }

    void finish() {
        checkpointer.reset();
        begin.reset();
        commit.reset();
        rollback.reset();
        upsert.reset();
        erase.reset();
        if (opened) {
            opened = false;
            int rc = sqlite3_wal_checkpoint_v2(db(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
            if (rc != SQLITE_OK)
                log->warn("PrefsStore: final checkpoint of " + quoted(file) + " failed (" +
                          sqlite3_errmsg(db()) + "); the log is taken in at the next start");
        } else if (db()) {
            // Not proved sound, or found damaged while saving: it is left exactly as it is.
            sqlite3_db_config(db(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        }
        conn.db.reset();
    }
};

namespace {

// What still reads in a damaged file: rows from the front of the table up to the damage, then from
// the back. Opened for reading only, so the file stays as it was found.
template <class Map, class Entry, class Value>
std::size_t recoverRows(const fs::path& aside, Map& out, std::size_t& unreadable) {
    const bool hadIndex = fs::exists(aside.string() + "-shm");
    std::size_t found = 0;
    {
        Connection c;
        if (c.open(aside.string(), SQLITE_OPEN_READONLY) != SQLITE_OK) return 0;
        c.busyUntil = Clock::now();
        for (const char* sql :
             {"SELECT key, type, value FROM prefs", "SELECT key, type, value FROM prefs ORDER BY key DESC"}) {
            Stmt q;
            if (c.prepare(sql, q) != SQLITE_OK) break;
            bool rewrite = false;
            while (sqlite3_step(q.get()) == SQLITE_ROW) {
                const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0));
                if (key && out.count(std::string_view(key, sqlite3_column_bytes(q.get(), 0)))) continue;
                if (auto entry = readRow<Value, Entry>(q.get(), nullptr, aside, rewrite)) {
                    out.insert(std::move(*entry));
                    ++found;
                } else {
                    ++unreadable;
                }
            }
        }
    }
    std::error_code ec;
    if (!hadIndex) fs::remove(aside.string() + "-shm", ec);
    return found;
}

} // namespace

PrefsStore::PrefsStore() = default;

PrefsStore::~PrefsStore() {
    close();
}

std::unique_ptr<PrefsStore> PrefsStore::inMemory() {
    return std::unique_ptr<PrefsStore>(new PrefsStore());
}

std::unique_ptr<PrefsStore> PrefsStore::open(const fs::path& file, Log& log) {
    auto store = std::unique_ptr<PrefsStore>(new PrefsStore());
    store->file_ = file;
    store->log_ = &log;
    store->start();
    return store;
}

bool PrefsStore::onDisk() const {
    return disk_ != nullptr && trouble_ == Trouble::None;
}

void PrefsStore::setTrouble(Trouble t, bool valuesRead) {
    trouble_ = t;
    valuesRead_ = valuesRead;
    std::string text;
    if (!valuesRead_)
        text = std::string("Saved progress cannot be read (") + reasonOf(t) +
               "): this run starts from the beginning and saves nothing";
    else if (t != Trouble::None)
        text = std::string("Progress cannot be saved: ") + reasonOf(t);
    else
        text = recovered_;
    if (text != notice_) {
        notice_ = std::move(text);
        ++noticeSerial_;
    }
}

void PrefsStore::start() {
    std::error_code ec;
    if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
    if (ec) {
        log_->warn("PrefsStore: cannot create " + quoted(file_.parent_path()) + ": " + ec.message() +
                   "; settings are kept in memory only this run");
        retry_ = true; // nothing there to lose: a folder made later is used
        setTrouble(troubleOf(SQLITE_CANTOPEN, ec.value()), true);
        return;
    }
    std::string why;
    if (!lockDirectory(why)) {
        readOnlyCopy(why);
        return;
    }
    connect(true);
}

bool PrefsStore::lockDirectory(std::string& why) {
    if (lockFd_ >= 0) return true;
    const fs::path dir = file_.has_parent_path() ? file_.parent_path() : fs::path(".");
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true; // nothing can be written there either; reading goes on
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lockFd_ = fd;
        return true;
    }
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) {
        why = "another copy of the game is using " + quoted(dir);
        return false;
    }
    // A file system without locks: go on unguarded rather than not at all.
    log_->warn("PrefsStore: cannot lock " + quoted(dir) + " (" + std::strerror(err) +
               "); a second copy of the game would not be noticed");
    return true;
}

void PrefsStore::unlockDirectory() {
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
}

// The other game owns the file: read what it has saved, never write.
void PrefsStore::readOnlyCopy(const std::string& why) {
    retry_ = false;
    Connection c;
    c.busyUntil = Clock::now() + kOpenBusy;
    std::string error;
    std::size_t rewrites = 0;
    int rc = fs::exists(file_) ? openForReading(c, file_) : SQLITE_OK;
    if (rc == SQLITE_OK && c.db)
        rc = Disk::readAll<Map, Entry, Value>(c, file_, log_, entries_, error, rewrites);
    if (rc != SQLITE_OK) {
        entries_.clear();
        log_->warn("PrefsStore: " + why + " and its saves cannot be read (" + error +
                   "); settings are kept in memory only this run");
        setTrouble(Trouble::OtherGame, false);
        return;
    }
    for (auto& [key, entry] : entries_)
        entry.dirty = false;
    log_->warn("PrefsStore: " + why + "; playing with its saved values, but nothing is saved this run");
    setTrouble(Trouble::OtherGame, true);
}

// The file as connect found and opened it for writing.
struct PrefsStore::Opening {
    std::unique_ptr<Disk> disk;
    int rc = SQLITE_OK; // of opening it for writing
    int err = 0;        // the errno behind a failure
    std::string error;
    bool existed = false; // it held something before this call
};

// Opens the file for saving. On the first call it also reads it (a damaged one is moved aside and what
// still reads is carried over); later calls only try again to get a writable connection.
bool PrefsStore::connect(bool firstTime) {
    nextReconnect_ = Clock::now() + kReconnectEvery;
    std::string why;
    if (!lockDirectory(why)) {
        retry_ = false;
        log_->warn("PrefsStore: " + why + "; nothing is saved this run");
        setTrouble(Trouble::OtherGame, valuesRead_);
        return false;
    }
    std::error_code ec;
    if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
    if (fs::is_directory(file_, ec)) {
        if (firstTime) moveAsideAndRecover("a folder is in its place");
        return disk_ != nullptr;
    }
    Opening o = openForSaving();
    if (firstTime) {
        if (auto ended = readAtStart(o)) return *ended;
    } else if (appearedMeanwhile(o)) {
        return false;
    }
    hadFile_ = true;
    return startSaving(o);
}

PrefsStore::Opening PrefsStore::openForSaving() {
    Opening o;
    struct stat st {};
    o.existed = ::stat(file_.c_str(), &st) == 0 && st.st_size > 0;
    // Created here so that it, and the log files SQLite gives the same mode, are the user's alone.
    int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int createErr = fd < 0 ? errno : 0;
    if (fd >= 0) ::close(fd);

    o.disk = std::make_unique<Disk>();
    o.disk->file = file_;
    o.disk->log = log_;
    Connection& c = o.disk->conn;
    c.busyUntil = Clock::now() + kOpenBusy;
    o.rc = c.open(file_.string(), SQLITE_OPEN_READWRITE);
    o.err = o.rc == SQLITE_OK ? 0 : (c.errnoOf() ? c.errnoOf() : createErr);
    o.error = o.rc == SQLITE_OK ? "" : c.message(o.rc);
    // Until the file has proved sound, closing must not checkpoint or delete its log: a damaged file
    // is moved aside exactly as it was found.
    if (o.rc == SQLITE_OK) sqlite3_db_config(c.db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return o;
}

// Reads what the file holds into the store. Returns connect's answer when connecting ends here (the
// file was damaged and moved aside, or it cannot be read), nothing when it goes on to saving.
std::optional<bool> PrefsStore::readAtStart(Opening& o) {
    Connection& c = o.disk->conn;
    Map read;
    std::size_t rewrites = 0;
    int readRc = o.rc;
    if (o.rc == SQLITE_OK) readRc = Disk::readAll<Map, Entry, Value>(c, file_, log_, read, o.error, rewrites);
    const int firstRc = readRc;
    if (readRc != SQLITE_OK && !isDamage(readRc) && o.existed) {
        // Reading alone may still work where writing cannot (a read-only file or folder).
        if (o.rc == SQLITE_OK) o.err = c.errnoOf();
        Connection r;
        r.busyUntil = Clock::now() + kOpenBusy;
        Map again;
        std::size_t againRewrites = 0;
        std::string againError;
        int rr = openForReading(r, file_);
        if (rr == SQLITE_OK)
            rr = Disk::readAll<Map, Entry, Value>(r, file_, log_, again, againError, againRewrites);
        if (rr == SQLITE_OK || isDamage(rr)) {
            readRc = rr;
            read = std::move(again);
            rewrites = againRewrites;
            if (isDamage(rr)) o.error = againError;
            // Told by why the first reading failed (no room for the log index, no permission).
            if (o.rc == SQLITE_OK && readRc == SQLITE_OK) o.rc = firstRc;
        }
    }
    if (isDamage(readRc)) {
        o.disk.reset();
        moveAsideAndRecover(o.error);
        return disk_ != nullptr;
    }
    if (readRc != SQLITE_OK) {
        refuseUnreadable(troubleOf(readRc, o.err), o.error, o.existed);
        return false;
    }
    entries_ = std::move(read);
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->second.dirty) {
            it->second.dirty = false;
            markDirty(it);
        }
    return std::nullopt;
}

void PrefsStore::refuseUnreadable(Trouble t, const std::string& error, bool existed) {
    if (existed) {
        // What is saved there cannot be seen, so nothing may be written over it.
        retry_ = false;
        log_->warn("PrefsStore: cannot read " + quoted(file_) + " (" + error +
                   "); it is left as it is, and this run starts from empty settings and saves "
                   "nothing");
        setTrouble(t, false);
    } else {
        retry_ = true; // nothing saved there yet, so nothing to lose by trying again later
        failing_ = true;
        log_->warn("PrefsStore: cannot open " + quoted(file_) + " (" + error +
                   "); settings are kept in memory only this run, and saving is tried again");
        setTrouble(t, true);
    }
}

// Nothing was there when the game started; a file that turned up meanwhile is not ours to overwrite.
bool PrefsStore::appearedMeanwhile(Opening& o) {
    if (!o.existed || o.rc != SQLITE_OK || hadFile_) return false;
    Stmt q;
    Connection& c = o.disk->conn;
    if (c.prepare("SELECT count(*) FROM prefs", q) != SQLITE_OK || sqlite3_step(q.get()) != SQLITE_ROW ||
        sqlite3_column_int(q.get(), 0) <= 0)
        return false;
    retry_ = false;
    log_->warn("PrefsStore: " + quoted(file_) + " appeared while the game ran; it is left as it is");
    setTrouble(Trouble::DiskError, true);
    return true;
}

// Readies the connection's writes and hands it to the store; a failure keeps the values read and tries
// again later.
bool PrefsStore::startSaving(Opening& o) {
    Connection& c = o.disk->conn;
    if (o.rc == SQLITE_OK) {
        o.rc = o.disk->prepareWrites();
        if (o.rc != SQLITE_OK) {
            o.err = c.errnoOf();
            o.error = c.message(o.rc);
        }
    }
    if (o.rc != SQLITE_OK) {
        const bool falselyReadOnly =
            troubleOf(o.rc, o.err) == Trouble::ReadOnly && o.existed && permissionsAllowWriting(file_);
        if (isDamage(o.rc) || falselyReadOnly) {
            o.disk.reset();
            moveAsideAndRecover(falselyReadOnly
                                    ? "it opens read-only though it and its folder may be written: "
                                      "its header is damaged"
                                    : o.error);
            return disk_ != nullptr;
        }
        retry_ = true;
        const Trouble t = troubleOf(o.rc, o.err);
        if (!failing_ || t != trouble_)
            log_->warn("PrefsStore: cannot save to " + quoted(file_) + " (" + o.error +
                       "); playing with the values read, and saving is tried again");
        failing_ = true;
        setTrouble(t, true);
        return false;
    }
    o.disk->start();
    disk_ = std::move(o.disk);
    if (failing_) {
        failing_ = false;
        log_->write("PrefsStore: saving to " + quoted(file_) + " works again");
    }
    setTrouble(Trouble::None, true);
    return true;
}

void PrefsStore::markAllDirty() {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        markDirty(it);
}

// The file is damaged: it moves aside as it is (with its log), what still reads is carried over into a
// new file, and the game goes on with it.
void PrefsStore::moveAsideAndRecover(const std::string& why) {
    disk_.reset();
    const fs::path aside = asideName(file_);
    std::string error;
    if (!moveAside(file_, aside, error)) {
        retry_ = false;
        log_->warn("PrefsStore: " + quoted(file_) + " could not be read (" + why + ") nor moved aside (" +
                   error + "); settings are kept in memory only this run");
        setTrouble(Trouble::DiskError, !entries_.empty());
        return;
    }
    std::size_t unreadable = 0;
    // Found while saving, the game holds everything the file held: nothing to dig out of it.
    const bool fromMemory = !entries_.empty();
    std::size_t carried = entries_.size();
    if (!fromMemory) carried = recoverRows<Map, Entry, Value>(aside, entries_, unreadable);
    std::string what;
    if (carried == 0) {
        what = "started with empty settings";
        recovered_ = "The save file was damaged and has been set aside: the game starts from the beginning";
    } else {
        what = fromMemory ? "wrote the " + std::to_string(carried) + " keys the game holds to a new file"
                          : "carried over the " + std::to_string(carried) + " keys that still read";
        if (unreadable) what += " (" + std::to_string(unreadable) + " rows could not be read)";
        recovered_ = "The save file was damaged and has been set aside: " + std::to_string(carried) +
                     " saved values were recovered";
    }
    log_->warn("PrefsStore: " + quoted(file_) + " could not be read (" + why + "); moved it to " +
               quoted(aside) + " and " + what);
    markAllDirty();
    hadFile_ = false;
    if (!connect(false)) {
        if (!disk_)
            log_->warn("PrefsStore: cannot create a new " + quoted(file_) +
                       "; settings are kept in memory only this run, and saving is tried again");
        return;
    }
    setTrouble(Trouble::None, true);
    writeDirty();
}

bool PrefsStore::writeDirty() {
    const int rc = disk_->write(dirty_, trouble_ == Trouble::Locked);
    if (rc == SQLITE_DONE) {
        ++commits_;
        forgetWritten();
        if (failing_) {
            failing_ = false;
            log_->write("PrefsStore: saving to " + quoted(file_) + " works again");
        }
        setTrouble(Trouble::None, true);
        return true;
    }
    const std::string message = disk_->conn.message(rc);
    if (isDamage(rc)) {
        // What the game holds is everything the file held and more: it all goes into a new file.
        disk_->opened = false;
        moveAsideAndRecover(message);
        return dirty_.empty();
    }
    const Trouble t = troubleOf(rc, disk_->conn.errnoOf());
    if (!failing_ || t != trouble_)
        log_->warn("PrefsStore: could not save to " + quoted(file_) + " (" + message +
                   "); the changes are kept and tried again at the next save");
    failing_ = true;
    setTrouble(t, true);
    return false;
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
    return it == entries_.end() || it->second.removed ? nullptr : std::get_if<T>(&it->second.value);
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

bool PrefsStore::holdsString(std::string_view key) const {
    return find<std::string>(key) != nullptr;
}

bool PrefsStore::hasKey(std::string_view key) const {
    auto it = entries_.find(key);
    return it != entries_.end() && !it->second.removed;
}

void PrefsStore::remove(std::string_view key) {
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.removed) return;
    it->second.removed = true;
    markDirty(it);
}

// Nothing is pending any more: removed keys go from memory too.
void PrefsStore::forgetWritten() {
    for (auto it : dirty_)
        it->second.dirty = false;
    dirty_.clear();
    std::erase_if(entries_, [](const auto& entry) { return entry.second.removed; });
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
        if (!it->second.removed && same(it->second.value)) return;
        it->second.value = make();
        it->second.removed = false;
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

bool PrefsStore::save() {
    if (dirty_.empty()) return true;
    if (file_.empty() || closed_) {
        forgetWritten();
        return true;
    }
    if (!valuesRead_) return false;
    if (!disk_ && retry_ && Clock::now() >= nextReconnect_) connect(false);
    if (!disk_) return false;
    return writeDirty();
}

bool PrefsStore::close() {
    if (file_.empty() || closed_) return !lost_;
    closed_ = true;
    // The last chance for what could not be saved so far.
    if (!dirty_.empty() && valuesRead_) {
        if (!disk_ && retry_) connect(false);
        if (disk_) writeDirty();
    }
    if (!dirty_.empty()) {
        lost_ = true;
        log_->warn(
            "PrefsStore: " + std::to_string(dirty_.size()) + " changed keys could not be written to " +
            quoted(file_) + " before closing" +
            (trouble_ != Trouble::None ? std::string(" (") + reasonOf(trouble_) + ")" : std::string()));
    }
    disk_.reset();
    unlockDirectory();
    // What is left now lives in memory only; nothing is pending for a file any more.
    forgetWritten();
    return !lost_;
}

} // namespace eng
