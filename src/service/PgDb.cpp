/*
 * Implements the database interface on one libpqxx connection. Single statements and queries share
 * one path: it turns the values into text, prepares the statement on first use, then runs it in
 * the open transaction or, without one, on its own. Library errors raised while running are
 * translated into the service's own error types, and such a failure also ends the open
 * transaction.
 */
#include "service/Db.h"

#include <pqxx/pqxx>
#include <unordered_map>

namespace svc {
namespace {

// `?` placeholders become PostgreSQL's $1, $2, ... (our statements hold no literal question marks).
std::string numbered(std::string_view sql) {
    // Numbers follow the order of appearance, so "a = ? AND b = ?" becomes "a = $1 AND b = $2" and
    // the parameters must be listed in that same order.
    std::string out;
    int n = 0;
    for (char c : sql) {
        if (c == '?')
            out += "$" + std::to_string(++n);
        else
            out += c;
    }
    return out;
}

class PgDb final : public Db {
  public:
    // The try covers the member initialiser as well, so a failed connection also surfaces as
    // DbError.
    explicit PgDb(const std::string& url) try : conn_(url) {
        // Short statements on indexes, each prepared once: a plan made for any values serves them all
        // (planning again for each call cost more than running), and compiling one never pays off.
        for (const char* setting : {"SET plan_cache_mode = force_generic_plan", "SET jit = off"}) {
            try {
                // A connection allows one active transaction object at a time, so this one is
                // scoped to end before the next setting. Outside a transaction block, SET lasts
                // for the whole session.
                pqxx::nontransaction t(conn_);
                t.exec(setting);
            } catch (const pqxx::sql_error&) { // an older server: its defaults, slower but right
            }
        }
    } catch (const std::exception& e) {
        throw DbError(std::string("cannot connect to PostgreSQL: ") + e.what());
    }

    Dialect dialect() const override { return Dialect::Postgres; }

    void exec(std::string_view sql, const std::vector<Value>& params) override { run(sql, params, nullptr); }
    std::vector<Row> query(std::string_view sql, const std::vector<Value>& params) override {
        std::vector<Row> rows;
        run(sql, params, &rows);
        return rows;
    }
    // Sent as plain text and not prepared, because a prepared statement can hold only one command.
    // Inside an open transaction it joins that one.
    void script(std::string_view sql) override {
        if (txn_) {
            wrap([&] { txn_->exec(std::string(sql)); });
            return;
        }
        pqxx::nontransaction t(conn_);
        wrap([&] { t.exec(std::string(sql)); });
    }
    void begin() override { txn_ = std::make_unique<pqxx::work>(conn_); }
    void commit() override {
        // Moving the transaction out first leaves txn_ empty whether or not the commit succeeds,
        // so a rollback after a failed commit finds nothing to do.
        auto t = std::move(txn_);
        wrap([&] { t->commit(); });
    }
    void rollback() override {
        auto t = std::move(txn_);
        if (t) t->abort();
    }

  private:
    // Unique violations are a kind of sql_error, so they must be caught first to keep their own
    // type. Resetting txn_ drops the failed transaction, which PostgreSQL would refuse further
    // statements in, and turns the later rollback from Transaction's destructor into a no-op.
    template <class F> void wrap(F&& f) {
        try {
            f();
        } catch (const pqxx::unique_violation& e) {
            txn_.reset();
            throw UniqueViolation(e.what());
        } catch (const pqxx::broken_connection& e) {
            txn_.reset();
            throw DbError(e.what());
        } catch (const pqxx::sql_error& e) {
            txn_.reset();
            throw DbError(e.what());
        }
    }

    void run(std::string_view sql, const std::vector<Value>& params, std::vector<Row>* rows) {
        // args points into these strings, so the vector gets its full size up front: growing it
        // later could move them and leave dangling pointers. A null pointer stands for SQL NULL.
        std::vector<std::string> text(params.size());
        std::vector<const char*> args(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (std::holds_alternative<std::nullptr_t>(params[i])) {
                args[i] = nullptr;
                continue;
            }
            if (auto* d = std::get_if<double>(&params[i]))
                text[i] = std::to_string(*d);
            else
                text[i] = asText(params[i]);
            args[i] = text[i].c_str();
        }
        // Each statement is prepared once per connection: planned once, and only its values travel.
        std::string key(sql);
        auto named = prepared_.find(key);
        // The name comes from the map's size, s0 then s1, and stays unique because entries are
        // never removed. The entry is added after prepare succeeds, so a failed statement is not
        // remembered.
        if (named == prepared_.end()) {
            std::string name = "s" + std::to_string(prepared_.size());
            wrap([&] { conn_.prepare(name, numbered(sql)); });
            named = prepared_.emplace(std::move(key), std::move(name)).first;
        }
        auto go = [&](pqxx::transaction_base& t) {
            pqxx::result r = t.exec_prepared(named->second, pqxx::prepare::make_dynamic_params(args));
            if (!rows) return;
            for (const auto& row : r) {
                Row out;
                for (const auto& f : row) {
                    if (f.is_null()) {
                        out.emplace_back(nullptr);
                        continue;
                    }
                    // The cases are PostgreSQL type numbers. Other types, numeric among them, stay
                    // as text.
                    switch (f.type()) {
                    case 20: // int8
                    case 21: // int2
                    case 23: // int4
                        out.emplace_back(std::int64_t(std::stoll(f.c_str())));
                        break;
                    case 700: // float4
                    case 701: // float8
                        out.emplace_back(std::stod(f.c_str()));
                        break;
                    default:
                        out.emplace_back(std::string(f.c_str(), f.size()));
                    }
                }
                rows->push_back(std::move(out));
            }
        };
        // The open transaction has to be used when there is one, both so its statements commit or
        // roll back together and because the connection would not accept a second one.
        if (txn_) {
            wrap([&] { go(*txn_); });
            return;
        }
        // A statement alone commits by itself: one round trip, no BEGIN and COMMIT around it.
        wrap([&] {
            pqxx::nontransaction t(conn_);
            go(t);
        });
    }

    pqxx::connection conn_;
    std::unique_ptr<pqxx::work> txn_;
    std::unordered_map<std::string, std::string> prepared_; // statement text to its name
};

} // namespace

std::unique_ptr<Db> openPostgres(const std::string& url) {
    return std::make_unique<PgDb>(url);
}

} // namespace svc
