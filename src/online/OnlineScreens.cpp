#include "online/OnlineScreens.h"

#include "data/LevelTable.h"
#include "data/VehicleCatalogue.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "progress/Keys.h"

#include <cstdio>

namespace {

const glm::vec4 kRowBack{1, 1, 1, 0.06f};
const glm::vec4 kOwnBack{0.95f, 0.6f, 0.1f, 0.55f};
const glm::vec4 kUnlockedBack{0.3f, 0.75f, 0.35f, 0.45f};
// The text for the player; the status code of the same name is always written online::kUnreachable
// here.
const char* kUnreachable = "The games service cannot be reached";

// The boards: 0 the total, then one per level, the garage drive's last.
int levelCount() {
    return data::garageDrive();
}

} // namespace

// Board 0 is the total, and the highest number, equal to the level count, is the garage drive.
// With 29 levels, 28 gives "Level 28" and 29 gives "Garage drive".
std::string boardTitle(int board) {
    if (board == 0) return "All levels";
    if (board == levelCount()) return "Garage drive";
    return "Level " + std::to_string(board);
}

std::string periodTitle(const std::string& period) {
    if (period == "today") return "Today";
    if (period == "week") return "This week";
    if (period == "season") return "This season";
    return "All time";
}

// Hundredths are cut, not rounded, and minutes do not roll over into hours: 83456 ms gives
// "1:23.45" and 3600000 ms gives "60:00.00".
std::string formatTime(std::int64_t ms) {
    char buf[32];
    std::int64_t s = ms / 1000;
    std::snprintf(buf, sizeof buf, "%lld:%02lld.%02lld", (long long)(s / 60), (long long)(s % 60),
                  (long long)(ms % 1000 / 10));
    return buf;
}

// Sets the background back to one of the two plain colours each time, so a caller wanting another
// must set it after this call.
void OnlineRow::show(bool visible, bool own) {
    if (object) object->setActive(visible);
    if (back) back->color = own ? kOwnBack : kRowBack;
}

// ---- the menu's status, sign-in and server setting ------------------------------------------------

void OnlineMenu::onStart() {
    if (LeaderboardScreen::forgetGhost) LeaderboardScreen::forgetGhost();
    if (auto* client = OnlineClient::find(runtime())) client->signIn();
    if (serverField) {
        auto* client = OnlineClient::find(runtime());
        serverField->text = client ? client->server() : engine().prefs().getString(keys::ServerUrl);
    }
    refresh();
}

void OnlineMenu::onFrame() {
    auto* client = OnlineClient::find(runtime());
    OnlineClient::State s = client ? client->state() : OnlineClient::State::Unreachable;
    std::string message = client ? client->message() : std::string();
    // Refreshing only on a change matters because refresh() does more than draw: it can open or
    // close the sign-in panel. first_ forces one refresh even if the state equals shown_'s initial
    // value.
    if (!first_ && s == shown_ && message == shownMessage_) return;
    first_ = false;
    shown_ = s;
    shownMessage_ = message;
    refresh();
}

void OnlineMenu::refresh() {
    auto* client = OnlineClient::find(runtime());
    std::string line;
    if (!client) {
        line = "The games service is not available";
    } else {
        switch (client->state()) {
        case OnlineClient::State::SignedIn:
            line = "Signed in as " + client->name() + (client->remote() ? "" : " (on this device)");
            break;
        case OnlineClient::State::NeedName:
            line = "Choose a player name to appear on the boards";
            break;
        case OnlineClient::State::Unreachable:
            line = kUnreachable;
            break;
        default:
            line = "Signing in...";
            break;
        }
        if (client->signedIn() && !reportedVehicles_) {
            reportedVehicles_ = true;
            int owned = 0;
            for (int i = 0; i < data::vehicleCount(); ++i)
                owned += i == 0 || engine().prefs().hasKey(keys::family(keys::CurrentVehicle, i));
            client->report("vehicles_owned", owned);
        }
        if (client->state() == OnlineClient::State::NeedName && !client->nameOffered) {
            client->nameOffered = true;
            openSignIn();
        }
        if (signInMessage)
            signInMessage->text =
                client->state() == OnlineClient::State::SigningIn ? "Signing in..." : client->message();
        if (client->signedIn() && signInPanel && signInPanel->switchedOn()) closeSignIn();
    }
    if (status) status->text = line;
}

void OnlineMenu::openSignIn() {
    if (!signInPanel) return;
    signInPanel->setActive(true);
    if (nameField) {
        // Fills in the saved name only when the field is empty, so reopening the panel keeps what
        // the player typed.
        if (auto* client = OnlineClient::find(runtime()); client && nameField->text.empty())
            nameField->text = engine().prefs().getString(keys::OnlineName);
        nameField->focus();
    }
}

