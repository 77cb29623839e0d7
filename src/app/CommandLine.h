#pragma once
#include <optional>
#include <string>
#include <vector>

// What the player or a script asked for on the command line.
struct CommandLine {
    bool headless = false;
    bool help = false;
    bool version = false;
    std::optional<long> frames;
    std::optional<double> seconds; // game seconds to run
    std::optional<std::string> dataDir;
    std::optional<int> level;
    std::optional<std::string> levelFile; // a player's own level file to play
    std::optional<int> vehicle;
    std::optional<unsigned> seed;
    bool fullscreen = false;
    std::optional<std::string> replay; // a replay file to watch (or, headless, to check)
    std::optional<std::string> record; // where --level writes the autopilot's replay
    std::optional<std::string> server; // the games service's URL for this run
    std::optional<std::string> player; // the player name a first sign-in asks for (headless runs)
    bool noAutopilot = false;          // --level with no one driving: the clock runs out
    bool verbose = false; // the window's terminal shows every log line, not only warnings and errors

    // Fills `out` or returns an error message of one line.
    static std::optional<std::string> parse(const std::vector<std::string>& args, CommandLine& out);
    // The levels and vehicles it names are the level table's and the catalogue's.
    static std::string usage();
};
