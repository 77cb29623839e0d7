// A client that sends a byte now and then, or a flood of replays from many accounts, must not stall
// the service: board reads keep answering and an honest run is verified while it goes on, over plain
// HTTP and over TLS, on SQLite and on PostgreSQL. The figures (board p99, the honest runs' waits) are
// printed and kept as test properties; the checks are that every request was answered, never how fast.
#include "ServerProcess.h"
#include "ServiceFixture.h"
#include "TempFolder.h"
#include "service/Base64.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <zlib.h>

using namespace svctest;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A connection from another loopback address, as another machine's would be.
int connectFrom(const char* from, int port) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, from, &a.sin_addr);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    a.sin_port = htons(std::uint16_t(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// The same run with one input changed late: another run for the server, played in full.
std::string variant(const std::string& run, int n) {
    std::vector<std::uint8_t> b(run.begin(), run.end());
    std::uint32_t markCount, rawSize;
    std::memcpy(&markCount, b.data() + 88, 4);
    std::memcpy(&rawSize, b.data() + 92, 4);
    const std::size_t packedAt = 100 + 8 * std::size_t(markCount);
    std::vector<std::uint8_t> raw(rawSize);
    uLongf size = rawSize;
    uncompress(raw.data(), &size, b.data() + packedAt, uLong(b.size() - 4 - packedAt));
    std::uint32_t frames;
    std::memcpy(&frames, b.data() + 84, 4);
    // The last of the brake column: a touch of brake in the last frame.
    raw[raw.size() - 2 - frames - (n % 50)] ^= std::uint8_t(1 + n / 50);
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9);
    packed.resize(packedSize);
    b.resize(packedAt);
    std::uint32_t ps = std::uint32_t(packedSize);
    std::memcpy(b.data() + 96, &ps, 4);
    b.insert(b.end(), packed.begin(), packed.end());
    std::uint32_t crc = std::uint32_t(crc32(0, b.data(), uInt(b.size())));
    b.resize(b.size() + 4);
    std::memcpy(b.data() + b.size() - 4, &crc, 4);
    return {b.begin(), b.end()};
}

// A self-signed certificate for 127.0.0.1 and its key, as PEM files.
bool writeCertificate(const std::filesystem::path& certFile, const std::filesystem::path& keyFile) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "IP:127.0.0.1");
        ok = san && X509_add_ext(cert, san, -1) == 1 && X509_sign(cert, key, EVP_sha256()) > 0;
        X509_EXTENSION_free(san);
    }
    FILE* c = ok ? std::fopen(certFile.c_str(), "w") : nullptr;
    FILE* k = ok ? std::fopen(keyFile.c_str(), "w") : nullptr;
    ok = c && k && PEM_write_X509(c, cert) == 1 &&
         PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (c) std::fclose(c);
    if (k) std::fclose(k);
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

enum class Transport { Plain, Tls };

// How one slow client's connection ended.
enum class Ending { Refused, Cut, Answered, NotConnected };

// One slow client's connection from `from`: sends `request` a byte every 200 ms, through TLS when
// `tls` is given, until the server answers or closes, or `stop`. `firstByte` is set when its first
// byte went out.
Ending trickle(const char* from, int port, SSL_CTX* tls, const std::atomic<bool>& stop, std::string& answer,
               const std::function<void()>& firstByte) {
    int s = connectFrom(from, port);
    if (s < 0) return Ending::NotConnected;
    SSL* ssl = nullptr;
    auto end = [&](Ending e) {
        if (ssl) SSL_free(ssl);
        ::close(s);
        return e;
    };
    if (tls) {
        // The handshake is the connection's first bytes; a server that never finishes it has cut it.
        timeval limit{10, 0};
        ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        firstByte();
        ssl = SSL_new(tls);
        SSL_set_fd(ssl, s);
        ERR_clear_error();
        if (SSL_connect(ssl) != 1) return end(Ending::Cut);
        // A TLS server may send more than an answer (session tickets): reads must not wait for more.
        ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
    }
    const std::string request = "GET /v1/boards/1 HTTP/1.1\r\nHost: x\r\n\r\n";
    for (std::size_t at = 0; !stop && at < request.size(); ++at) {
        if (!tls && at == 0) firstByte();
        ERR_clear_error();
        int sent = ssl ? SSL_write(ssl, request.data() + at, 1)
                       : int(::send(s, request.data() + at, 1, MSG_NOSIGNAL));
        if (sent != 1) return end(Ending::Cut);
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char buf[256];
        ERR_clear_error();
        int got = ssl ? SSL_read(ssl, buf, sizeof buf) : int(::recv(s, buf, sizeof buf, 0));
        if (got <= 0 && ssl && SSL_get_error(ssl, got) == SSL_ERROR_WANT_READ) continue;
        if (got <= 0) return end(Ending::Cut);
        answer.assign(buf, std::size_t(got));
        return end(answer.find(" 503 ") != std::string::npos ? Ending::Refused : Ending::Answered);
    }
    return end(Ending::Cut);
}

