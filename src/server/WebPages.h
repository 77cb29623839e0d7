#pragma once
#include "service/Achievements.h"
#include "service/PublicViews.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The public site's pages, written as plain HTML that reads the same with no script. Everything that
// comes from players (names, what they search for) goes through `escape`.
namespace server::web {

// Text made safe for HTML text and for attribute values in double or single quotes.
std::string escape(std::string_view text);

// The periods a board is kept for, in the order the pages offer them.
inline constexpr const char* kPeriods[] = {"all", "season", "week", "today"};
bool isPeriod(std::string_view name);

struct BoardPage {
    int board = 0;              // svc::kTotalBoard or a level
    std::string period = "all"; // a name of kPeriods
    std::int64_t now = 0;       // seconds since the epoch: the span of days the period covers
    std::int64_t players = 0;   // on the board in that period
    std::vector<svc::Ranked> rows;
    std::vector<std::optional<std::int64_t>> runs; // beside each row: its run, when its file is kept
    int refreshSeconds = 5;
};
std::string boardPage(const BoardPage& page);

struct PlayerPage {
    svc::PlayerCard card;
    std::string period = "all";
    std::int64_t now = 0;
    std::vector<svc::Standing> standings;
    std::vector<svc::AchievementState> achievements;
};
std::string playerPage(const PlayerPage& page);

std::string searchPage(std::string_view text, const std::vector<svc::PlayerCard>& found, bool searched);

// A page that says what went wrong, in the site's frame.
std::string messagePage(const std::string& title, const std::string& text);

} // namespace server::web
