#include "ServerProcess.h"
#include "TempFolder.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>

using namespace svctest;
using json = nlohmann::json;

namespace {

std::string randomJson(std::mt19937& rng, int depth = 0) {
    // Arrays and objects are cases 5 and 6, so from depth 4 on, rng() % 5 picks only plain values
    // and the recursion ends.
    switch (rng() % (depth > 3 ? 5 : 7)) {
    case 0:
        // Widened to 64 bits before subtracting, so that the difference can be negative instead of
        // wrapping round.
        return std::to_string(std::int64_t(rng()) - std::int64_t(rng()));
    case 1:
        return "\"" + std::string(rng() % 40, char('a' + rng() % 26)) + "\"";
    case 2:
        return rng() % 2 ? "true" : "null";
    case 3:
        // Well-formed JSON, but too large for a double.
        return "1e999";
    case 4:
        // Valid escapes for awkward text: a zero character and half of a surrogate pair, which has
        // no UTF-8 form.
        return "\"\\u0000\\ud800\"";
    case 5: {
        std::string s = "[";
        for (int i = 0, n = int(rng() % 4); i < n; ++i)
            s += (i ? "," : "") + randomJson(rng, depth + 1);
        return s + "]";
    }
    default: {
        static const char* keys[] = {"name", "replay", "kind", "amount", "token", "x"};
        std::string s = "{";
        for (int i = 0, n = int(rng() % 4); i < n; ++i)
            s += std::string(i ? "," : "") + "\"" + keys[rng() % 6] + "\":" + randomJson(rng, depth + 1);
        return s + "}";
    }
    }
}

} // namespace

TEST(Server, MalformedRequestsGetAClientErrorAndTheServerKeepsServing) {
    TempFolder data("server-fuzz");
    ServerProcess server({"--data-dir", data.path().string(), "--workers", "1", "--address-rate", "1000000"});
    ASSERT_GT(server.port(), 0);
    auto http = server.client();
    auto made = http.Post("/v1/accounts", R"({"name":"fuzzer"})", "application/json");
    ASSERT_TRUE(made);
    ASSERT_EQ(made->status, 201);
    std::string token = json::parse(made->body)["token"];

    std::mt19937 rng(11);
    const char* paths[] = {"/v1/accounts", "/v1/scores",        "/v1/events",     "/v1/tokens/rotate",
                           "/v1/boards/3", "/v1/../etc/passwd", "/v1/boards/%00", "/v2/x"};
    int answered = 0;
    for (int i = 0; i < 1500; ++i) {
        std::string path = paths[rng() % std::size(paths)];
        std::string body = randomJson(rng);
        httplib::Headers headers;
        switch (rng() % 4) {
        case 0:
            headers.emplace("Authorization", "Bearer " + token.substr(0, rng() % token.size()));
            break;
        case 1:
            headers.emplace("Authorization", "Basic eDp5");
            break;
        case 2:
            headers.emplace("Authorization", "Bearer " + std::string(81, 'f'));
            break;
        default:
            break;
        }
        httplib::Result r = rng() % 5 == 0 ? http.Get(path.c_str(), headers)
                                           : http.Post(path.c_str(), headers, body,
                                                       rng() % 9 == 0 ? "text/plain" : "application/json");
        ASSERT_TRUE(r) << "no answer to " << path << " " << body;
        // A random body can be a valid sign-up, and a board can be read without signing in.
        bool mayPass = path == "/v1/accounts" || path == "/v1/boards/3";
        EXPECT_TRUE(mayPass || r->status >= 400) << r->status << " " << path << " " << body;
        EXPECT_LT(r->status, 500) << path << " " << body;
        ++answered;
    }
    auto huge = http.Post("/v1/scores", std::string(1 << 20, '{'), "application/json");
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->status, 413);
    auto health = http.Get("/v1/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_TRUE(server.alive());
    EXPECT_EQ(answered, 1500);
}

// Rotation and revocation have nothing to send: a bare POST does, while a body still needs its type.
TEST(Server, TokensAreRotatedAndRevokedByABarePost) {
    TempFolder data("server-bare");
    ServerProcess server({"--data-dir", data.path().string(), "--workers", "1"});
    ASSERT_GT(server.port(), 0);
    auto http = server.client();
    auto made = http.Post("/v1/accounts", R"({"name":"bare post"})", "application/json");
    ASSERT_TRUE(made);
    ASSERT_EQ(made->status, 201);
    auto bearer = [](const std::string& t) { return httplib::Headers{{"Authorization", "Bearer " + t}}; };
    std::string token = json::parse(made->body)["token"];

    auto rotated = http.Post("/v1/tokens/rotate", bearer(token));
    ASSERT_TRUE(rotated);
    ASSERT_EQ(rotated->status, 200) << rotated->body;
    std::string next = json::parse(rotated->body)["token"];
    auto me = http.Get("/v1/me", bearer(token));
    ASSERT_TRUE(me);
    EXPECT_EQ(me->status, 401);

    auto typed = http.Post("/v1/tokens/revoke", bearer(next), "nonsense", "text/plain");
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->status, 415);
    auto revoked = http.Post("/v1/tokens/revoke", bearer(next));
    ASSERT_TRUE(revoked);
    EXPECT_EQ(revoked->status, 200) << revoked->body;
    me = http.Get("/v1/me", bearer(next));
    ASSERT_TRUE(me);
    EXPECT_EQ(me->status, 401);
}

