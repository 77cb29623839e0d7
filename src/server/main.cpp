// offroad-server: the games service over HTTP and JSON.
#include "server/ClientAddress.h"
#include "server/Connections.h"
#include "server/GameRules.h"
#include "server/Metrics.h"
#include "server/VerifyPool.h"
#include "server/WebSite.h"
#include "service/Service.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <httplib.h>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

struct Options {
    std::string host = "127.0.0.1";
    int port = 8480;
    std::string dataDir = ".";
    std::string databaseUrl;
    std::string readDatabaseUrl;
    std::string cert, key;
    int workers = int(std::max(1u, std::thread::hardware_concurrency()));
    int threads = 64;
    double budget = 60;
    double lease = 10;
    double verdictWait = 30;
    int waiting = 64;
    double addressRate = 50;
    double submitRate = 0.5;
    int connectionsPerAddress = 16;
    double requestSeconds = 10;
    bool acceptAutopilot = false;
    server::TrustedProxies proxies;
};

const char* kUsage =
    "usage: offroad-server [options]\n"
    "  --host ADDR        address to listen on (default 127.0.0.1)\n"
    "  --port N           port (default 8480; 0 picks a free one and prints it)\n"
    "  --data-dir DIR     where the SQLite database lives (default .)\n"
    "  --database URL     a PostgreSQL connection URL instead of SQLite (or OFFROAD_DATABASE_URL)\n"
    "  --read-database URL  a read-only replica of it for the boards' reads (or OFFROAD_READ_DATABASE_URL)\n"
    "  --cert FILE --key FILE   serve HTTPS with this certificate and key\n"
    "  --workers N        replay verification processes (default: one per core)\n"
    "  --threads N        request threads (default 64; a kept-alive connection holds one)\n"
    "  --budget S         seconds one replay may take to verify (default 60)\n"
    "  --queue N          submissions that may wait for a verifier (default 64), on all instances\n"
    "  --lease S          seconds a run being verified stays this instance's without word from it; then\n"
    "                     another instance takes it over (default 10)\n"
    "  --verdict-wait S   seconds a submission waits for its verdict before it is answered 202, pending\n"
    "                     (default 30)\n"
    "  --address-rate R   requests a second one address may make (default 50)\n"
    "  --submit-rate R    scores a second one player may submit (default 0.5)\n"
    "  --connections N    connections one address may hold open at once (default 16)\n"
    "  --request-time S   seconds a request may take to arrive, and its answer to leave (default 10)\n"
    "  --trusted-proxies A,B  the balancers in front (addresses); their X-Forwarded-For names the client\n"
    "                     for the limits and the log, and they may hold any number of connections\n"
    "                     (default none: the connection's own address is the client)\n"
    "  --accept-autopilot rank runs driven by the game's autopilot too (tests, demonstrations)\n";

