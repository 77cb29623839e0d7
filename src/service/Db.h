#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The games service's view of its database: SQL with `?` placeholders and bound values only, so no
// outside text ever becomes part of a statement. SQLite and PostgreSQL both implement it.
namespace svc {

using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;
using Row = std::vector<Value>;

struct DbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Two writers raced on a unique key; the caller may retry or answer "taken".
struct UniqueViolation : DbError {
    using DbError::DbError;
};

enum class Dialect { Sqlite, Postgres };

class Db {
  public:
    virtual ~Db() = default;
    virtual Dialect dialect() const = 0;
    virtual void exec(std::string_view sql, const std::vector<Value>& params = {}) = 0;
    virtual std::vector<Row> query(std::string_view sql, const std::vector<Value>& params = {}) = 0;
    // Runs several statements separated by ';' with no parameters (migrations only).
    virtual void script(std::string_view sql) = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
};

// Commits when `commit()` is called, rolls back if it goes out of scope first.
class Transaction {
  public:
    explicit Transaction(Db& db) : db_(db) { db_.begin(); }
    ~Transaction() {
        if (!done_) {
            try {
                db_.rollback();
            } catch (...) {
            }
        }
    }
    void commit() {
        db_.commit();
        done_ = true;
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

  private:
    Db& db_;
    bool done_ = false;
};

std::int64_t asInt(const Value& v);
std::string asText(const Value& v);
std::optional<std::int64_t> optInt(const std::vector<Row>& rows);

std::unique_ptr<Db> openSqlite(const std::string& file);
// Built only into the server (libpqxx); throws DbError when the server was built without it.
std::unique_ptr<Db> openPostgres(const std::string& url);

} // namespace svc
