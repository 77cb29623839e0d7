#include "online/Transport.h"

#include <cstdlib>
#include <httplib.h>
#include <mutex>

namespace online {

namespace {

class HttpTransport final : public Transport {
  public:
    explicit HttpTransport(const std::string& url) {
        // "https://host:port/prefix": the client takes the scheme, host and port; calls add the prefix.
        std::string rest = url;
        auto scheme = rest.find("://");
        auto slash = rest.find('/', scheme == std::string::npos ? 0 : scheme + 3);
        if (slash != std::string::npos) {
            prefix_ = rest.substr(slash);
            rest.resize(slash);
            // Trailing slashes go, so "/games/" is kept as "/games" and a bare "/" becomes no
            // prefix at all.
            while (!prefix_.empty() && prefix_.back() == '/')
                prefix_.pop_back();
        }
        client_ = std::make_unique<httplib::Client>(rest);
        client_->set_connection_timeout(5);
        client_->set_read_timeout(90); // a submission waits for its replay to be played
        client_->set_write_timeout(10);
        client_->set_keep_alive(true);
    }

    svc::Response send(const svc::Request& request) override {
        if (!client_->is_valid()) return {kUnreachable, R"({"error":"the server URL cannot be used"})"};
        httplib::Headers headers;
        if (!request.token.empty()) headers.emplace("Authorization", "Bearer " + request.token);
        std::string path = prefix_ + request.path;
        if (!request.query.empty())
            path += "?" + httplib::detail::params_to_query_str(toParams(request.query));
        // Whatever is not POST goes out as a GET, without its body.
        httplib::Result r = request.method == "POST"
                                ? client_->Post(path, headers, request.body, "application/json")
                                : client_->Get(path, headers);
        // A false result means that no answer came. An error status from the server, such as 404,
        // is an answer and is passed on unchanged.
        if (!r) return {kUnreachable, R"({"error":"the games service cannot be reached"})"};
        return {r->status, r->body};
    }
    bool remote() const override { return true; }
    // Closes the client's socket, so that a send() blocked on another thread comes back as
    // unreachable instead of waiting out its timeout.
    void cancel() override { client_->stop(); }

  private:
    static httplib::Params toParams(const std::map<std::string, std::string>& q) {
        httplib::Params p;
        for (auto& [k, v] : q)
            p.emplace(k, v);
        return p;
    }
    std::unique_ptr<httplib::Client> client_;
    std::string prefix_;
};

class LocalTransport final : public Transport {
  public:
    LocalTransport(std::filesystem::path file, svc::LevelRules rules,
                   std::function<std::unique_ptr<svc::Verifier>()> makeVerifier)
        : file_(std::move(file)), rules_(std::move(rules)), makeVerifier_(std::move(makeVerifier)) {}

    svc::Response send(const svc::Request& request) override {
        std::lock_guard lock(mutex_);
        try {
            // Null on the first call and again after an exception, which drops the service below;
            // the next send() then opens it anew.
            if (!service_) open();
            return service_->handle(request);
        } catch (const std::exception& e) {
            // A database that cannot be opened is like a server that cannot be reached: kept for later.
            service_.reset();
            return {kUnreachable, std::string(R"({"error":"the service on this device failed"})")};
        }
    }
    bool remote() const override { return false; }

  private:
    void open() {
        std::error_code ec;
        std::filesystem::create_directories(file_.parent_path(), ec);
        if (!verifier_) verifier_ = makeVerifier_();
        svc::ServiceConfig config;
        config.rules = rules_;
        // The only caller is this player: no need to hold back requests.
        config.addressRate = config.addressBurst = 1e6;
        config.submitRate = config.submitBurst = 1e6;
        // The token and its hash lie on the same device, in the same data folder: a slow hash would
        // guard nothing here, and its 64 MB would be most of a headless run's memory.
        config.hashing = svc::lightTokenHashing();
        if (const char* ops = std::getenv("OFFROAD_TOKEN_HASH_OPS")) // tests use cheap hashing
            config.hashing.opsLimit = std::strtoull(ops, nullptr, 10);
        if (const char* mem = std::getenv("OFFROAD_TOKEN_HASH_MEM"))
            config.hashing.memLimit = std::strtoull(mem, nullptr, 10);
        std::string file = file_.string();
        service_ =
            std::make_unique<svc::Service>([file] { return svc::openSqlite(file); }, *verifier_, config);
    }

    std::filesystem::path file_;
    svc::LevelRules rules_;
    std::function<std::unique_ptr<svc::Verifier>()> makeVerifier_;
    std::mutex mutex_;
    std::unique_ptr<svc::Verifier> verifier_;
    // Built on *verifier_, so it is declared after it and thus destroyed first.
    std::unique_ptr<svc::Service> service_;
};

} // namespace

bool validServerUrl(const std::string& url) {
    auto scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    std::string s = url.substr(0, scheme);
    if (s != "http" && s != "https") return false;
    if (url.size() == scheme + 3 || url.size() > 512) return false;
    // Where char is signed, bytes from 0x80 up are negative and fail the first comparison; where
    // it is unsigned, they fail the second.
    for (char c : url)
        if (c <= ' ' || c >= 0x7f) return false;
    return url[scheme + 3] != '/' && url[scheme + 3] != ':';
}

std::unique_ptr<Transport> httpTransport(const std::string& url) {
    return std::make_unique<HttpTransport>(url);
}

std::unique_ptr<Transport> localTransport(std::filesystem::path databaseFile, svc::LevelRules rules,
                                          std::function<std::unique_ptr<svc::Verifier>()> makeVerifier) {
    return std::make_unique<LocalTransport>(std::move(databaseFile), std::move(rules),
                                            std::move(makeVerifier));
}

} // namespace online