bool parse(int argc, char** argv, Options& o) {
    if (const char* url = std::getenv("OFFROAD_DATABASE_URL")) o.databaseUrl = url;
    if (const char* url = std::getenv("OFFROAD_READ_DATABASE_URL")) o.readDatabaseUrl = url;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
            return argv[++i];
        };
        auto number = [&](int lo, int hi) {
            std::string v = value();
            std::size_t used = 0;
            long n = std::stol(v, &used);
            if (used != v.size() || n < lo || n > hi)
                throw std::invalid_argument(a + " takes a number from " + std::to_string(lo) + " to " +
                                            std::to_string(hi));
            return int(n);
        };
        auto decimal = [&](double lo, double hi) {
            std::string v = value();
            char* end = nullptr;
            errno = 0;
            double d = v.empty() ? 0.0 : std::strtod(v.c_str(), &end);
            if (v.empty() || *end != '\0' || errno == ERANGE || !(d >= lo && d <= hi))
                throw std::invalid_argument(a + " takes a number from " + std::to_string(lo) + " to " +
                                            std::to_string(hi));
            return d;
        };
        if (a == "--host")
            o.host = value();
        else if (a == "--port")
            o.port = number(0, 65535);
        else if (a == "--data-dir")
            o.dataDir = value();
        else if (a == "--database")
            o.databaseUrl = value();
        else if (a == "--read-database")
            o.readDatabaseUrl = value();
        else if (a == "--cert")
            o.cert = value();
        else if (a == "--key")
            o.key = value();
        else if (a == "--workers")
            o.workers = number(1, 256);
        else if (a == "--threads")
            o.threads = number(1, 1024);
        else if (a == "--budget")
            o.budget = number(1, 3600);
        else if (a == "--lease")
            o.lease = decimal(1, 3600);
        else if (a == "--verdict-wait")
            o.verdictWait = decimal(0, 3600);
        else if (a == "--queue")
            o.waiting = number(1, 100000);
        else if (a == "--address-rate")
            o.addressRate = decimal(0.001, 1e9);
        else if (a == "--submit-rate")
            o.submitRate = decimal(0.001, 1e9);
        else if (a == "--connections")
            o.connectionsPerAddress = number(1, 100000);
        else if (a == "--request-time")
            o.requestSeconds = decimal(0.1, 3600);
        else if (a == "--trusted-proxies")
            try {
                o.proxies = server::TrustedProxies::parse(value());
            } catch (const std::invalid_argument& e) {
                throw std::invalid_argument(a + ": " + e.what());
            }
        else if (a == "--accept-autopilot")
            o.acceptAutopilot = true;
        else if (a == "--help") {
            std::cout << kUsage;
            std::exit(0);
        } else
            throw std::invalid_argument("unknown option " + a);
    }
    if (o.cert.empty() != o.key.empty()) throw std::invalid_argument("--cert and --key go together");
    if (!o.readDatabaseUrl.empty() && o.databaseUrl.empty())
        throw std::invalid_argument("--read-database needs --database");
    return true;
}

// Lines are written by a thread of their own, so a request never waits on the log's disk; if the disk
// falls far behind, requests wait for it rather than lose lines.
class LogWriter {
  public:
    LogWriter() : thread_([this] { run(); }) {}
    // run leaves only when nothing is pending, so lines queued before this point are still handed
    // to write before the join returns.
    ~LogWriter() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void line(const std::string& text) {
        std::unique_lock lock(mutex_);
        // The limit of 16 MiB (1 << 24 bytes) is tested before the line is added, so the buffer
        // can pass it by the lines that were let in.
        roomy_.wait(lock, [&] { return pending_.size() < (1u << 24) || done_; });
        pending_ += text;
        pending_ += '\n';
        wake_.notify_one();
    }

  private:
    void run() {
        std::string out;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return !pending_.empty() || done_; });
                if (pending_.empty() && done_) return;
                // Swapping takes the whole backlog in one step, so the lock is not held during the
                // slow write. The cleared string goes back as the next pending_ and brings its
                // capacity with it.
                out.swap(pending_);
            }
            // One swap empties the buffer, so all waiting requests can go on, not just one.
            roomy_.notify_all();
            for (std::size_t at = 0; at < out.size();) {
                // write may take only part of the batch; at moves on by what was taken and the
                // loop sends the remainder.
                ssize_t n = ::write(2, out.data() + at, out.size() - at);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                at += std::size_t(n);
            }
            out.clear();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_, roomy_;
    std::string pending_;
    bool done_ = false;
    // Declared last because members are built in this order: the thread starts using the mutex,
    // the conditions and the buffer as soon as it exists.
    std::thread thread_;
};

LogWriter* logWriter = nullptr;
// Until main has set logWriter, the line is written directly by the caller.
void logLine(const std::string& line) {
    if (logWriter) {
        logWriter->line(line);
        return;
    }
    std::string text = line + "\n";
    [[maybe_unused]] auto n = ::write(2, text.data(), text.size());
}

// posix_spawn does not search PATH, so a bare argv[0] might not be found. The /proc link gives the
// full path of the running program on Linux, and argv[0] is the fallback where it cannot be read.
std::string selfPath(const char* argv0) {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(argv0) : p.string();
}

// A signal handler gets no context argument, so the server it has to stop is reached through this
// global.
httplib::Server* running = nullptr;
void onSignal(int) {
    if (running) running->stop();
}

// Where the service keeps its data: PostgreSQL at the given URL, else SQLite in the data folder.
svc::Service::DbFactory openDatabase(const Options& opt, std::string& where) {
    if (!opt.databaseUrl.empty()) {
        where = "PostgreSQL";
        return [url = opt.databaseUrl] { return svc::openPostgres(url); };
    }
    std::filesystem::create_directories(opt.dataDir);
    std::string file = (std::filesystem::path(opt.dataDir) / "service.db").string();
    where = file;
    return [file] { return svc::openSqlite(file); };
}

