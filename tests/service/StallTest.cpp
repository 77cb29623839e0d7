// A client that sends a byte now and then, or a flood of replays from many accounts, must not stall
// the service: board reads keep answering and an honest run is verified while it goes on. The figures
// (board p99, the honest run's wait) are printed and kept as test properties; the checks are that
// every board read and the honest run were answered, never how fast.
#include "ServerProcess.h"
#include "service/Base64.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <zlib.h>

using namespace svctest;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

std::filesystem::path freshDir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("stall_" + std::to_string(getpid()) + "_" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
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

struct Stall : ::testing::Test {
    std::filesystem::path dir = freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string run;
    void SetUp() override {
        auto file = dir / "honest.orr";
        std::string cmd = std::string(OFFROAD_BINARY) + " --headless --level 1 --record " + file.string() +
                          " --data-dir " + (dir / "game").string() + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        run = slurp(file);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    static std::string signUp(httplib::Client& http, const std::string& name) {
        auto r = http.Post("/v1/accounts", json{{"name", name}}.dump(), "application/json");
        return r && r->status == 201 ? json::parse(r->body).value("token", "") : "";
    }
    static int submit(httplib::Client& http, const std::string& token, const std::string& bytes) {
        auto r = http.Post("/v1/scores", {{"Authorization", "Bearer " + token}},
                           json{{"replay", svc::toBase64(bytes)}}.dump(), "application/json");
        return r ? r->status : 0;
    }
    // Board reads from this machine's own address while `load` runs: their times in ms, all answered.
    std::vector<double> boardReads(const ServerProcess& server, int n) {
        auto http = server.client();
        std::vector<double> ms;
        for (int i = 0; i < n; ++i) {
            auto t0 = Clock::now();
            auto r = http.Get("/v1/boards/1");
            EXPECT_TRUE(r && r->status == 200) << "board read " << i << ": " << (r ? r->status : 0);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        return ms;
    }
    void note(const char* what, double value) {
        RecordProperty(what, std::to_string(value));
        std::printf("%-44s %.1f\n", what, value);
    }
};

} // namespace

TEST_F(Stall, SlowClientsFromOnePlaceLeaveBoardReadsAndHonestRunsAnswering) {
    ServerProcess server({"--data-dir", (dir / "server").string(), "--workers", "2", "--accept-autopilot",
                          "--submit-rate", "1000", "--address-rate", "100000", "--request-time", "5"});
    ASSERT_GT(server.port(), 0);
    auto http = server.client();
    const std::string token = signUp(http, "honest");
    // 70 connections from another address, each sending a byte of a request every 200 ms.
    std::atomic<bool> stop{false};
    std::atomic<int> refusedAtOnce{0}, cut{0};
    std::vector<std::thread> slow;
    for (int i = 0; i < 70; ++i)
        slow.emplace_back([&] {
            int s = connectFrom("127.0.0.2", server.port());
            if (s < 0) return;
            const std::string request = "GET /v1/boards/1 HTTP/1.1\r\nHost: x\r\n\r\n";
            for (std::size_t at = 0; !stop && at < request.size(); ++at) {
                if (::send(s, request.data() + at, 1, MSG_NOSIGNAL) != 1) {
                    ++cut;
                    break;
                }
                pollfd p{s, POLLIN, 0};
                if (::poll(&p, 1, 200) > 0) {
                    char buf[256];
                    ssize_t n = ::recv(s, buf, sizeof buf, 0);
                    if (n > 0 && std::string(buf, std::size_t(n)).find(" 503 ") != std::string::npos)
                        ++refusedAtOnce;
                    else
                        ++cut;
                    break;
                }
            }
            ::close(s);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the slow ones are in
    const auto t0 = Clock::now();
    EXPECT_EQ(submit(http, token, run), 200);
    const double honestMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    auto ms = boardReads(server, 300);
    stop = true;
    for (auto& t : slow)
        t.join();
    EXPECT_GT(refusedAtOnce.load(), 0) << "past the cap a connection is refused at once";
    note("slow clients: board p50 ms", percentile(ms, 0.5));
    note("slow clients: board p99 ms", percentile(ms, 0.99));
    note("slow clients: honest submission ms", honestMs);
    note("slow clients: connections refused at once", refusedAtOnce.load());
}

TEST_F(Stall, AFloodOfReplaysFromManyAccountsLeavesAnHonestRunVerified) {
    ServerProcess server({"--data-dir", (dir / "server").string(), "--workers", "2", "--accept-autopilot",
                          "--submit-rate", "1000", "--address-rate", "100000", "--connections", "1000",
                          "--queue", "16"});
    ASSERT_GT(server.port(), 0);
    auto http = server.client();
    const std::string honest = signUp(http, "honest");
    std::vector<std::string> flooders;
    for (int i = 0; i < 12; ++i)
        flooders.push_back(signUp(http, "flood" + std::to_string(i)));
    std::atomic<bool> stop{false};
    std::atomic<int> busy{0}, other{0}, unanswered{0}, n{0};
    std::vector<std::thread> flood;
    for (int a = 0; a < 12; ++a)
        for (int k = 0; k < 4; ++k)
            flood.emplace_back([&, a] {
                auto c = server.client();
                while (!stop) {
                    int status = submit(c, flooders[std::size_t(a)], variant(run, n++));
                    if (status == 503) {
                        ++busy;
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    } else if (status == 0) {
                        ++unanswered; // not let in before the client gave up (a busy machine's backlog)
                    } else if (status != 200 && status != 422) {
                        ++other;
                    }
                }
            });
    std::this_thread::sleep_for(std::chrono::seconds(1)); // the queue is full
    std::vector<double> honestMs;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = Clock::now();
        int status = submit(http, honest, variant(run, 100000 + i));
        EXPECT_TRUE(status == 200 || status == 422) << status;
        honestMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    auto ms = boardReads(server, 300);
    stop = true;
    for (auto& t : flood)
        t.join();
    EXPECT_GT(busy.load(), 0) << "a full queue says so with 503";
    EXPECT_EQ(other.load(), 0) << "no other answer than accepted, refused or busy";
    note("flood: board p50 ms", percentile(ms, 0.5));
    note("flood: board p99 ms", percentile(ms, 0.99));
    note("flood: honest submission ms (worst of 3)", *std::max_element(honestMs.begin(), honestMs.end()));
    note("flood: submissions turned away with 503", busy.load());
    note("flood: flood submissions never let in", unanswered.load());
}
