#include "server/WebSite.h"

#include "data/LevelTable.h"
#include "server/SiteFiles.h"
#include "server/WebPages.h"
#include "service/Achievements.h"
#include "service/PublicViews.h"
#include "service/RateLimiter.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace server {
namespace {

// Pages may load the site's own files and ask the site again, and nothing else: no inline script or
// style, no other origin, no frames around them.
const char* kPolicy = "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                      "connect-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

struct Page {
    Page(int status_ = 200, std::string body_ = {}, std::string type_ = "text/html; charset=utf-8")
        : status(status_), body(std::move(body_)), type(std::move(type_)) {}
    int status;
    std::string body;
    std::string type;
    std::string cache;       // Cache-Control; the site's default for pages when empty
    std::string etag;        // made from the body when empty
    std::string disposition; // Content-Disposition, for files to keep
    int retryAfter = 0;      // seconds, for a refusal that passes
};

Page message(int status, const std::string& title, const std::string& text) {
    return {status, web::messagePage(title, text)};
}

std::string digest(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes)
        h = (h ^ c) * 1099511628211ull;
    char out[24];
    std::snprintf(out, sizeof out, "\"%016llx\"", static_cast<unsigned long long>(h));
    return out;
}

std::string contentType(std::string_view name) {
    auto ends = [&](std::string_view tail) {
        return name.size() >= tail.size() && name.substr(name.size() - tail.size()) == tail;
    };
    if (ends(".css")) return "text/css; charset=utf-8";
    if (ends(".js")) return "text/javascript; charset=utf-8";
    if (ends(".svg")) return "image/svg+xml";
    return "application/octet-stream";
}

std::optional<std::int64_t> idOf(const std::string& digits) {
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    return std::stoll(digits);
}

class WebSite {
  public:
    explicit WebSite(WebSiteConfig config)
        : config_(std::move(config)), byAddress_(config_.addressRate, config_.addressBurst) {}