svc::ServiceConfig serviceConfig(const Options& opt) {
    svc::ServiceConfig config;
    config.rules = server::gameRules();
    config.log = logLine;
    config.addressRate = opt.addressRate;
    config.addressBurst = std::max(1.0, opt.addressRate * 4); // a slow rate still lets one through
    config.submitRate = opt.submitRate;
    config.verifyTakers = opt.workers;
    config.maxOpen = opt.waiting;
    config.leaseSeconds = opt.lease;
    config.verdictWaitSeconds = opt.verdictWait;
    if (!opt.readDatabaseUrl.empty())
        config.openReplica = [url = opt.readDatabaseUrl] { return svc::openPostgres(url); };
    if (const char* ops = std::getenv("OFFROAD_TOKEN_HASH_OPS")) // tests use cheap hashing
        config.hashing.opsLimit = std::strtoull(ops, nullptr, 10);
    if (const char* mem = std::getenv("OFFROAD_TOKEN_HASH_MEM"))
        config.hashing.memLimit = std::strtoull(mem, nullptr, 10);
    return config;
}

// The HTTP or HTTPS server with its limits and timeouts; null (and the reason) when the certificate
// or key cannot be used.
std::unique_ptr<server::GuardedServer> httpServer(const Options& opt, std::string& why) {
    auto http = std::make_unique<server::GuardedServer>(opt.connectionsPerAddress, opt.requestSeconds, 5.0);
    http->trustProxies(opt.proxies);
    if (!opt.cert.empty() && !http->serveTls(opt.cert, opt.key, why)) return nullptr;
    http->new_task_queue = [n = opt.threads] { return new httplib::ThreadPool(std::size_t(n)); };
    http->set_payload_max_length(256 * 1024);
    http->set_tcp_nodelay(true); // a reply goes out in two writes; do not hold the second for an ACK
    http->set_read_timeout(time_t(opt.requestSeconds), 0);
    http->set_write_timeout(time_t(opt.requestSeconds), 0);
    return http;
}

server::Metrics metrics;

// One HTTP request as the service's call, its answer back, and one log line.
void serve(svc::Service& service, const server::TrustedProxies& proxies, const httplib::Request& in,
           httplib::Response& out) {
    auto started = std::chrono::steady_clock::now();
    const std::string id = server::requestId(in.get_header_value("X-Request-Id"));
    svc::Request req;
    req.method = in.method;
    req.path = in.path;
    req.peer = proxies.clientOf(in);
    req.body = in.body;
    svc::Response res;
    bool bad = false;
    for (auto& [k, v] : in.params)
        bad = bad || !req.query.emplace(k, v).second;
    if (auto auth = in.get_header_value("Authorization"); !auth.empty()) {
        if (auth.rfind("Bearer ", 0) == 0)
            req.token = auth.substr(7);
        else
            bad = true;
    }
    // A call with nothing to say (rotate, revoke) may send no body and so no type.
    bool bare = in.body.empty() && !in.has_header("Content-Type");
    if (in.method == "POST" && !bare && in.get_header_value("Content-Type").rfind("application/json", 0) != 0)
        res = {415, R"({"error":"send application/json"})"};
    else if (bad)
        res = {400, R"({"error":"malformed request"})"};
    else {
        server::GuardedServer::handlerStarted();
        try {
            res = service.handle(req);
        } catch (const std::exception& e) { // the service answers everything; this is its last guard
            logLine(std::string("internal error: ") + e.what());
            res = {503, R"({"error":"the service is unavailable"})"};
        }
        server::GuardedServer::handlerEnded();
    }
    out.status = res.status;
    if (res.retryAfter > 0) out.set_header("Retry-After", std::to_string(res.retryAfter));
    out.set_header("X-Request-Id", id);
    out.set_content(res.body, "application/json");
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    metrics.request(server::Metrics::routeOf(in.method, in.path), res.status, seconds);
    // One line per request, with the id the balancer passed on; never the token or the body.
    char line[600];
    std::snprintf(line, sizeof line, "%s %s %.200s %d %zu %.2fms id=%s", req.peer.c_str(), in.method.c_str(),
                  in.path.c_str(), res.status, res.body.size(), seconds * 1000, id.c_str());
    logLine(line);
}