// A server on a fresh database of either kind, plain or TLS, with honest runs of level 1 recorded by
// the game (one per vehicle, so each is a run of its own): three to measure, two to warm the
// verifiers with before the load begins.
class StallBase : public ::testing::Test {
  protected:
    TempFolder dir{"stall"};
    std::vector<std::string> honest;
    Transport transport = Transport::Plain;
    std::string dbName;

    void prepare(Backend backend, Transport how) {
        transport = how;
        if (backend == Backend::Postgres) {
            if (!std::getenv("PGHOST")) GTEST_SKIP() << "no PostgreSQL cluster (the test script starts one)";
            static std::atomic<int> serial{0};
            dbName = "stall_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
            auto admin = svc::openPostgres(pgAdminUrl());
            admin->script("DROP DATABASE IF EXISTS " + dbName);
            admin->script("CREATE DATABASE " + dbName);
        }
        if (how == Transport::Tls) {
            ASSERT_TRUE(writeCertificate(dir.path() / "cert.pem", dir.path() / "key.pem"));
        }
        std::vector<std::thread> recorders;
        honest.resize(5);
        for (int v = 0; v < 5; ++v)
            recorders.emplace_back([this, v] {
                auto file = dir.path() / ("honest" + std::to_string(v) + ".orr");
                std::string cmd = std::string(OFFROAD_BINARY) + " --headless --level 1 --vehicle " +
                                  std::to_string(v) + " --record " + file.string() + " --data-dir " +
                                  (dir.path() / ("game" + std::to_string(v))).string() + " > /dev/null 2>&1";
                if (std::system(cmd.c_str()) == 0) honest[std::size_t(v)] = slurp(file);
            });
        for (auto& t : recorders)
            t.join();
        for (auto& run : honest)
            ASSERT_FALSE(run.empty()) << "the game recorded an honest run";
    }
    void TearDown() override {
        if (dbName.empty()) return;
        try {
            svc::openPostgres(pgAdminUrl())->script("DROP DATABASE IF EXISTS " + dbName + " WITH (FORCE)");
        } catch (...) {
        }
    }
    std::vector<std::string> serverArgs(std::vector<std::string> more) const {
        more.insert(more.end(), {"--workers", "2", "--accept-autopilot", "--submit-rate", "1000",
                                 "--address-rate", "100000"});
        if (dbName.empty())
            more.insert(more.end(), {"--data-dir", (dir.path() / "server").string()});
        else
            more.insert(more.end(), {"--database", "dbname=" + dbName});
        if (transport == Transport::Tls)
            more.insert(more.end(), {"--cert", (dir.path() / "cert.pem").string(), "--key",
                                     (dir.path() / "key.pem").string()});
        return more;
    }
    // A client of this machine's own address, over the server's transport, checking its certificate.
    httplib::Client client(const ServerProcess& server) const {
        const bool tls = transport == Transport::Tls;
        httplib::Client c(std::string(tls ? "https" : "http") +
                          "://127.0.0.1:" + std::to_string(server.port()));
        if (tls) {
            c.set_ca_cert_path((dir.path() / "cert.pem").c_str());
            c.enable_server_certificate_verification(true);
        }
        c.set_connection_timeout(5);
        c.set_read_timeout(60);
        return c;
    }
    static std::string signUp(httplib::Client& http, const std::string& name) {
        auto r = http.Post("/v1/accounts", json{{"name", name}}.dump(), "application/json");
        EXPECT_TRUE(r && r->status == 201) << name << ": " << (r ? r->body : httplib::to_string(r.error()));
        return r && r->status == 201 ? json::parse(r->body).value("token", "") : "";
    }
    static httplib::Result submit(httplib::Client& http, const std::string& token, const std::string& bytes) {
        return http.Post("/v1/scores", {{"Authorization", "Bearer " + token}},
                         json{{"replay", svc::toBase64(bytes)}}.dump(), "application/json");
    }
    // Both verifiers play a run at once, so that neither is still loading the levels when the load
    // begins.
    void warmUp(const ServerProcess& server) {
        auto http = client(server);
        const std::string token = signUp(http, "warmup");
        std::vector<std::thread> both;
        for (std::size_t i = 3; i < 5; ++i)
            both.emplace_back([&, i] {
                auto c = client(server);
                auto r = submit(c, token, honest[i]);
                EXPECT_TRUE(r && r->status == 200) << (r ? r->body : httplib::to_string(r.error()));
            });
        for (auto& t : both)
            t.join();
    }
    // The first three honest runs, one after another, each accepted: the longest wait in ms.
    double submitHonestRuns(httplib::Client& http, const std::string& token) {
        double worst = 0;
        for (auto& run : std::vector<std::string>(honest.begin(), honest.begin() + 3)) {
            const auto t0 = Clock::now();
            auto r = submit(http, token, run);
            EXPECT_TRUE(r && r->status == 200) << (r ? r->body : httplib::to_string(r.error()));
            worst = std::max(worst, msSince(t0));
        }
        return worst;
    }
    // Board reads from this machine's own address: their times in ms, all answered.
    std::vector<double> boardReads(httplib::Client& http, int n) {
        std::vector<double> ms;
        for (int i = 0; i < n; ++i) {
            auto t0 = Clock::now();
            auto r = http.Get("/v1/boards/1");
            EXPECT_TRUE(r && r->status == 200) << "board read " << i << ": " << (r ? r->status : 0);
            ms.push_back(msSince(t0));
        }
        return ms;
    }
    void note(const std::string& what, double value) {
        RecordProperty(what, std::to_string(value));
        std::printf("%-52s %.1f\n", what.c_str(), value);
    }
    // Waits for `ready`, a while at most.
    static bool waitFor(const std::function<bool()>& ready) {
        const auto until = Clock::now() + std::chrono::seconds(120);
        while (!ready())
            if (Clock::now() > until)
                return false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    }
};