void OnlineMenu::closeSignIn() {
    if (signInPanel) signInPanel->setActive(false);
}

void OnlineMenu::confirmName() {
    auto* client = OnlineClient::find(runtime());
    if (!client || !nameField) return;
    if (nameField->text.empty()) {
        if (signInMessage) signInMessage->text = "Type a name first";
        return;
    }
    if (client->state() == OnlineClient::State::Unreachable) client->setServer(client->server());
    client->chooseName(nameField->text);
    // Shows the state right after the request; onFrame() picks up the later outcome, such as a
    // refused name.
    refresh();
}

void OnlineMenu::applyServer() {
    if (!serverField) return;
    std::string url = serverField->text;
    // Only spaces are trimmed, and before the empty test: a field of spaces alone becomes "",
    // which selects the service on this device.
    while (!url.empty() && url.back() == ' ')
        url.pop_back();
    while (!url.empty() && url.front() == ' ')
        url.erase(0, 1);
    // A bad URL returns before the settings are touched, so the old server stays in use and saved.
    if (!url.empty() && !online::validServerUrl(url)) {
        if (serverMessage) serverMessage->text = "Not a server URL (http:// or https://)";
        return;
    }
    if (serverMessage) serverMessage->text = url.empty() ? "Records stay on this device" : "";
    engine().prefs().setString(keys::ServerUrl, url);
    engine().prefs().save();
    // The setting is saved even with no client; an unchanged URL leaves the running client alone.
    if (auto* client = OnlineClient::find(runtime()); client && client->server() != url) {
        client->setServer(url);
        // Another server may not know this player, so the name may be offered once more.
        client->nameOffered = false;
    }
}

// ---- the leaderboard ----------------------------------------------------------------------------

void LeaderboardScreen::onEnable() {
    page_ = 0;
    refresh();
}

void LeaderboardScreen::nextBoard() {
    board_ = (board_ + 1) % (levelCount() + 1);
    page_ = 0;
    refresh();
}

void LeaderboardScreen::previousBoard() {
    // Adding levelCount() steps back by one modulo levelCount() + 1 without going negative. With
    // 29 levels, board 0 goes to 29 % 30 = 29 and board 5 to 34 % 30 = 4.
    board_ = (board_ + levelCount()) % (levelCount() + 1);
    page_ = 0;
    refresh();
}

void LeaderboardScreen::setPeriod(const std::string& period) {
    period_ = period;
    page_ = 0;
    refresh();
}

void LeaderboardScreen::nextPage() {
    // (page_ + 1) * kPageRows is the index of the next page's first entry, so a full last page is
    // not followed by an empty one. Paging uses the board already held and sends no request.
    if (have_ && (page_ + 1) * kPageRows < int(last_.top.size())) ++page_;
    showRows();
}

void LeaderboardScreen::previousPage() {
    if (page_ > 0) --page_;
    showRows();
}

void LeaderboardScreen::refresh() {
    if (boardText) boardText->text = boardTitle(board_);
    if (periodText) periodText->text = periodTitle(period_);
    // Cleared before showRows() so that the previous board's rows are not seen under the new title
    // while loading.
    have_ = false;
    showRows();
    auto* client = OnlineClient::find(runtime());
    if (!client) {
        if (status) status->text = "The games service is not available";
        return;
    }
    if (status) status->text = "Loading...";
    // Quick changes of board or period leave several requests under way; only the answer carrying
    // the latest number is shown. The ref is tested as well, since the screen may be gone by then.
    int asked = ++asked_;
    eng::Ref<LeaderboardScreen> self(this);
    client->fetchBoard(board_ == 0 ? "total" : std::to_string(board_), period_,
                       [self, asked](const OnlineClient::Board& b) {
                           if (self && self->asked_ == asked) self->show(b);
                       });
}

void LeaderboardScreen::pickTop(int row) {
    const std::size_t k = std::size_t(page_ * kPageRows + row);
    if (have_ && row >= 0 && k < last_.top.size()) race(last_.top[k]);
}

void LeaderboardScreen::pickAround(int row) {
    if (have_ && row >= 0 && std::size_t(row) < last_.around.size()) race(last_.around[std::size_t(row)]);
}

void LeaderboardScreen::say(const std::string& line) {
    if (status) status->text = line;
}

void LeaderboardScreen::race(const OnlineClient::Row& row) {
    if (!raceGhost) return;
    if (board_ == 0) return say("Pick a level's board to race a ghost"); // the total board has no runs
    if (row.run <= 0) return say("No replay is kept for that run");
    raceGhost(*this, board_, row);
}

