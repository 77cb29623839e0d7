// A verify worker that dies while the server is short of descriptors: the numbers its pipes had go to
// the next sockets the server accepts. No verdict may ever be read from one of those (a client could
// write any verdict it liked), and the pool comes back once descriptors are free again.
#include "ServerProcess.h"
#include "service/Base64.h"

#include <arpa/inet.h>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>

using namespace svctest;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

int openDescriptors(pid_t pid) {
    std::error_code ec;
    int n = 0;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

std::vector<pid_t> children(pid_t pid) {
    std::vector<pid_t> out;
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t c; in >> c;)
        out.push_back(c);
    return out;
}

// Connections that begin a request and never finish it; whatever the server writes to one that is no
// HTTP answer is met with a forged verdict, as a cheater's client would.
struct IdleClients {
    int port;
    std::vector<int> sockets;
    std::atomic<int> strangeBytes{0};
    std::atomic<bool> stop{false};
    std::thread reader;
    explicit IdleClients(int p) : port(p) {
        reader = std::thread([this] { answerForgeries(); });
    }
    ~IdleClients() {
        stop = true;
        reader.join();
        closeAll();
    }
    std::mutex m;
    bool open() {
        int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(std::uint16_t(port));
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(s);
            return false;
        }
        const char start[] = "GET /v1/health HTTP/1.1\r\n";
        [[maybe_unused]] auto n = ::send(s, start, sizeof start - 1, MSG_NOSIGNAL);
        std::lock_guard lock(m);
        sockets.push_back(s);
        return true;
    }
    void closeOne() {
        std::lock_guard lock(m);
        if (sockets.empty()) return;
        ::close(sockets.back());
        sockets.pop_back();
    }
    void closeAll() {
        std::lock_guard lock(m);
        for (int s : sockets)
            ::close(s);
        sockets.clear();
    }
    void answerForgeries() {
        const std::string verdict =
            R"({"kind":"reproduced","reason":"","level":1,"vehicle":0,"won":true,)"
            R"("time_ms":1,"checkpoints":16,"coins":0,"distance_m":1,"left_road":false})"
            "\n";
        while (!stop) {
            std::vector<pollfd> ps;
            {
                std::lock_guard lock(m);
                for (int s : sockets)
                    ps.push_back({s, POLLIN, 0});
            }
            if (ps.empty() || ::poll(ps.data(), ps.size(), 20) <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            for (auto& p : ps)
                if (p.revents & POLLIN) {
                    char buf[4096];
                    ssize_t n = ::recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
                    if (n > 0 && std::string(buf, std::size_t(n)).rfind("HTTP/", 0) != 0) {
                        strangeBytes += int(n);
                        [[maybe_unused]] auto w = ::send(p.fd, verdict.data(), verdict.size(), MSG_NOSIGNAL);
                    }
                }
        }
    }
};

} // namespace

TEST(VerifierDescriptors, NoVerdictComesFromASocketAndThePoolRecovers) {
    auto dir = fs::temp_directory_path() / ("descriptors_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string cmd = std::string(OFFROAD_BINARY) + " --headless --level 1 --record " +
                            (dir / "run.orr").string() + " --data-dir " + (dir / "game").string() +
                            " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string run = slurp(dir / "run.orr");

    constexpr int kLimit = 40;
    ServerProcess server(
        {"--data-dir", (dir / "server").string(), "--workers", "1", "--accept-autopilot", "--submit-rate",
         "1000", "--connections", "1000", "--request-time", "600"},
        {"/usr/bin/prlimit", "--nofile=" + std::to_string(kLimit) + ":" + std::to_string(kLimit)});
    ASSERT_GT(server.port(), 0);
    auto http = server.client();
    auto account = http.Post("/v1/accounts", json{{"name", "driver"}}.dump(), "application/json");
    ASSERT_TRUE(account && account->status == 201);
    const std::string token = json::parse(account->body)["token"];
    auto submit = [&] {
        auto c = server.client();
        c.set_keep_alive(false);
        auto r = c.Post("/v1/scores", {{"Authorization", "Bearer " + token}},
                        json{{"replay", svc::toBase64(run)}}.dump(), "application/json");
        return r ? std::make_pair(r->status, r->body) : std::make_pair(0, std::string());
    };
    auto waitFor = [](auto done) {
        for (int i = 0; i < 2000 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    };

    IdleClients idle(server.port());
    auto fill = [&] {
        // Until the server holds every descriptor it may: the last connections wait to be accepted.
        for (int i = 0; i < 2 * kLimit && openDescriptors(server.pid()) < kLimit; ++i) {
            const int before = openDescriptors(server.pid());
            ASSERT_TRUE(idle.open());
            waitFor([&] { return openDescriptors(server.pid()) > before; });
        }
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The worker dies (in the second round there is none: it could not start again); the server
        // has no descriptor to spare for a new one's pipes.
        if (round == 0) {
            ASSERT_TRUE(waitFor([&] { return !children(server.pid()).empty(); }));
            for (pid_t worker : children(server.pid()))
                ::kill(worker, SIGKILL);
        }
        fill();
        idle.closeOne(); // room for the submission's own connection
        auto [status, body] = submit();
        EXPECT_EQ(status, 503) << "the verifier is unavailable, which is not the run's fault: " << body;
        EXPECT_EQ(body.find("\"time_ms\":1,"), std::string::npos) << body;
        EXPECT_EQ(idle.strangeBytes.load(), 0) << "a replay went to a client's socket";
        EXPECT_TRUE(server.alive());
    }
    idle.closeAll();
    ASSERT_TRUE(waitFor([&] { return openDescriptors(server.pid()) < kLimit / 2; }));
    auto [status, body] = submit();
    ASSERT_EQ(status, 200) << "the pool starts a worker again once it can: " << body;
    EXPECT_NE(json::parse(body)["time_ms"], 1);
    auto board = http.Get("/v1/boards/1");
    ASSERT_TRUE(board);
    EXPECT_EQ(json::parse(board->body)["top"].size(), 1u);
    EXPECT_EQ(idle.strangeBytes.load(), 0);
    fs::remove_all(dir);
}
