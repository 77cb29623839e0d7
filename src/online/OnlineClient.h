#pragma once
#include "online/Transport.h"
#include "platform/core/Component.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace eng {
class Engine;
}

// The game's side of the games service: signing in, sending won attempts' replays, reading boards and
// achievements, reporting what only the game sees. Every call goes out on the client's own thread and
// its answer comes back on the main thread at the start of a later frame, so no frame waits on the
// network. Submissions wait in the store (a queue of keys) until the service has taken them: one that
// cannot reach the server is sent when it can, even after the game has quit and started again. Kept
// across scene loads.
class OnlineClient : public eng::Component {
  public:
    enum class State {
        SignedOut,   // not tried yet
        NeedName,    // no account yet: the player chooses a name
        SigningIn,   // a sign-in is under way
        SignedIn,    //
        Unreachable, // the service did not answer; tried again later
    };

    struct Row {
        int rank = 0;
        std::int64_t player = 0;
        std::string name;
        std::int64_t timeMs = 0;
        int levels = 0;       // the total board's levels won
        std::int64_t run = 0; // the run behind a level board's row, whose replay the service keeps; 0: none
    };
    struct RunFile {
        int status = 0;      // 200, or why not
        std::string bytes;   // the replay file, not yet checked
        bool cached = false; // read from the game's own copy
    };
    static constexpr std::size_t kMaxRunBytes = 4u << 20;
    struct Board {
        int status = 0; // 200, or why not (online::kUnreachable when the service did not answer)
        std::string board, period;
        std::int64_t of = 0;
        std::optional<std::int64_t> rank;
        std::vector<Row> top, around;
    };
    struct Achievement {
        std::string code, title, text;
        std::int64_t progress = 0, target = 1;
        bool unlocked = false;
    };
    struct Achievements {
        int status = 0;
        std::vector<Achievement> list;
    };
    struct Submitted {
        int status = 0;     // 200 accepted, 422 refused...
        std::string detail; // the service's error, when refused
        int level = 0;
        std::int64_t timeMs = 0;
        bool newBest = false;
        std::int64_t rank = 0, of = 0;
        std::vector<std::string> unlocked;
    };

    // Seconds between attempts to reach a service that did not answer.
    static constexpr double kRetrySeconds = 15.0;
    // Seconds before a run the service has kept but not yet played is asked about again (sent again:
    // the same run gets its own answer, after a restart too).
    static constexpr double kPendingSeconds = 2.0;

    OnlineClient();
    ~OnlineClient() override;

    // Makes the kept object holding the client; `server` is a URL, or empty for the service on this
    // device (made by `local` when needed).
    static OnlineClient& install(eng::Engine& engine, std::string server,
                                 std::function<std::unique_ptr<online::Transport>()> local);
    static OnlineClient* find(eng::Runtime& runtime);

    // The server in use ("" = on this device). Changing it signs in there; queued submissions go to it.
    const std::string& server() const { return server_; }
    void setServer(std::string url);

    // Signs in with the kept token, or creates an account with the kept name; with neither, the state
    // becomes NeedName. Does nothing while a sign-in is under way or once signed in.
    void signIn();
    // Creates the account with this name (first sign-in). A refused name leaves NeedName and says why
    // in message().
    void chooseName(const std::string& name);
    State state() const { return state_; }
    bool signedIn() const { return state_ == State::SignedIn; }
    // The menu offers the choice of a name by itself once a run (and again for another server), so a
    // player who said "Later" is not asked on every visit.
    bool nameOffered = false;
    const std::string& name() const { return name_; }
    std::int64_t player() const { return player_; }
    // The last thing worth telling the player ("That name is taken", "The games service cannot be
    // reached"); empty when all is well.
    const std::string& message() const { return message_; }
    bool remote() const { return !server_.empty(); }

    // Keeps a won attempt's replay in the store and sends it.
    void submit(const std::vector<std::uint8_t>& replay);
    int waitingSubmissions() const;
    // Called on the main thread with each submission's answer.
    std::function<void(const Submitted&)> onSubmitted;
    std::function<void()> onStateChanged;

    // `board` is a level's number or "total"; `period` all, today or week.
    void fetchBoard(const std::string& board, const std::string& period, std::function<void(Board)> done);
    void fetchAchievements(std::function<void(Achievements)> done);
    // A board row's run: its replay file from `cache` when kept there, else from the service (and kept).
    void fetchRun(std::int64_t run, std::filesystem::path cache, std::function<void(RunFile)> done);
    // free_drive_seconds, free_drive_metres or vehicles_owned; sent when signed in, dropped otherwise.
    void report(const std::string& kind, std::int64_t amount);

    // True while calls are queued or under way (the headless run and tests wait on it).
    bool busy() const;

    void onFrame() override;
    void onQuit() override;
    void onDestroy() override;

  private:
    std::string accountKey(std::string_view key) const;
    std::string keptToken() const;
    void forgetToken();
    using Job = std::function<std::function<void()>(online::Transport&)>;
    void post(Job job);
    void run();
    void stop();
    void setState(State s, std::string message = {});
    void sendNext();
    void signedInWith(std::int64_t player, std::string name, std::string token);
    std::string creationKey(const std::string& name);
    std::unique_ptr<online::Transport> makeTransport() const;

    std::string server_;
    std::function<std::unique_ptr<online::Transport>()> local_;
    State state_ = State::SignedOut;
    std::string name_, token_, message_;
    std::int64_t player_ = 0;
    bool sending_ = false;
    double retryAt_ = -1;          // unscaled time of the next try, when waiting
    std::uint64_t generation_ = 0; // raised by a server change: older answers are dropped

    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> jobs_;
    std::unique_ptr<online::Transport> transport_, nextTransport_;
    bool working_ = false;
    bool stopping_ = false;
    int inFlight_ = 0; // answers not yet handled on the main thread
    std::thread thread_;
};
