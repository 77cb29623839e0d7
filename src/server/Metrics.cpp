#include "server/Metrics.h"

#include "service/Tokens.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace server {

namespace {

bool digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

void line(std::string& out, const std::string& name, const std::string& labels, double value) {
    char number[64];
    std::snprintf(number, sizeof number, "%.17g", value);
    out += name;
    if (!labels.empty()) out += "{" + labels + "}";
    out += " ";
    out += number;
    out += "\n";
}

void help(std::string& out, const char* name, const char* type, const char* text) {
    out += std::string("# HELP ") + name + " " + text + "\n# TYPE " + name + " " + type + "\n";
}

} // namespace

std::string Metrics::routeOf(const std::string& method, const std::string& path) {
    static const char* fixed[] = {"/v1/health",        "/v1/accounts",      "/v1/me",
                                  "/v1/tokens/rotate", "/v1/tokens/revoke", "/v1/scores",
                                  "/v1/achievements",  "/v1/events",        "/healthz",
                                  "/readyz",           "/metrics",          "/",
                                  "/players"};
    std::string route = "other";
    for (const char* f : fixed)
        if (path == f) route = f;
    auto under = [&](const std::string& prefix) { return path.rfind(prefix, 0) == 0; };
    if (under("/v1/boards/")) {
        std::string rest = path.substr(11);
        std::string which = rest.substr(0, rest.find('/'));
        std::string view = rest.size() > which.size() ? rest.substr(which.size()) : "";
        if ((which == "total" || digits(which)) && (view.empty() || view == "/rank" || view == "/around"))
            route = "/v1/boards/{board}" + view;
    } else if (under("/boards/")) {
        route = "/boards/{board}";
    } else if (under("/players/")) {
        route = "/players/{id}";
    } else if (under("/runs/")) {
        route = "/runs/{id}";
    } else if (under("/site/")) {
        route = "/site/{file}";
    }
    return method + " " + route;
}

void Metrics::request(const std::string& route, int status, double seconds) {
    std::lock_guard lock(mutex_);
    Latency& l = latency_[route];
    for (std::size_t i = 0; i < kBounds.size(); ++i)
        if (seconds <= kBounds[i]) ++l.buckets[i];
    ++l.count;
    l.sum += seconds;
    ++requests_[{route, status}];
}

std::string Metrics::render(const svc::ServiceStats& service, const VerifyPool::QueueState& queue) {
    std::string out;
    {
        std::lock_guard lock(mutex_);
        help(out, "offroad_requests_total", "counter", "HTTP requests answered, by route and status");
        for (auto& [key, n] : requests_) {
            auto space = key.first.find(' ');
            line(out, "offroad_requests_total",
                 "method=\"" + key.first.substr(0, space) + "\",route=\"" + key.first.substr(space + 1) +
                     "\",status=\"" + std::to_string(key.second) + "\"",
                 double(n));
        }
        help(out, "offroad_request_seconds", "histogram", "time to answer a request, by route");
        for (auto& [route, l] : latency_) {
            auto space = route.find(' ');
            std::string labels =
                "method=\"" + route.substr(0, space) + "\",route=\"" + route.substr(space + 1) + "\"";
            for (std::size_t i = 0; i < kBounds.size(); ++i) {
                char bound[32];
                std::snprintf(bound, sizeof bound, "%g", kBounds[i]);
                line(out, "offroad_request_seconds_bucket", labels + ",le=\"" + bound + "\"",
                     double(l.buckets[i]));
            }
            line(out, "offroad_request_seconds_bucket", labels + ",le=\"+Inf\"", double(l.count));
            line(out, "offroad_request_seconds_sum", labels, l.sum);
            line(out, "offroad_request_seconds_count", labels, double(l.count));
        }
    }
    // The queue is the database's, shared by every instance on it.
    help(out, "offroad_verify_queue_depth", "gauge", "submissions waiting for a verifier or being played");
    line(out, "offroad_verify_queue_depth", "", double(service.queueOpen));
    help(out, "offroad_verify_queue_oldest_seconds", "gauge",
         "how long the longest-waiting submission has waited");
    line(out, "offroad_verify_queue_oldest_seconds", "", service.queueOldestSeconds);
    help(out, "offroad_verify_workers_busy", "gauge", "verifier processes playing a replay");
    line(out, "offroad_verify_workers_busy", "", queue.busy);
    help(out, "offroad_verify_workers", "gauge", "verifier processes");
    line(out, "offroad_verify_workers", "", queue.workers);
    help(out, "offroad_verdicts_total", "counter", "submissions by what became of them");
    for (auto& [reason, n] : service.verdicts)
        line(out, "offroad_verdicts_total", "reason=\"" + reason + "\"", double(n));
    help(out, "offroad_db_connections", "gauge", "database connections, by database and state");
    line(out, "offroad_db_connections", "db=\"primary\",state=\"in_use\"", double(service.poolInUse));
    line(out, "offroad_db_connections", "db=\"primary\",state=\"idle\"", double(service.poolIdle));
    line(out, "offroad_db_connections", "db=\"replica\",state=\"idle\"", double(service.replicaIdle));
    help(out, "offroad_replica_up", "gauge", "1 while the boards are read on the replica");
    line(out, "offroad_replica_up", "", service.replicaUp ? 1 : 0);
    help(out, "offroad_board_reads_total", "counter", "board reads, by the database that answered");
    for (auto& [from, n] : service.boardReads)
        line(out, "offroad_board_reads_total", "db=\"" + from + "\"", double(n));
    return out;
}

std::string requestId(const std::string& given) {
    bool sane =
        !given.empty() && given.size() <= 64 && std::all_of(given.begin(), given.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '-' || c == '_' || c == '.';
        });
    return sane ? given : svc::randomHex(8);
}

} // namespace server