void LeaderboardScreen::show(const OnlineClient::Board& b) {
    last_ = b;
    have_ = b.status == 200;
    auto* client = OnlineClient::find(runtime());
    if (status) {
        // Tested before the general failure, which this code would also match.
        if (b.status == online::kUnreachable)
            status->text = std::string(kUnreachable) + "; your wins are sent when it answers";
        else if (b.status != 200)
            status->text = "The board could not be read (" + std::to_string(b.status) + ")";
        else if (b.of == 0)
            status->text = "No one is on this board yet";
        else
            status->text = client && !client->remote() ? "Your own records on this device" : "";
    }
    showRows();
}

void LeaderboardScreen::showRows() {
    auto* client = OnlineClient::find(runtime());
    // -1 means not signed in: it marks no row as the player's own and selects the "Sign in to be
    // ranked" text below.
    std::int64_t me = client && client->signedIn() ? client->player() : -1;
    auto fill = [&](OnlineRow& row, const OnlineClient::Row* r) {
        if (!r) return row.show(false);
        row.show(true, r->player == me);
        if (row.rank) row.rank->text = std::to_string(r->rank) + ".";
        if (row.name) row.name->text = r->name;
        if (row.value)
            row.value->text = board_ == 0 ? std::to_string(r->levels) + " lv  " + formatTime(r->timeMs)
                                          : formatTime(r->timeMs);
    };
    for (std::size_t i = 0; i < topRows.size(); ++i) {
        // With 10 rows a page, row 3 of page_ 2 shows entry 23. topRows needs kPageRows rows: with
        // fewer, some entries would appear on no page.
        std::size_t k = std::size_t(page_ * kPageRows) + i;
        fill(topRows[i], have_ && k < last_.top.size() ? &last_.top[k] : nullptr);
    }
    // The rows around the player do not follow the page.
    for (std::size_t i = 0; i < aroundRows.size(); ++i)
        fill(aroundRows[i], have_ && i < last_.around.size() ? &last_.around[i] : nullptr);
    if (rankText) {
        if (!have_)
            rankText->text = "";
        else if (last_.rank)
            rankText->text = "Your rank: " + std::to_string(*last_.rank) + " of " + std::to_string(last_.of);
        else
            rankText->text = me >= 0 ? "You are not on this board yet" : "Sign in to be ranked";
    }
    if (pageText) {
        // Rounds up, so with 10 rows a page 21 entries give 3 pages; an empty board still reads "1
        // / 1".
        int pages = have_ ? std::max(1, (int(last_.top.size()) + kPageRows - 1) / kPageRows) : 1;
        pageText->text = std::to_string(page_ + 1) + " / " + std::to_string(pages);
    }
}

// ---- achievements -------------------------------------------------------------------------------

void AchievementsScreen::onEnable() {
    refresh();
}

void AchievementsScreen::refresh() {
    for (auto& r : rows)
        r.show(false);
    if (signInButton) signInButton->setActive(false);
    auto* client = OnlineClient::find(runtime());
    if (!client) {
        if (status) status->text = "The games service is not available";
        return;
    }
    if (!client->signedIn()) {
        bool unreachable = client->state() == OnlineClient::State::Unreachable;
        if (status) status->text = unreachable ? kUnreachable : "Sign in to collect achievements";
        // The button is offered only when the service may answer a sign-in.
        if (signInButton && !unreachable) signInButton->setActive(true);
        return;
    }
    if (status) status->text = "Loading...";
    int asked = ++asked_;
    eng::Ref<AchievementsScreen> self(this);
    client->fetchAchievements([self, asked](const OnlineClient::Achievements& a) {
        if (!self || self->asked_ != asked) return;
        AchievementsScreen& me = *self;
        if (a.status != 200) {
            if (me.status)
                me.status->text = a.status == online::kUnreachable ? std::string(kUnreachable)
                                                                   : "The achievements could not be read (" +
                                                                         std::to_string(a.status) + ")";
            return;
        }
        int unlocked = 0;
        for (std::size_t i = 0; i < me.rows.size(); ++i) {
            OnlineRow& row = me.rows[i];
            if (i >= a.list.size()) {
                row.show(false);
                continue;
            }
            const auto& x = a.list[i];
            unlocked += x.unlocked;
            row.show(true);
            // Must follow show(), which has just put the plain colour back.
            if (row.back) row.back->color = x.unlocked ? kUnlockedBack : kRowBack;
            if (row.rank) row.rank->text = x.title;
            if (row.name) row.name->text = x.text;
            if (row.value)
                row.value->text = x.unlocked ? "Unlocked"
                                             : std::to_string(std::min(x.progress, x.target)) + " / " +
                                                   std::to_string(x.target);
        }
        if (me.status)
            me.status->text = std::to_string(unlocked) + " of " + std::to_string(a.list.size()) + " unlocked";
    });
}