    // Runs one request: the rate limit, a connection from the pool, the page, its headers and a line.
    template <class Make>
    void serve(const httplib::Request& in, httplib::Response& out, bool limited, Make make) {
        const auto started = std::chrono::steady_clock::now();
        Page page;
        const std::string client = config_.proxies.clientOf(in);
        if (limited && !byAddress_.allow(client)) {
            page = message(429, "Too many requests", "This address asked too often; try again in a moment.");
            page.cache = "no-store";
            page.retryAfter = 1;
        } else {
            std::unique_ptr<svc::Db> db;
            try {
                page = make([&]() -> svc::Db& {
                    if (!db) db = lease();
                    return *db;
                });
                giveBack(std::move(db));
            } catch (const std::exception& e) {
                // A connection that failed mid-request is not put back.
                note(std::string("web: ") + in.path + ": " + e.what());
                page = message(503, "The boards are unavailable",
                               "The service cannot read its boards just now; try again in a moment.");
                page.cache = "no-store";
                page.retryAfter = 5;
            }
        }
        if (page.cache.empty()) page.cache = "public, max-age=" + std::to_string(config_.cacheSeconds);
        if (page.etag.empty() && page.status == 200) page.etag = digest(page.body);
        out.set_header("Content-Security-Policy", kPolicy);
        out.set_header("X-Content-Type-Options", "nosniff");
        out.set_header("Referrer-Policy", "no-referrer");
        out.set_header("X-Frame-Options", "DENY");
        out.set_header("Cache-Control", page.cache);
        if (!page.etag.empty()) out.set_header("ETag", page.etag);
        if (!page.disposition.empty()) out.set_header("Content-Disposition", page.disposition);
        if (page.retryAfter > 0) out.set_header("Retry-After", std::to_string(page.retryAfter));
        out.status = page.status;
        if (page.status == 200 && !page.etag.empty() && in.get_header_value("If-None-Match") == page.etag) {
            out.status = 304;
            page.body.clear();
        } else {
            out.set_content(page.body, page.type.c_str());
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        char line[512];
        std::snprintf(line, sizeof line, "%s %s %.200s %d %zu %.2fms", client.c_str(), in.method.c_str(),
                      in.path.c_str(), out.status, page.body.size(), ms);
        note(line);
    }

    using DbOf = std::function<svc::Db&()>;

    Page board(const DbOf& db, const std::string& which, const httplib::Request& in) {
        int board = -1;
        if (which == "total")
            board = svc::kTotalBoard;
        else if (auto n = idOf(which);
                 n && *n >= 1 && *n <= std::int64_t(data::garageDrive()) && which[0] != '0')
            board = int(*n);
        if (board < 0)
            return message(404, "No such board",
                           "Boards are the levels 1 to " + std::to_string(data::garageDrive()) +
                               " and the total.");
        std::string period = in.has_param("period") ? in.get_param_value("period") : "all";
        if (!web::isPeriod(period))
            return message(400, "No such period",
                           "A board is kept for all time, this season, this week and today.");
        const std::int64_t t = now();
        const std::string key = svc::periodKey(period, t, config_.rules.simulation);
        const svc::BoardMeta meta = svc::boardMeta(db(), board, key);
        const std::string cacheKey = std::to_string(board) + "/" + key;
        std::shared_ptr<const Page> kept;
        {
            std::lock_guard lock(cacheMutex_);
            if (auto it = boards_.find(cacheKey); it != boards_.end() &&
                                                  it->second.version == meta.topVersion &&
                                                  it->second.players == meta.players)
                kept = it->second.page;
        }
        if (kept) return *kept; // copied outside the lock
        // Read after the version: a top newer than its version is only drawn again, never kept stale.
        web::BoardPage view;
        view.board = board;
        view.period = period;
        view.now = t;
        view.players = meta.players;
        view.refreshSeconds = config_.refreshSeconds;
        view.rows = svc::top(db(), board, key, svc::kTopCount);
        if (board != svc::kTotalBoard)
            for (const svc::Ranked& r : view.rows)
                view.runs.push_back(svc::runWithReplay(db(), r.player, board, r.score));
        auto page = std::make_shared<Page>(200, web::boardPage(view));
        page->etag = digest(page->body);
        std::lock_guard lock(cacheMutex_);
        if (boards_.size() > 4096) boards_.clear(); // old days' and weeks' boards
        boards_[cacheKey] = {meta.topVersion, meta.players, page};
        return *page;
    }

    Page player(const DbOf& db, const std::string& digits, const httplib::Request& in) {
        auto id = idOf(digits);
        std::optional<svc::PlayerCard> card;
        if (id) card = svc::playerCard(db(), *id);
        if (!card) return message(404, "No such player", "There is no player with that number.");
        std::string period = in.has_param("period") ? in.get_param_value("period") : "all";
        if (!web::isPeriod(period))
            return message(400, "No such period",
                           "A board is kept for all time, this season, this week and today.");
        web::PlayerPage view;
        view.card = *card;
        view.period = period;
        view.now = now();
        view.standings =
            svc::standingsOf(db(), *id, svc::periodKey(period, view.now, config_.rules.simulation));
        view.achievements = svc::achievementsOf(db(), *id, config_.rules);
        return {200, web::playerPage(view)};
    }

    Page search(const DbOf& db, const httplib::Request& in) {
        if (!in.has_param("name")) return {200, web::searchPage("", {}, false)};
        const std::string text = in.get_param_value("name");
        if (text.size() > 64)
            return message(400, "That name is too long", "Names have at most 16 characters.");
        return {200, web::searchPage(text, svc::playersNamed(db(), text, 50), true)};
    }

    Page replay(const DbOf& db, const std::string& digits) {
        auto id = idOf(digits);
        std::optional<svc::KeptReplay> kept;
        if (id) kept = svc::keptReplay(db(), *id);
        if (!kept)
            return message(404, "No such replay",
                           "The service keeps the replay files of runs that set a best.");
        char name[96];
        std::snprintf(name, sizeof name, "attachment; filename=\"offroad-L%02d-run%lld.orr\"", kept->level,
                      static_cast<long long>(*id));
        Page page{200, std::move(kept->bytes), "application/octet-stream"};
        page.cache = "public, max-age=31536000, immutable"; // a run's file never changes
        page.disposition = name;
        return page;
    }

    Page file(const std::string& name, const httplib::Request& in) {
        for (const SiteFile& f : siteFiles()) {
            if (f.name != name) continue;
            Page page{200, std::string(f.bytes), contentType(name)};
            // The pages ask for a file by its digest; a file asked for by name alone may change.
            page.cache = in.has_param("v") ? "public, max-age=31536000, immutable" : "public, max-age=3600";
            return page;
        }
        return message(404, "No such file", "The site has no file of that name.");
    }

  private:
    std::unique_ptr<svc::Db> lease() {
        {
            std::lock_guard lock(poolMutex_);
            if (!pool_.empty()) {
                auto db = std::move(pool_.back());
                pool_.pop_back();
                return db;
            }
        }
        return config_.openDb();
    }
    void giveBack(std::unique_ptr<svc::Db> db) {
        if (!db) return;
        std::lock_guard lock(poolMutex_);
        pool_.push_back(std::move(db));
    }
    std::int64_t now() const {
        if (config_.now) return config_.now();
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    void note(const std::string& line) const {
        if (config_.log) config_.log(line);
    }

    WebSiteConfig config_;
    svc::RateLimiter byAddress_;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<svc::Db>> pool_;
    // Each board's page as drawn at its top version and size: drawn again only when either moves.
    struct CachedBoard {
        std::int64_t version = 0, players = 0;
        std::shared_ptr<const Page> page;
    };
    std::mutex cacheMutex_;
    std::unordered_map<std::string, CachedBoard> boards_;
};

} // namespace

void addWebSite(httplib::Server& http, WebSiteConfig config) {
    auto site = std::make_shared<WebSite>(std::move(config));
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    using DbOf = WebSite::DbOf;
    http.Get("/", [site](Req in, Res out) {
        site->serve(in, out, true, [&](const DbOf& db) { return site->board(db, "total", in); });
    });
    http.Get(R"(/boards/([^/]*))", [site](Req in, Res out) {
        site->serve(in, out, true, [&](const DbOf& db) { return site->board(db, in.matches[1], in); });
    });
    http.Get("/players", [site](Req in, Res out) {
        site->serve(in, out, true, [&](const DbOf& db) { return site->search(db, in); });
    });
    http.Get(R"(/players/([^/]*))", [site](Req in, Res out) {
        site->serve(in, out, true, [&](const DbOf& db) { return site->player(db, in.matches[1], in); });
    });
    http.Get(R"(/runs/([^/]*)\.orr)", [site](Req in, Res out) {
        site->serve(in, out, true, [&](const DbOf& db) { return site->replay(db, in.matches[1]); });
    });
    http.Get(R"(/site/([^/]*))", [site](Req in, Res out) {
        site->serve(in, out, false, [&](const DbOf&) { return site->file(in.matches[1], in); });
    });
}

} // namespace server