// The boards' web pages, on the same database; routed before the service, which takes every path left.
void addWebPages(httplib::Server& http, const svc::Service::DbFactory& openDb,
                 const svc::ServiceConfig& config, const server::TrustedProxies& proxies) {
    server::WebSiteConfig site;
    site.openDb = openDb;
    site.rules = config.rules;
    site.log = logLine;
    site.addressRate = config.addressRate;
    site.addressBurst = config.addressBurst;
    site.proxies = proxies;
    server::addWebSite(http, site);
}

// For the balancer and the operator: alive, able to serve (the database answers), and the figures.
void addOperations(httplib::Server& http, svc::Service& service, server::VerifyPool& pool) {
    http.Get("/healthz",
             [](const httplib::Request&, httplib::Response& out) { out.set_content("ok\n", "text/plain"); });
    http.Get("/readyz", [&service](const httplib::Request&, httplib::Response& out) {
        bool ready = service.ready();
        out.status = ready ? 200 : 503;
        out.set_content(ready ? "ready\n" : "the database does not answer\n", "text/plain");
    });
    http.Get("/metrics", [&service, &pool](const httplib::Request&, httplib::Response& out) {
        out.set_content(metrics.render(service.stats(), pool.queueState()), "text/plain; version=0.0.4");
    });
}

void route(httplib::Server& http, svc::Service& service, const server::TrustedProxies& proxies) {
    auto handler = [&service, &proxies](const httplib::Request& in, httplib::Response& out) {
        serve(service, proxies, in, out);
    };
    http.Get(".*", handler);
    http.Post(".*", handler);
    // Whatever escapes a handler is answered without its text.
    http.set_exception_handler([](const httplib::Request&, httplib::Response& out, std::exception_ptr) {
        out.status = 503;
        out.set_content(R"({"error":"the service is unavailable"})", "application/json");
    });
    http.set_error_handler([&proxies](const httplib::Request& in, httplib::Response& out) {
        // Requests refused before any route (too large, unknown method) get their line here.
        if (!out.body.empty()) return;
        out.set_content(R"({"error":"refused"})", "application/json");
        logLine(proxies.clientOf(in) + " " + in.method + " - " + std::to_string(out.status));
    });
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--verify-worker") {
        server::acceptAutopilot = argc == 3 && std::string(argv[2]) == "--accept-autopilot";
        return server::runVerifyWorker(&server::verifyWithGame, &server::warmVerifier);
    }
    Options opt;
    LogWriter log;
    logWriter = &log;
    try {
        parse(argc, argv, opt);
    } catch (const std::exception& e) {
        std::cerr << "offroad-server: " << e.what() << "\n" << kUsage;
        return 2;
    }

    std::string where;
    svc::Service::DbFactory openDb = openDatabase(opt, where);
    std::vector<std::string> worker{selfPath(argv[0]), "--verify-worker"};
    if (opt.acceptAutopilot) worker.push_back("--accept-autopilot");
    server::VerifyPool pool(worker, opt.workers, opt.budget, opt.waiting);
    const svc::ServiceConfig config = serviceConfig(opt);
    std::unique_ptr<svc::Service> service;
    try {
        service = std::make_unique<svc::Service>(openDb, pool, config);
    } catch (const std::exception& e) {
        std::cerr << "offroad-server: " << e.what() << "\n";
        return 1;
    }

    std::string why;
    std::unique_ptr<server::GuardedServer> http = httpServer(opt, why);
    if (!http) {
        std::cerr << "offroad-server: cannot use the certificate or key: " << why << "\n";
        return 1;
    }
    addWebPages(*http, openDb, config, opt.proxies);
    addOperations(*http, *service, pool);
    route(*http, *service, opt.proxies);
    running = http.get();
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    const int port = http->bindDeep(opt.host, opt.port);
    if (port < 0) {
        std::cerr << "offroad-server: cannot listen on " << opt.host << ":" << opt.port << "\n";
        return 1;
    }
    std::cout << "listening on " << opt.host << ":" << port << " (" << where << ", " << opt.workers
              << " verifiers)" << std::endl;
    http->listen_after_bind();
    return 0;
}
