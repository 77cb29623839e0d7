#include "service/Db.h"

#include <sqlite3.h>
#include <unordered_map>

namespace svc {

// Null gives 0 and a double loses its fraction, so 2.9 becomes 2. Text that does not start with a
// number makes stoll throw.
std::int64_t asInt(const Value& v) {
    if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (auto* d = std::get_if<double>(&v)) return std::int64_t(*d);
    if (auto* s = std::get_if<std::string>(&v)) return std::stoll(*s);
    return 0;
}

std::string asText(const Value& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    return {};
}

// Tells "no row" and SQL NULL apart from a stored 0, which asInt alone cannot do.
std::optional<std::int64_t> optInt(const std::vector<Row>& rows) {
    if (rows.empty() || rows[0].empty() || std::holds_alternative<std::nullptr_t>(rows[0][0]))
        return std::nullopt;
    return asInt(rows[0][0]);
}

namespace {

class SqliteDb final : public Db {
  public:
    explicit SqliteDb(const std::string& file) {
        if (sqlite3_open_v2(file.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails. Its message must be
            // copied before the close, and the close is needed here because the destructor does
            // not run when a constructor throws.
            std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw DbError("cannot open " + file + ": " + why);
        }
        // A connection waits up to five seconds for another's lock before the statement fails.
        sqlite3_busy_timeout(db_, 5000);
        // Every answered submission is on disk before its reply leaves, even if the process is killed.
        script("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON");
        // Reads of the database file straight from the page cache, shared by every connection: a
        // connection's own cache is dropped whenever another one writes, and reading into it is a
        // system call per page.
        script("PRAGMA mmap_size=1073741824");
    }
    ~SqliteDb() override {
        // Statements go first: sqlite3_close refuses to close a connection that still has any.
        for (auto& [sql, st] : cache_)
            sqlite3_finalize(st);
        sqlite3_close(db_);
    }

    Dialect dialect() const override { return Dialect::Sqlite; }

    void exec(std::string_view sql, const std::vector<Value>& params) override { run(sql, params, nullptr); }

    std::vector<Row> query(std::string_view sql, const std::vector<Value>& params) override {
        std::vector<Row> rows;
        run(sql, params, &rows);
        return rows;
    }

    void script(std::string_view sql) override {
        char* err = nullptr;
        // Runs several statements separated by semicolons and stops at the first failure. The copy
        // supplies the ending zero that a string_view need not have.
        if (sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string why = err ? err : "error";
            sqlite3_free(err);
            throw DbError(why);
        }
    }
    // Takes the write lock at the start. A plain BEGIN would take it at the first write, which can
    // fail if another connection has written since this one's first read.
    void begin() override { script("BEGIN IMMEDIATE"); }
    void commit() override { script("COMMIT"); }
    void rollback() override { script("ROLLBACK"); }

  private:
    // Statements are kept by their exact SQL text until the connection closes, so values belong in
    // parameters: SQL with values pasted in would add an entry for each new text.
    sqlite3_stmt* prepare(std::string_view sql) {
        std::string key(sql);
        if (auto it = cache_.find(key); it != cache_.end()) {
            // A statement left part way through rejects new bindings until it is reset. Clearing
            // them makes a parameter that is not supplied NULL instead of its value from the last
            // run.
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, key.c_str(), int(key.size()), &st, nullptr) != SQLITE_OK)
            throw DbError(std::string("prepare: ") + sqlite3_errmsg(db_));
        cache_.emplace(std::move(key), st);
        return st;
    }

    void run(std::string_view sql, const std::vector<Value>& params, std::vector<Row>* rows) {
        sqlite3_stmt* st = prepare(sql);
        for (int i = 0; i < int(params.size()); ++i) {
            const Value& v = params[i];
            int rc = SQLITE_OK;
            if (std::holds_alternative<std::nullptr_t>(v))
                rc = sqlite3_bind_null(st, i + 1);
            else if (auto* n = std::get_if<std::int64_t>(&v))
                rc = sqlite3_bind_int64(st, i + 1, *n);
            else if (auto* d = std::get_if<double>(&v))
                rc = sqlite3_bind_double(st, i + 1, *d);
            else {
                const auto& s = std::get<std::string>(v);
                // SQLite makes its own copy of the text, so the parameter need not outlive this
                // call.
                rc = sqlite3_bind_text(st, i + 1, s.data(), int(s.size()), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK) throw DbError("bind failed");
        }
        for (;;) {
            int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                // The message and code are read before the reset, as later SQLite calls may
                // replace them. The extended code is what tells a duplicate key from other broken
                // constraints, and callers answer 409 on it.
                std::string why = sqlite3_errmsg(db_);
                int ext = sqlite3_extended_errcode(db_);
                sqlite3_reset(st);
                if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY)
                    throw UniqueViolation(why);
                throw DbError(why);
            }
            if (!rows) continue;
            Row row;
            int n = sqlite3_column_count(st);
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    row.emplace_back(std::int64_t(sqlite3_column_int64(st, c)));
                    break;
                case SQLITE_FLOAT:
                    row.emplace_back(sqlite3_column_double(st, c));
                    break;
                case SQLITE_NULL:
                    row.emplace_back(nullptr);
                    break;
                default:
                    row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                                 std::size_t(sqlite3_column_bytes(st, c))));
                }
            }
            rows->push_back(std::move(row));
        }
        sqlite3_reset(st);
    }

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

} // namespace

std::unique_ptr<Db> openSqlite(const std::string& file) {
    return std::make_unique<SqliteDb>(file);
}

} // namespace svc
