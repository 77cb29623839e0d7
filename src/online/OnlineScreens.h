#pragma once
#include "online/OnlineClient.h"
#include "platform/core/Component.h"
#include "platform/ui/Ui.h"

#include <functional>
#include <string>
#include <vector>

// One line of a list on the online screens: a backing panel (lit for the player's own row) and its
// columns of text.
struct OnlineRow {
    eng::Ref<eng::SceneObject> object;
    eng::Ref<eng::Panel> back;
    eng::Ref<eng::Text> rank, name, value;
    void show(bool visible, bool own = false);
};

// The main menu's side of the service: signs in when the menu starts (in the background), keeps the
// status line ("Signed in as ...", "The games service cannot be reached"), and runs the sign-in panel
// where the player chooses a name on first sign-in, and the server setting.
class OnlineMenu : public eng::Component {
  public:
    eng::Ref<eng::Text> status;
    eng::Ref<eng::SceneObject> signInPanel;
    eng::Ref<eng::TextField> nameField;
    eng::Ref<eng::Text> signInMessage;
    eng::Ref<eng::TextField> serverField;
    eng::Ref<eng::Text> serverMessage;

    void onStart() override;
    void onFrame() override;

    void openSignIn();
    void closeSignIn();
    void confirmName(); // the sign-in panel's button
    void applyServer(); // the settings' server field: a URL, or empty for this device

  private:
    void refresh();
    bool reportedVehicles_ = false;
    OnlineClient::State shown_ = OnlineClient::State::SignedOut;
    std::string shownMessage_;
    bool first_ = true;
};

// "Leaderboard": a board (each level, or the total) over a period (all time, today, this week); the
// top 100 in pages of ten, the players around this one and this one's rank of all.
class LeaderboardScreen : public eng::Component {
  public:
    static constexpr int kPageRows = 10;
    static constexpr int kPages = 10;
    eng::Ref<eng::Text> boardText, periodText, status, rankText, pageText;
    std::vector<OnlineRow> topRows, aroundRows;

    int board() const { return board_; } // a level's number, 0 = the total
    const std::string& period() const { return period_; }
    void nextBoard();
    void previousBoard();
    void setPeriod(const std::string& period);
    void allTime() { setPeriod("all"); }
    void today() { setPeriod("today"); }
    void thisWeek() { setPeriod("week"); }
    void nextPage();
    void previousPage();
    void refresh();
    // Picking a row of a level's board races that run's ghost: the i-th top row shown, the i-th row
    // around the player.
    void pickTop(int row);
    void pickAround(int row);
    void say(const std::string& line); // on the status line
    // What racing a row's ghost does; the game sets it (the screen knows nothing of replays or levels).
    static inline std::function<void(LeaderboardScreen&, int level, const OnlineClient::Row&)> raceGhost;
    // Forgets a ghost picked before, as the main menu shows again.
    static inline std::function<void()> forgetGhost;

    void onEnable() override;

  private:
    void race(const OnlineClient::Row& row);
    void show(const OnlineClient::Board& b);
    void showRows();
    int board_ = 1;
    std::string period_ = "all";
    int page_ = 0;
    OnlineClient::Board last_;
    bool have_ = false;
    int asked_ = 0; // answers to older requests are not shown
};

// "Achievements": every achievement with its progress; unlocked ones lit.
class AchievementsScreen : public eng::Component {
  public:
    eng::Ref<eng::Text> status;
    std::vector<OnlineRow> rows;
    eng::Ref<eng::SceneObject> signInButton;

    void refresh();
    void onEnable() override;

  private:
    int asked_ = 0;
};

// Texts the screens show for a board's name and a time.
std::string boardTitle(int board);
std::string periodTitle(const std::string& period);
std::string formatTime(std::int64_t ms);