TEST(Server, OddQueriesAndRatesAreAnsweredWithoutAnInternalError) {
    TempFolder folder("server-odd");
    const auto& dir = folder.path();
    // Rates with decimals, as the help gives them.
    ServerProcess server(
        {"--data-dir", (dir / "db").string(), "--submit-rate", "0.5", "--address-rate", "2.5e3"});
    ASSERT_GT(server.port(), 0);
    auto http = server.client();
    for (const char* path : {"/v1/boards/1?%ff=1", "/v1/boards/1?period=%ff%fe", "/v1/boards/1?%c0%80=2",
                             "/v1/boards/%ff", "/v1/boards/1?player=%ff"}) {
        SCOPED_TRACE(path);
        auto r = http.Get(path);
        ASSERT_TRUE(r);
        EXPECT_LT(r->status, 500) << r->body;
        EXPECT_FALSE(r->has_header("EXCEPTION_WHAT"));
        EXPECT_FALSE(json::parse(r->body, nullptr, false).is_discarded()) << r->body;
        EXPECT_EQ(r->body.find("json.exception"), std::string::npos) << r->body;
    }
    std::filesystem::remove_all(dir);
}

TEST(Server, RatesTakeDecimalsAndRefuseWhatIsNoNumber) {
    for (const char* rate : {"abc", "inf", "nan", "-1", "0", "1e400", ""}) {
        SCOPED_TRACE(rate);
        std::string cmd =
            std::string(OFFROAD_SERVER_BINARY) + " --submit-rate '" + rate + "' --port 0 > /dev/null 2>&1";
        EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 2);
    }
}

// Behind a balancer every connection comes from the balancer: only a balancer named in
// --trusted-proxies may say who its client is, and then the limits are that client's. At one request
// per thousand seconds each address is allowed exactly one, so a refusal shows whose limit was used.
TEST(Server, TheLimitsFollowTheForwardedClientOnlyFromATrustedBalancer) {
    struct Ask {
        std::vector<std::string> forwarded; // X-Forwarded-For lines, in order
        bool allowed;
    };
    struct Case {
        const char* name;
        const char* trusted; // nullptr: the option is not given
        std::vector<Ask> asks;
    };
    const std::vector<Case> cases = {
        {"no balancer named: the header is ignored",
         nullptr,
         {{{"203.0.113.1"}, true}, {{"203.0.113.2"}, false}, {{}, false}}},
        {"another balancer named: this peer's header is ignored",
         "10.0.0.9",
         {{{"203.0.113.1"}, true}, {{"203.0.113.2"}, false}}},
        {"this peer is the balancer",
         "127.0.0.1",
         {{{"203.0.113.1"}, true},
          {{"203.0.113.2"}, true},
          {{"203.0.113.1"}, false},
          // what the client wrote itself comes before what the balancer appended
          {{"198.51.100.7, 203.0.113.2"}, false},
          {{"198.51.100.7", "203.0.113.2"}, false},
          {{"::ffff:203.0.113.1"}, false},
          {{"2001:db8::1"}, true},
          {{"2001:DB8:0::1"}, false},
          // no header, or none that names an address: the balancer's own limit
          {{}, true},
          {{"unknown"}, false},
          {{"203.0.113.3, nonsense"}, false}}},
        {"two balancers in a row",
         "10.0.0.9, 127.0.0.1",
         {{{"203.0.113.1, 10.0.0.9"}, true}, {{"203.0.113.1"}, false}, {{"10.0.0.9"}, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder data("server-proxies");
        std::vector<std::string> args{"--data-dir", data.path().string(), "--workers",
                                      "1",          "--address-rate",     "0.001"};
        if (c.trusted) args.insert(args.end(), {"--trusted-proxies", c.trusted});
        ServerProcess server(args);
        ASSERT_GT(server.port(), 0);
        auto http = server.client();
        for (std::size_t i = 0; i < c.asks.size(); ++i) {
            const Ask& ask = c.asks[i];
            SCOPED_TRACE("ask " + std::to_string(i));
            httplib::Headers headers;
            for (const auto& line : ask.forwarded)
                headers.emplace("X-Forwarded-For", line);
            auto r = http.Get("/v1/boards/1", headers);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status == 429, !ask.allowed) << r->status << " " << r->body;
        }
    }
}

TEST(Server, ATrustedProxyThatIsNoAddressIsRefusedAtTheStart) {
    for (const char* list : {"balancer", "127.0.0.1,", "10.0.0.0/8", "127.0.0.1:80"}) {
        SCOPED_TRACE(list);
        std::string cmd = std::string(OFFROAD_SERVER_BINARY) + " --trusted-proxies '" + list +
                          "' --port 0 > /dev/null 2>&1";
        EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 2);
    }
}
