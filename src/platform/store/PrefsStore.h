#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace eng {

class Log;

// Ints, floats and strings by case-sensitive key, one type per key, kept in one SQLite file.
// Main thread only. Reads never touch the disk; save() appends the changed keys to the WAL without
// syncing, and a background thread checkpoints (and syncs) behind it, so a frame never waits for the disk.
class PrefsStore {
  public:
    // Never fails: a damaged file is moved aside and replaced by an empty one; if no file can be used
    // the store keeps its values in memory for this run. Every such decision is one line in `log`,
    // which must outlive the store.
    static std::unique_ptr<PrefsStore> open(const std::filesystem::path& file, Log& log);
    static std::unique_ptr<PrefsStore> inMemory();
    // $XDG_DATA_HOME/offroad, else ~/.local/share/offroad.
    static std::filesystem::path defaultDirectory();
    static constexpr const char* kFileName = "prefs.db";

    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;
    ~PrefsStore();

    // A key that is absent, or holds another type, reads as that type's default.
    int getInt(std::string_view key) const;
    float getFloat(std::string_view key) const;
    std::string getString(std::string_view key) const;
    // Writing with another type replaces both value and type.
    void setInt(std::string_view key, int v);
    void setFloat(std::string_view key, float v);
    void setString(std::string_view key, std::string_view v);
    bool hasKey(std::string_view key) const;

    // Commits every changed key in one transaction; does nothing at all when nothing changed.
    // Once it returns, the values survive the process being killed.
    void save();
    // Saves, checkpoints the WAL into the file with a sync and closes the file. Idempotent; afterwards
    // the store still answers reads and takes writes, in memory only.
    void close();

    // Transactions written to the file so far.
    std::uint64_t commitCount() const { return commits_; }
    bool onDisk() const { return disk_ != nullptr; }

  private:
    struct Disk;
    using Value = std::variant<std::int32_t, float, std::string>;
    struct Entry {
        Value value;
        bool dirty = false;
    };
    using Map = std::map<std::string, Entry, std::less<>>;

    PrefsStore();
    template <class T> const T* find(std::string_view key) const;
    template <class Same, class Make> void put(std::string_view key, Same same, Make make);
    void markDirty(Map::iterator it);

    Map entries_;
    std::vector<Map::iterator> dirty_;
    std::uint64_t commits_ = 0;
    std::unique_ptr<Disk> disk_;
};

} // namespace eng