std::string backendName(Backend b) {
    return b == Backend::Sqlite ? "Sqlite" : "Postgres";
}

class SlowClients : public StallBase, public ::testing::WithParamInterface<std::tuple<Backend, Transport>> {
  protected:
    void SetUp() override { prepare(std::get<0>(GetParam()), std::get<1>(GetParam())); }
};

class ReplayFlood : public StallBase, public ::testing::WithParamInterface<Backend> {
  protected:
    void SetUp() override { prepare(GetParam(), Transport::Plain); }
};

} // namespace

// 70 clients from one other address keep trickling a request a byte every 200 ms, reconnecting
// whenever they are cut or turned away. Its 41 bytes would take 8 s; each request has 2 s in all.
// Board reads are measured on a connection each and on one kept alive, as the game keeps its own.
TEST_P(SlowClients, AreCutByTheRequestDeadlineWhileBoardReadsAndHonestRunsAreAnswered) {
    ServerProcess server(serverArgs({"--request-time", "2", "--connections", "16"}));
    ASSERT_GT(server.port(), 0);
    warmUp(server);
    auto http = client(server);
    const std::string token = signUp(http, "honest");
    SSL_CTX* tls = nullptr;
    if (transport == Transport::Tls) {
        std::signal(SIGPIPE, SIG_IGN); // the TLS layer writes to sockets the server may have closed
        tls = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_verify(tls, SSL_VERIFY_NONE, nullptr);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> started{0}, refused{0}, cut{0};
    std::mutex mutex;
    std::vector<std::string> answered;
    std::vector<double> cutAfterMs;
    std::vector<std::thread> slow;
    for (int i = 0; i < 70; ++i)
        slow.emplace_back([&] {
            bool counted = false;
            while (!stop) {
                Clock::time_point first{};
                std::string answer;
                Ending e = trickle("127.0.0.2", server.port(), tls, stop, answer, [&] {
                    first = Clock::now();
                    if (!counted) ++started, counted = true;
                });
                if (stop) break;
                if (e == Ending::Refused) {
                    ++refused;
                } else if (e == Ending::Cut) {
                    std::lock_guard lock(mutex);
                    cutAfterMs.push_back(msSince(first));
                    ++cut;
                } else if (e == Ending::Answered) {
                    std::lock_guard lock(mutex);
                    answered.push_back(answer.substr(0, answer.find('\r')));
                }
                // Turned away, it tries again a second later; cut, at once.
                if (e != Ending::Cut) std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        });
    // Every slow client is in, and the cap has turned some away.
    EXPECT_TRUE(waitFor([&] { return started == 70 && refused > 0; }));
    const double honestMs = submitHonestRuns(http, token);
    auto ms = boardReads(http, 150);
    auto kept = client(server);
    kept.set_keep_alive(true);
    auto keptMs = boardReads(kept, 150);
    // The flood went on all along: the first slow ones were cut meanwhile, the others still trickle.
    EXPECT_TRUE(waitFor([&] { return cut > 0; }));
    stop = true;
    for (auto& t : slow)
        t.join();
    if (tls) SSL_CTX_free(tls);
    EXPECT_GT(refused.load(), 0) << "past the cap a connection is refused at once";
    EXPECT_GT(cut.load(), 0) << "a trickled request is cut at its deadline";
    EXPECT_TRUE(answered.empty()) << "a trickled request got an answer: " << answered.front();
    const std::string tag = std::string(transport == Transport::Tls ? "TLS" : "HTTP") + ", " +
                            backendName(std::get<0>(GetParam())) + ": slow clients: ";
    note(tag + "board p50 ms", percentile(ms, 0.5));
    note(tag + "board p99 ms", percentile(ms, 0.99));
    note(tag + "board p50 ms, kept alive", percentile(keptMs, 0.5));
    note(tag + "board p99 ms, kept alive", percentile(keptMs, 0.99));
    note(tag + "honest submission ms (worst of 3)", honestMs);
    note(tag + "trickler cut after ms (median)", percentile(cutAfterMs, 0.5));
    note(tag + "trickler cut after ms (longest)", percentile(cutAfterMs, 1.0));
    note(tag + "trickled requests cut", cut);
    note(tag + "connections refused at once", refused.load());
}

// 12 accounts, 4 submitters each, send replays that are played in full as fast as they are answered,
// into a queue of 16. Every one of their requests is answered, and the honest runs are verified.
TEST_P(ReplayFlood, AnswersEveryRequestAndLeavesHonestRunsVerified) {
    ServerProcess server(serverArgs({"--connections", "1000", "--queue", "16"}));
    ASSERT_GT(server.port(), 0);
    warmUp(server);
    auto http = client(server);
    const std::string token = signUp(http, "honest");
    std::vector<std::string> flooders;
    for (int i = 0; i < 12; ++i)
        flooders.push_back(signUp(http, "flood" + std::to_string(i)));
    std::atomic<bool> stop{false};
    std::atomic<int> busy{0}, n{0};
    std::mutex mutex;
    std::map<std::string, int> wrong; // answers other than a verdict, pending, or busy with a time
    std::vector<std::thread> flood;
    for (int a = 0; a < 12; ++a)
        for (int k = 0; k < 4; ++k)
            flood.emplace_back([&, a] {
                auto c = client(server);
                while (!stop) {
                    auto r = submit(c, flooders[std::size_t(a)], variant(honest[0], n++));
                    const bool later = r && (r->status == 503 || r->status == 429);
                    if (later && r->has_header("Retry-After")) {
                        ++busy;
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    } else if (!r || (r->status != 200 && r->status != 202 && r->status != 422)) {
                        std::lock_guard lock(mutex);
                        ++wrong[r ? std::to_string(r->status)
                                  : "no answer: " + httplib::to_string(r.error())];
                    }
                }
            });
    // The queue is full.
    EXPECT_TRUE(waitFor([&] { return busy > 0; }));
    const double honestMs = submitHonestRuns(http, token);
    auto ms = boardReads(http, 300);
    stop = true;
    for (auto& t : flood)
        t.join();
    EXPECT_GT(busy.load(), 0) << "a full queue says so with 503";
    std::string wrongs;
    for (auto& [what, count] : wrong)
        wrongs += " " + what + " (" + std::to_string(count) + " times)";
    EXPECT_TRUE(wrong.empty()) << "every flood request is accepted, refused or told when to come back:"
                               << wrongs;
    const std::string tag = "HTTP, " + backendName(GetParam()) + ": flood: ";
    note(tag + "board p50 ms", percentile(ms, 0.5));
    note(tag + "board p99 ms", percentile(ms, 0.99));
    note(tag + "honest submission ms (worst of 3)", honestMs);
    note(tag + "submissions turned away with 503", busy.load());
    note(tag + "flood submissions", n.load());
}

INSTANTIATE_TEST_SUITE_P(Stall, SlowClients,
                         ::testing::Combine(::testing::Values(Backend::Sqlite, Backend::Postgres),
                                            ::testing::Values(Transport::Plain, Transport::Tls)),
                         [](const auto& info) {
                             return backendName(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) == Transport::Tls ? "Tls" : "Http");
                         });
INSTANTIATE_TEST_SUITE_P(Stall, ReplayFlood, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });
