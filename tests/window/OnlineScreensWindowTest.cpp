// The main menu's Leaderboard and Achievements screens in a real window, on the service in-process
// with a board of several players; the player's own row is lit, and an unreachable server is told.
#include "WindowWorld.h"
#include "content/Scenes.h"
#include "online/OnlineClient.h"
#include "online/OnlineScreens.h"
#include "platform/ui/Ui.h"
#include "platform/ui/desktop/ImGuiUi.h"
#include "progress/Keys.h"
#include "replay/RecordedGame.h"
#include "service/Service.h"

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using eng::desktop::ImGuiUi;

namespace {

// Replays of a made-up text form, "won LEVEL VEHICLE TIME_MS".
struct TextVerifier : svc::Verifier {
    // Reads whitespace-separated fields, so "won 1 0 41477" becomes level 1, vehicle 0, 41477 ms.
    // The verdict is Reproduced whatever the text says; only the first word decides whether the
    // run counts as won.
    svc::Verdict verify(std::string_view replay) override {
        std::istringstream in{std::string(replay)};
        std::string word;
        svc::RunOutcome o;
        in >> word >> o.level >> o.vehicle >> o.timeMs;
        o.won = word == "won";
        o.distanceM = 900;
        return {svc::Verdict::Kind::Reproduced, "", o};
    }
};

// Standard base64 with padding, since the replay travels inside a JSON string. Three bytes become
// four letters: "won" gives "d29u".
std::string b64(const std::string& s) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < s.size(); i += 3) {
        // Plain char may be signed, and a byte above 127 would then spread its sign bits over the
        // whole word; the casts prevent that.
        unsigned v = (unsigned char)s[i] << 16 | (unsigned char)s[i + 1] << 8 | (unsigned char)s[i + 2];
        for (int k = 18; k >= 0; k -= 6)
            out += abc[(v >> k) & 63];
    }
    // One or two bytes are left over. Missing bytes count as zero bits and '=' fills the group up
    // to four: "wo" gives "d28=" and "w" gives "dw==".
    if (i < s.size()) {
        unsigned v = (unsigned char)s[i] << 16 | (i + 1 < s.size() ? (unsigned char)s[i + 1] << 8 : 0);
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += i + 1 < s.size() ? abc[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

svc::LevelRules rules() {
    svc::LevelRules r;
    r.limitMs.assign(30, 120000);
    r.goldMs.assign(30, 30000);
    r.vehicles = 5;
    return r;
}

struct OnlineWindow : WindowWorld {
    fs::path dir = fs::temp_directory_path() / ("online_window_" + std::to_string(::getpid()));
    OnlineClient* client = nullptr;

    OnlineWindow() {
        setenv("OFFROAD_TOKEN_HASH_OPS", "1", 1);
        setenv("OFFROAD_TOKEN_HASH_MEM", "8192", 1);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::string token = seed();
        engine.prefs().setString(keys::OnlineToken, token);
        engine.prefs().setString(keys::OnlineTokenFor, "");
        engine.prefs().setString(keys::OnlineName, "Window Tester");
        replay::registerRecordedGame(engine);
        client = &OnlineClient::install(engine, "", [file = dir / "service.db"] {
            return online::localTransport(file, rules(), [] { return std::make_unique<TextVerifier>(); });
        });
        engine.loadSceneNow(content::MainMenuScene);
    }
    ~OnlineWindow() {
        engine.shutdown();
        fs::remove_all(dir);
    }

    // A board of a dozen players on level 1, the window's player seventh; returns that player's token.
    std::string seed() {
        // Declared before the service that is handed it, so it is destroyed after it.
        TextVerifier verifier;
        svc::ServiceConfig config;
        config.rules = rules();
        // The loop below sends 28 submissions without a pause: twelve for level 1 and eight each
        // for levels 2 and 3.
        config.submitBurst = 1000;
        config.hashing.opsLimit = 1;
        config.hashing.memLimit = 8192;
        std::string file = (dir / "service.db").string();
        svc::Service service([file] { return svc::openSqlite(file); }, verifier, config);
        const char* names[] = {"Dune Hopper",  "Gravel King",  "Muddy Boots",   "Axle Grease",
                               "Hill Climber", "Ridge Runner", "Window Tester", "Rock Crawler",
                               "Creek Jumper", "Trail Blazer", "Slow Poke",     "Last Orders"};
        std::string mine;
        for (int i = 0; i < 12; ++i) {
            svc::Request create{"POST", "/v1/accounts", {}, nlohmann::json{{"name", names[i]}}.dump(), "",
                                "t"};
            auto j = nlohmann::json::parse(service.handle(create).body);
            std::string token = j["token"];
            if (i == 6) mine = token;
            for (int level : {1, 2, 3}) {
                // Players 0, 3, 6 and 9 win level 1 only, the window's player among them; the
                // other eight win all three levels. That makes the order by levels won differ from
                // the order on level 1.
                if (level > 1 && i % 3 == 0) continue;
                // Times grow with the index, so level 1 ranks the players in the order of the
                // names: 31097 ms for the first, 41477 ms for the seventh.
                std::string run =
                    "won " + std::to_string(level) + " 0 " + std::to_string(31000 + 1730 * i + 97 * level);
                svc::Request submit{"POST", "/v1/scores", {}, nlohmann::json{{"replay", b64(run)}}.dump(),
                                    token,  "t"};
                service.handle(submit);
            }
        }
        return mine;
    }

    // Frames until `done` or `seconds` of wall time; the client's answers come between frames.
    template <class F> bool until(F done, double seconds = 20) {
        // A steady clock keeps the deadline right if the system time is changed during the wait.
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            frames(1);
            if (done()) return true;
            // Yields the processor between frames instead of spinning while an answer is on its
            // way.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    eng::Text* textOn(const std::string& name) {
        // Null when no object has that name, so a caller waiting for a screen to appear has to
        // check the result.
        eng::SceneObject* o = engine.findObject(name);
        return o ? o->getComponent<eng::Text>() : nullptr;
    }
    // Share of a UI element's pixels for which `pred` holds.
    template <class P> float share(const eng::UiElement& e, P pred) {
        ImVec2 a, b;
        // Turns the element's anchored rectangle into window pixels, for the same 1280 by 720 that
        // count() looks at.
        ImGuiUi::place(e.rect, {1280, 720}, a, b);
        int n = count(int(a.x), int(a.y), int(b.x), int(b.y), pred);
        // The lower bound of 1 avoids dividing by zero for an element with no area.
        return float(n) / std::max(1.0f, (b.x - a.x) * (b.y - a.y));
    }
};

// Compares channels with each other, not with fixed levels, so a translucent highlight blended
// over a backdrop can still match: (200, 150, 90) passes, (90, 80, 70) does not.
bool orange(glm::ivec3 p) {
    return p.r > p.b + 60 && p.r > p.g + 20;
}
bool green(glm::ivec3 p) {
    return p.g > p.r + 25 && p.g > p.b + 25;
}

} // namespace

TEST(OnlineScreensWindow, TheLeaderboardAndAchievementsListThePlayersRecordsWithTheirOwnRowLit) {
    OFFROAD_NEED_DISPLAY();
    OnlineWindow w;
    ASSERT_TRUE(w.host->ok());
    ASSERT_TRUE(w.until([&] { return w.client->signedIn(); })) << w.client->message();
    ASSERT_TRUE(w.until([&] {
        auto* t = w.textOn("OnlineStatus");
        return t && t->text == "Signed in as Window Tester (on this device)";
    }));

    ASSERT_TRUE(eng::pressButton(w.engine, "LeaderboardButton"));
    auto* board = w.engine.first<LeaderboardScreen>();
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(w.until([&] { return board->rankText && board->rankText->text == "Your rank: 7 of 12"; }))
        << (board->status ? board->status->text : "");
    w.frames(3);
    w.save("leaderboard.png");
    // The seventh row of the top is the player's, lit; the others are not.
    ASSERT_EQ(board->topRows.size(), 10u);
    EXPECT_EQ(board->topRows[6].name->text, "Window Tester");
    EXPECT_EQ(board->topRows[0].name->text, "Dune Hopper");
    EXPECT_EQ(board->topRows[0].value->text, "0:31.09");
    auto* own = board->topRows[6].back.get();
    auto* other = board->topRows[5].back.get();
    EXPECT_GT(own->color.a, other->color.a);
    EXPECT_GT(w.share(*own, orange), 0.5f);
    EXPECT_LT(w.share(*other, orange), 0.05f);
    // The ten around the player hold the player too, lit the same.
    bool around = false;
    for (auto& r : board->aroundRows)
        around = around ||
                 (r.object->switchedOn() && r.name->text == "Window Tester" && r.back->color == own->color);
    EXPECT_TRUE(around);

    // The total ranks levels won first.
    ASSERT_TRUE(eng::pressButton(w.engine, "PreviousBoardButton"));
    ASSERT_TRUE(w.until([&] { return board->topRows[0].object->switchedOn(); }));
    EXPECT_EQ(board->boardText->text, "All levels");
    EXPECT_NE(board->topRows[0].value->text.find("3 lv"), std::string::npos) << board->topRows[0].value->text;

    ASSERT_TRUE(eng::pressButton(w.engine, "LeaderboardBackButton"));
    ASSERT_TRUE(eng::pressButton(w.engine, "AchievementsButton"));
    auto* list = w.engine.first<AchievementsScreen>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(w.until([&] {
        return list->status && list->status->text.find(" unlocked") != std::string::npos;
    })) << (list->status ? list->status->text : "");
    w.frames(3);
    w.save("achievements.png");
    auto first = std::find_if(list->rows.begin(), list->rows.end(),
                              [](auto& r) { return r.rank->text == "First finish"; });
    ASSERT_NE(first, list->rows.end());
    EXPECT_EQ(first->value->text, "Unlocked");
    EXPECT_GT(w.share(*first->back, green), 0.5f);
    EXPECT_LT(w.share(*list->rows[1].back, green), 0.05f);
}

TEST(OnlineScreensWindow, AnUnreachableServerIsToldOnTheLeaderboard) {
    OFFROAD_NEED_DISPLAY();
    OnlineWindow w;
    ASSERT_TRUE(w.host->ok());
    w.client->setServer("http://127.0.0.1:1");
    ASSERT_TRUE(eng::pressButton(w.engine, "LeaderboardButton"));
    auto* board = w.engine.first<LeaderboardScreen>();
    ASSERT_TRUE(w.until([&] {
        return board->status->text.rfind("The games service cannot be reached", 0) == 0;
    })) << board->status->text;
    EXPECT_FALSE(board->topRows[0].object->switchedOn());
    // The menu's status line says it too.
    ASSERT_TRUE(eng::pressButton(w.engine, "LeaderboardBackButton"));
    w.frames(1);
    ASSERT_NE(w.textOn("OnlineStatus"), nullptr);
    EXPECT_TRUE(w.until([&] {
        return w.textOn("OnlineStatus")->text == "The games service cannot be reached";
    })) << w.textOn("OnlineStatus")->text;
}

// Sends click, text and keys through SDL's queue, so the whole way from window event to stored
// setting is covered.
TEST(OnlineScreensWindow, TheServerFieldTakesTypedTextAfterAClickAndEnterAppliesIt) {
    OFFROAD_NEED_DISPLAY();
    OnlineWindow w;
    ASSERT_TRUE(w.host->ok());
    ASSERT_TRUE(eng::pressButton(w.engine, "SettingsButton"));
    w.frames(2);
    auto* field = w.engine.findObject("ServerField")->getComponent<eng::TextField>();
    ASSERT_NE(field, nullptr);
    ImVec2 a, b;
    ImGuiUi::place(field->rect, {1280, 720}, a, b);
    // Takes the event by value and stamps it with this window's id, so the caller can reuse its
    // own copy for the release.
    auto push = [&](SDL_Event e) {
        e.button.windowID = SDL_GetWindowID(w.host->window().sdl());
        SDL_PushEvent(&e);
    };
    SDL_Event e{};
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = int((a.x + b.x) / 2);
    e.button.y = int((a.y + b.y) / 2);
    e.type = SDL_MOUSEBUTTONDOWN;
    push(e);
    // Press and release go into separate frames, so the interface sees the button held before it
    // is let go.
    w.frames(1);
    e.type = SDL_MOUSEBUTTONUP;
    push(e);
    w.frames(3);
    ASSERT_TRUE(field->focused());
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    t.text.windowID = SDL_GetWindowID(w.host->window().sdl());
    // The x at the end is a deliberate typing mistake. Backspace, queued after the text, must
    // remove it before Return applies the address.
    std::snprintf(t.text.text, sizeof t.text.text, "%s", "http://127.0.0.1:1x");
    SDL_PushEvent(&t);
    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    k.key.windowID = t.text.windowID;
    k.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
    SDL_PushEvent(&k);
    k.key.keysym.scancode = SDL_SCANCODE_RETURN;
    SDL_PushEvent(&k);
    w.frames(3);
    // The corrected address must reach three places: the field, the running client and the stored
    // prefs.
    EXPECT_EQ(field->text, "http://127.0.0.1:1");
    EXPECT_EQ(w.client->server(), "http://127.0.0.1:1");
    EXPECT_EQ(w.engine.prefs().getString(keys::ServerUrl), "http://127.0.0.1:1");
}
