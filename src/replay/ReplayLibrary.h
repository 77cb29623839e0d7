#pragma once
#include "platform/core/Component.h"
#include "replay/Replay.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// The replays kept in the data directory's "replays/" folder: every attempt as
// "attempt-<time>-<n>-L<level>.orr" (the newest 20 kept, older ones pruned) and each level's best won
// run as "best-L<level>.orr", and the gold time's run of each level as "gold-L<level>.orr". Files are
// written, read and pruned on a thread of the library's own, so a frame never waits for the disk; on quit
// whatever is queued is written first. The progress in the store is never touched. Kept across scene loads.
class ReplayLibrary : public eng::Component {
  public:
    static constexpr int kAttemptsKept = 20;

    ReplayLibrary();
    ~ReplayLibrary() override;

    // Makes the kept object holding the library for `directory` (created when first written).
    static ReplayLibrary& install(eng::Engine& engine, std::filesystem::path directory);

    const std::filesystem::path& directory() const { return directory_; }

    // Queues an attempt to be written (and to become the level's best if it is a faster win).
    void keep(replay::Replay replay);
    // Reads a level's best replay on the library's thread; `done` runs on the main thread at the
    // start of a later frame, with nothing when there is none or it is refused (a line is logged).
    void loadBest(int level, std::uint64_t contentHash,
                  std::function<void(std::optional<replay::Replay>)> done);
    // The same for the level's gold run (see GoldRun.h). One made for other content, or none, is
    // recorded again first by `makeGold` when it is set, still on the library's thread.
    void loadGold(int level, std::uint64_t contentHash,
                  std::function<void(std::optional<replay::Replay>)> done);
    // Records level's gold run into the file; gives up when the flag is set (the game is quitting).
    std::function<bool(int level, const std::filesystem::path& file, const std::atomic<bool>& cancel)>
        makeGold;
    // Blocks until everything queued so far is done: for quitting and tests.
    void flush();

    static std::filesystem::path bestFile(const std::filesystem::path& dir, int level);
    static std::filesystem::path goldFile(const std::filesystem::path& dir, int level);

    void onQuit() override;
    void onDestroy() override;

  private:
    void run();
    void stop();
    void write(const replay::Replay& replay, std::uint64_t sequence);
    void post(std::function<void()> job);
    void load(const std::filesystem::path& file, std::optional<replay::Replay> run, std::string refused,
              std::function<void(std::optional<replay::Replay>)> done);

    std::filesystem::path directory_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::atomic<bool> cancel_{false}; // set on quitting: a gold run being recorded is given up
    std::uint64_t sequence_ = 0;
    std::thread thread_;
};
