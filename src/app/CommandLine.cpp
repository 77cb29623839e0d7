#include "app/CommandLine.h"
#include "data/LevelTable.h"
#include "data/VehicleCatalogue.h"
#include "online/Transport.h"

#include <charconv>
#include <cstdio>

namespace {

// Accepts the text only if the number fills it to the end: "12" passes, while "12s", " 12", "+12",
// an empty string and a value too large for T are refused. out may have been written even when
// this returns false, as with "12s".
template <class T> bool number(const std::string& text, T& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

std::string CommandLine::usage() {
    const std::string levels = "1-" + std::to_string(data::garageDrive());
    const std::string vehicles = "0-" + std::to_string(data::vehicleCount() - 1);
    return "Usage: offroad [options]\n"
           "  --headless          run without a window (the default when no display is present)\n"
           "  --level N           play level N (" +
           levels +
           ") with the autopilot, headless, and report\n"
           "  --level-file FILE   play a level file of your own (docs/levels.md): in the window, or\n"
           "                      with --headless the autopilot drives it as --level does\n"
           "  --vehicle I         vehicle index " +
           vehicles +
           " for --level (default: the saved choice)\n"
           "  --seed S            seed for the simulated ad networks\n"
           "  --frames N          stop after N frames\n"
           "  --seconds S         stop after S seconds of game time\n"
           "  --data-dir DIR      keep saved progress in DIR (default $XDG_DATA_HOME/offroad)\n"
           "  --fullscreen        start the window in fullscreen\n"
           "  --replay FILE       watch a replay (Space pause, Up/Down speed, Left/Right 10 s,\n"
           "                      Enter camera, Escape leave); nothing of it is saved. With\n"
           "                      --headless, check it (exit 0 reproduced, 1 not reproduced, 2 refused)\n"
           "  --record FILE       with --level, write the autopilot's run as a replay\n"
           "  --no-autopilot      with --level, nobody drives: the vehicle stands and the clock runs out\n"
           "  --server URL        the games service for this run (http:// or https://; default: the\n"
           "                      settings' server, else the service on this device)\n"
           "  --player NAME       the player name to sign in with when there is no account yet\n"
           "  --verbose           print every log line in a window run (default: warnings and errors)\n"
           "  --help              show this help\n"
           "  --version           show the version\n";
}

namespace {

// A value as an error line shows it: on one line, control bytes written out, and not too long.
std::string shown(const std::string& v) {
    std::string out;
    for (unsigned char c : v) {
        if (out.size() >= 60) {
            out += "...";
            break;
        }
        if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else
            out += char(c);
    }
    return out;
}

// Past these a run would never end: a longer one is no run anyone means.
constexpr long kMostFrames = 100'000'000;
constexpr double kMostSeconds = 1'000'000.0;

} // namespace

std::optional<std::string> CommandLine::parse(const std::vector<std::string>& args, CommandLine& out) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* what) -> const std::string* {
            if (i + 1 >= args.size()) return nullptr;
            (void)what;
            return &args[++i];
        };
        if (a == "--headless")
            out.headless = true;
        else if (a == "--help" || a == "-h")
            out.help = true;
        else if (a == "--version")
            out.version = true;
        else if (a == "--fullscreen")
            out.fullscreen = true;
        else if (a == "--verbose")
            out.verbose = true;
        else if (a == "--no-autopilot")
            out.noAutopilot = true;
        else if (a == "--frames" || a == "--seconds" || a == "--data-dir" || a == "--level" ||
                 a == "--vehicle" || a == "--seed" || a == "--replay" || a == "--record" || a == "--server" ||
                 a == "--player" || a == "--level-file") {
            const std::string* v = value(a.c_str());
            if (!v) return a + " needs a value";
            if (a == "--server") {
                if (!online::validServerUrl(*v))
                    return "--server needs an http:// or https:// URL, not '" + shown(*v) + "'";
                out.server = *v;
            } else if (a == "--player") {
                if (v->empty()) return "--player needs a name";
                out.player = *v;
            } else if (a == "--level-file") {
                if (v->empty()) return "--level-file needs a file";
                out.levelFile = *v;
            } else if (a == "--replay" || a == "--record") {
                if (v->empty()) return a + " needs a file";
                (a == "--replay" ? out.replay : out.record) = *v;
            } else if (a == "--data-dir") {
                if (v->empty()) return "--data-dir needs a directory";
                out.dataDir = *v;
            } else if (a == "--frames") {
                long n;
                if (!number(*v, n) || n < 0 || n > kMostFrames)
                    return "--frames needs a whole number of frames up to " + std::to_string(kMostFrames) +
                           ", not '" + shown(*v) + "'";
                out.frames = n;
            } else if (a == "--seconds") {
                double s;
                if (!number(*v, s) || !(s >= 0 && s <= kMostSeconds))
                    return "--seconds needs a number of seconds up to 1000000, not '" + shown(*v) + "'";
                out.seconds = s;
            } else if (a == "--level") {
                int n;
                if (!number(*v, n) || n < 1 || n > data::garageDrive())
                    return "--level needs a level number 1-" + std::to_string(data::garageDrive()) +
                           ", not '" + shown(*v) + "'";
                out.level = n;
            } else if (a == "--vehicle") {
                int n;
                if (!number(*v, n) || n < 0 || n >= data::vehicleCount())
                    return "--vehicle needs a vehicle index 0-" + std::to_string(data::vehicleCount() - 1) +
                           ", not '" + shown(*v) + "'";
                out.vehicle = n;
            } else {
                unsigned n;
                if (!number(*v, n)) return "--seed needs a whole number, not '" + shown(*v) + "'";
                out.seed = n;
            }
        } else {
            return "unknown option '" + shown(a) + "' (try --help)";
        }
    }
    if (out.level && out.levelFile) return "--level and --level-file each choose the level: give one";
    if (out.record && !out.level && !out.levelFile) return "--record needs --level or --level-file";
    if (out.noAutopilot && !out.level && !out.levelFile)
        return "--no-autopilot needs --level or --level-file";
    if (out.replay && (out.level || out.record || out.levelFile))
        return "--replay plays a recorded run; it takes no --level, --level-file or --record";
    return std::nullopt;
}
