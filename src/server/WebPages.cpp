#include "server/WebPages.h"

#include "data/LevelTable.h"
#include "online/OnlineScreens.h"
#include "progress/BestTimes.h"
#include "server/SiteFiles.h"

#include <array>
#include <cstdio>
#include <unordered_map>

namespace server::web {
namespace {

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kWeekdays[] = {"Thursday", "Friday",  "Saturday", "Sunday",
                                 "Monday",   "Tuesday", "Wednesday"};

// A site file's address with a digest of its bytes, so caches may keep it for long and a new build's
// file is fetched anew.
std::string asset(std::string_view name) {
    static const std::unordered_map<std::string_view, std::string> urls = [] {
        std::unordered_map<std::string_view, std::string> out;
        for (const SiteFile& f : siteFiles()) {
            std::uint32_t h = 2166136261u;
            for (unsigned char c : f.bytes)
                h = (h ^ c) * 16777619u;
            char v[16];
            std::snprintf(v, sizeof v, "%08x", h);
            out.emplace(f.name, "/site/" + std::string(f.name) + "?v=" + v);
        }
        return out;
    }();
    auto it = urls.find(name);
    return it == urls.end() ? "/site/" + std::string(name) : it->second;
}

std::string number(std::int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

std::string dayText(std::int64_t day, bool weekday, bool year) {
    const svc::CivilDate d = svc::civilDate(day);
    std::string out;
    if (weekday) out = std::string(kWeekdays[((day % 7) + 7) % 7]) + " ";
    out += std::to_string(d.day) + " " + kMonths[d.month - 1];
    if (year) out += " " + std::to_string(d.year);
    return out;
}

// The days a period covers at `now`, as a reader says them (UTC).
std::string periodSpan(const std::string& period, std::int64_t now) {
    const std::int64_t day = now / 86400;
    if (period == "today") return dayText(day, true, true) + " (UTC)";
    if (period == "week") {
        const std::int64_t monday = day - (day + 3) % 7;
        return dayText(monday, true, true) + " to " + dayText(monday + 6, true, true) + " (UTC)";
    }
    if (period == "season") {
        const svc::CivilDate d = svc::civilDate(day);
        const int first = (d.month - 1) / 3 * 3 + 1;
        const std::int64_t from = svc::daysSinceEpoch({d.year, first, 1});
        const std::int64_t to =
            svc::daysSinceEpoch({first == 10 ? d.year + 1 : d.year, first == 10 ? 1 : first + 3, 1});
        return "Season " + std::to_string((first - 1) / 3 + 1) + " of " + std::to_string(d.year) + ": " +
               dayText(from, false, false) + " to " + dayText(to - 1, false, false) + " (UTC)";
    }
    return "Every verified run";
}

std::string boardPath(int board) {
    return board == svc::kTotalBoard ? "/boards/total" : "/boards/" + std::to_string(board);
}

std::string withPeriod(const std::string& path, const std::string& period) {
    return period == "all" ? path : path + "?period=" + period;
}

std::string medalIcon(besttimes::Medal m) {
    if (m == besttimes::Medal::None) return "";
    std::string name = besttimes::medalName(m); // "Gold"
    std::string file = name;
    for (char& c : file)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return "<img class=\"icon\" src=\"" + asset("medal-" + file + ".svg") + "\" alt=\"" + name +
           " medal\" title=\"" + name + " medal\"> ";
}

std::string timeCell(int board, std::int64_t score) {
    if (board == svc::kTotalBoard) return escape(formatTime(svc::totalMs(score)));
    std::string medal;
    if (const data::Level* level = data::findLevel(board))
        medal = medalIcon(besttimes::medalFor(level->medals, int(score)));
    return medal + escape(formatTime(score));
}

std::string replayCell(const std::optional<std::int64_t>& run) {
    if (!run) return "<td class=\"replay none\">&mdash;</td>";
    return "<td class=\"replay\"><a href=\"/runs/" + std::to_string(*run) +
           ".orr\" download title=\"The replay file of this run\">&#x2913; <span "
           "class=\"word\">Replay</span></a></td>";
}

std::string playerLink(std::int64_t id, const std::string& name) {
    return "<a href=\"/players/" + std::to_string(id) + "\">" + escape(name) + "</a>";
}

std::string boardNav(int current) {
    std::string out = "<nav class=\"boards\" aria-label=\"Boards\">";
    auto link = [&](int board, const std::string& label) {
        out += "<a href=\"" + boardPath(board) + "\"";
        if (board == current) out += " aria-current=\"page\"";
        out += " title=\"" + escape(boardTitle(board)) + "\">" + escape(label) + "</a>";
    };
    link(svc::kTotalBoard, boardTitle(svc::kTotalBoard));
    for (int level = 1; level <= data::lastLevel(); ++level)
        link(level, std::to_string(level));
    link(data::garageDrive(), boardTitle(data::garageDrive()));
    return out + "</nav>";
}

std::string periodNav(const std::string& path, const std::string& current) {
    std::string out = "<nav class=\"periods\" aria-label=\"Periods\">";
    for (const char* p : kPeriods) {
        out += "<a class=\"button\" href=\"" + withPeriod(path, p) + "\"";
        if (current == p) out += " aria-current=\"page\"";
        out += ">" + escape(periodTitle(p)) + "</a>";
    }
    return out + "</nav>";
}

std::string levelAbout(int board) {
    if (board == svc::kTotalBoard)
        return "Levels won, then the sum of their best times, over levels 1 to " +
               std::to_string(data::lastLevel());
    const data::Level* level = data::findLevel(board);
    if (!level) return "";
    std::string out = board == data::garageDrive()              ? "The drive from the garage"
                      : level->kind == data::DrivingKind::Hills ? "On the hills"
                                                                : "In the mountains";
    const int limit = level->limitSeconds();
    out += " &middot; time limit " + std::to_string(limit / 60) + ":" + (limit % 60 < 10 ? "0" : "") +
           std::to_string(limit % 60);
    const std::pair<besttimes::Medal, int> medals[] = {{besttimes::Medal::Gold, level->medals.gold},
                                                       {besttimes::Medal::Silver, level->medals.silver},
                                                       {besttimes::Medal::Bronze, level->medals.bronze}};
    for (auto [medal, ms] : medals)
        if (ms > 0)
            out += " &middot; <span class=\"medal-time\">" + medalIcon(medal) + escape(formatTime(ms)) +
                   "</span>";
    return out;
}

std::string frame(const std::string& title, const std::string& body, int refreshSeconds = 0,
                  std::string_view searched = {}) {
    std::string out = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                      "<title>" +
                      escape(title) +
                      " &middot; Off-Road Trails</title>\n"
                      "<link rel=\"stylesheet\" href=\"" +
                      asset("site.css") +
                      "\">\n"
                      "<link rel=\"icon\" href=\"" +
                      asset("coin.svg") + "\" type=\"image/svg+xml\">\n";
    if (refreshSeconds > 0) out += "<script src=\"" + asset("refresh.js") + "\" defer></script>\n";
    out += "</head>\n<body";
    if (refreshSeconds > 0) out += " data-refresh=\"" + std::to_string(refreshSeconds) + "\"";
    out +=
        ">\n<header class=\"bar\"><a class=\"brand\" href=\"/\"><img src=\"" + asset("coin.svg") +
        "\" alt=\"\">Off-Road Trails</a>\n<form class=\"search\" action=\"/players\" method=\"get\" "
        "role=\"search\"><input type=\"search\" name=\"name\" maxlength=\"32\" placeholder=\"Find a player\" "
        "aria-label=\"Player name\" value=\"" +
        escape(searched) +
        "\"><button type=\"submit\">Find</button></form>\n"
        "</header>\n<main>\n" +
        body +
        "</main>\n<footer>Times are game time, from replays the service "
        "played again itself. Replay files open in the game: <code>offroad --replay FILE</code>.</footer>\n"
        "</body>\n</html>\n";
    return out;
}

} // namespace

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool isPeriod(std::string_view name) {
    for (const char* p : kPeriods)
        if (name == p) return true;
    return false;
}

std::string boardPage(const BoardPage& page) {
    const bool total = page.board == svc::kTotalBoard;
    std::string body = boardNav(page.board) + "<h1>" + escape(boardTitle(page.board)) +
                       "</h1>\n<p class=\"about\">" + levelAbout(page.board) + "</p>\n" +
                       periodNav(boardPath(page.board), page.period);
    body += "<section id=\"board\" aria-live=\"polite\">\n<p class=\"span\">" +
            escape(periodSpan(page.period, page.now)) + " &middot; <span class=\"count\">" +
            number(page.players) + (page.players == 1 ? " player" : " players") + "</span>";
    if (page.players > std::int64_t(page.rows.size()) && !page.rows.empty())
        body += " &middot; the top " + number(std::int64_t(page.rows.size()));
    body += "</p>\n";
    if (page.rows.empty()) {
        body += "<p class=\"note\">No one has a time here yet.</p>\n</section>\n";
    } else {
        body += "<table class=\"rows\">\n<thead><tr><th class=\"rank\">Rank</th><th>Player</th>";
        body += total ? "<th class=\"levels\">Levels</th><th class=\"time\">Time</th>"
                      : "<th class=\"time\">Time</th><th class=\"replay\">Replay</th>";
        body += "</tr></thead>\n<tbody>\n";
        for (std::size_t i = 0; i < page.rows.size(); ++i) {
            const svc::Ranked& r = page.rows[i];
            body += "<tr><td class=\"rank\">" + number(r.rank) + ".</td><td class=\"name\">" +
                    playerLink(r.player, r.name) + "</td>";
            if (total)
                body += "<td class=\"levels\">" + number(svc::totalLevels(r.score)) +
                        "</td><td class=\"time\">" + timeCell(page.board, r.score) + "</td>";
            else
                body += "<td class=\"time\">" + timeCell(page.board, r.score) + "</td>" +
                        replayCell(i < page.runs.size() ? page.runs[i] : std::nullopt);
            body += "</tr>\n";
        }
        body += "</tbody>\n</table>\n</section>\n";
    }
    return frame(boardTitle(page.board) + ", " + periodTitle(page.period), body, page.refreshSeconds);
}

std::string playerPage(const PlayerPage& page) {
    const std::string path = "/players/" + std::to_string(page.card.id);
    std::string body =
        "<h1>" + escape(page.card.name) + "</h1>\n<p class=\"about\">Player " + number(page.card.id) +
        " &middot; playing since " + dayText(page.card.createdAt / 86400, false, true) + "</p>\n" +
        periodNav(path, page.period) + "<p class=\"span\">" + escape(periodSpan(page.period, page.now)) +
        "</p>\n<div class=\"player\">\n<section>\n<h2>Boards</h2>\n<table "
        "class=\"rows\">\n<thead><tr><th>Board</th><th class=\"rank\">Rank</th>"
        "<th class=\"time\">Time</th><th class=\"replay\">Replay</th></tr></thead>\n<tbody>\n";
    std::vector<int> order{svc::kTotalBoard};
    for (const data::Level& level : data::levels())
        order.push_back(level.number);
    for (int board : order) {
        const svc::Standing* s = nullptr;
        for (const svc::Standing& each : page.standings)
            if (each.board == board) s = &each;
        body += "<tr><td class=\"name\"><a href=\"" + withPeriod(boardPath(board), page.period) + "\">" +
                escape(boardTitle(board)) + "</a></td>";
        if (!s) {
            body += "<td class=\"rank none\">&mdash;</td><td class=\"time none\">&mdash;</td><td "
                    "class=\"replay none\">&mdash;</td></tr>\n";
            continue;
        }
        body += "<td class=\"rank\">" + number(s->row.rank) + " of " + number(s->players) +
                "</td><td class=\"time\">";
        if (board == svc::kTotalBoard)
            body += number(svc::totalLevels(s->row.score)) +
                    (svc::totalLevels(s->row.score) == 1 ? " level, " : " levels, ");
        body += timeCell(board, s->row.score) + "</td>";
        body += board == svc::kTotalBoard ? "<td class=\"replay none\"></td>" : replayCell(s->run);
        body += "</tr>\n";
    }
    body += "</tbody>\n</table>\n</section>\n<section>\n<h2>Achievements</h2>\n<ul class=\"achievements\">\n";
    for (const svc::AchievementState& a : page.achievements) {
        const std::int64_t progress = std::min(a.progress, a.def.target);
        body += a.unlocked ? "<li class=\"unlocked\">" : "<li>";
        body += "<p class=\"title\">";
        if (a.unlocked) body += "<img class=\"icon\" src=\"" + asset("coin.svg") + "\" alt=\"Unlocked:\">";
        body += escape(a.def.title) + "</p><p class=\"text\">" + escape(a.def.text) + "</p>";
        if (a.def.target > 1)
            body += "<progress max=\"" + std::to_string(a.def.target) + "\" value=\"" +
                    std::to_string(progress) + "\">" + number(progress) + " / " + number(a.def.target) +
                    "</progress>";
        body += "<p class=\"count\">" +
                std::string(a.unlocked         ? "Unlocked"
                            : a.def.target > 1 ? number(progress) + " / " + number(a.def.target)
                                               : "Not yet") +
                "</p></li>\n";
    }
    body += "</ul>\n</section>\n</div>\n";
    return frame(page.card.name, body);
}

std::string searchPage(std::string_view text, const std::vector<svc::PlayerCard>& found, bool searched) {
    std::string body = "<h1>Players</h1>\n";
    if (!searched) {
        body += "<p class=\"note\">Type the start of a name above: look-alike spellings (0 and o, 1 and l, "
                "rn and m) find each other.</p>\n";
    } else if (found.empty()) {
        body += "<p class=\"note\">No player's name starts with &ldquo;" + escape(text) + "&rdquo;.</p>\n";
    } else {
        body += "<p class=\"note\">Names starting with &ldquo;" + escape(text) +
                "&rdquo;</p>\n<ul class=\"found\">\n";
        for (const svc::PlayerCard& p : found)
            body += "<li>" + playerLink(p.id, p.name) + "</li>\n";
        body += "</ul>\n";
    }
    return frame("Players", body, 0, text);
}

std::string messagePage(const std::string& title, const std::string& text) {
    return frame(title, "<h1>" + escape(title) + "</h1>\n<p class=\"note\">" + escape(text) +
                            "</p>\n<p class=\"note\"><a class=\"button\" href=\"/\">All boards</a></p>\n");
}

} // namespace server::web
