#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace eng {

class Log;

// Ints, floats and strings by case-sensitive key, one type per key, kept in one SQLite file.
// Main thread only. Reads never touch the disk; save() appends the changed keys to the WAL without
// syncing, and a background thread checkpoints (and syncs) behind it, so a frame never waits for the disk.
//
// One game per data directory: the store holds a lock on the directory while it is open. A file is
// moved aside only when SQLite says it is damaged; a file that is merely locked, read-only, on a full
// disk or not ours to write keeps its place and its contents, and what could be read is played with.
class PrefsStore {
  public:
    // Why saves are not reaching the disk right now.
    enum class Trouble { None, DiskFull, ReadOnly, NoPermission, OtherGame, Locked, DiskError };

    // Never fails: a damaged file is moved aside (what still reads is carried over) and replaced by a
    // new one; a file that cannot be written is read and kept as it is, and saves are retried; if
    // nothing can be read the store keeps its values in memory for this run and never writes the file.
    // Every such decision is one line in `log`, which must outlive the store.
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
    // The key is there and holds a string (an empty one included).
    bool holdsString(std::string_view key) const;
    // The key and its value leave the file at the next save; until then it reads as absent.
    void remove(std::string_view key);

    // Commits every changed key in one transaction; does nothing at all when nothing changed.
    // True when every change is in the file: it then survives the process being killed. On false the
    // changes are kept and tried again at the next save and when the store closes.
    bool save();
    // Saves, checkpoints the WAL into the file with a sync and closes the file. Idempotent; afterwards
    // the store still answers reads and takes writes, in memory only. True when nothing was left unsaved.
    bool close();

    // Transactions written to the file so far.
    std::uint64_t commitCount() const { return commits_; }
    // Saves go to a file and the last one reached it.
    bool onDisk() const;
    Trouble trouble() const { return trouble_; }
    // What the player should be told about the saves, in plain words; empty when all is well.
    // `noticeSerial` changes whenever the text does, so a screen can show each notice once.
    const std::string& notice() const { return notice_; }
    std::uint64_t noticeSerial() const { return noticeSerial_; }
    // A save was asked for that never reached the file (known for certain once closed).
    bool savesLost() const { return lost_; }

  private:
    struct Disk;
    using Value = std::variant<std::int32_t, float, std::string>;
    struct Entry {
        Value value;
        bool dirty = false;
        bool removed = false; // gone once saved; reads as absent
    };
    using Map = std::map<std::string, Entry, std::less<>>;

    PrefsStore();
    template <class T> const T* find(std::string_view key) const;
    template <class Same, class Make> void put(std::string_view key, Same same, Make make);
    void markDirty(Map::iterator it);
    void start();
    bool lockDirectory(std::string& why);
    void unlockDirectory();
    bool connect(bool firstTime);
    // The steps of connecting (PrefsStore.cpp).
    struct Opening;
    Opening openForSaving();
    std::optional<bool> readAtStart(Opening& opening);
    void refuseUnreadable(Trouble trouble, const std::string& error, bool existed);
    bool appearedMeanwhile(Opening& opening);
    bool startSaving(Opening& opening);
    void readOnlyCopy(const std::string& why);
    void setTrouble(Trouble t, bool valuesRead);
    bool writeDirty();
    void forgetWritten();
    void moveAsideAndRecover(const std::string& why);
    void markAllDirty();

    Map entries_;
    std::vector<Map::iterator> dirty_;
    std::uint64_t commits_ = 0;
    std::unique_ptr<Disk> disk_;

    std::filesystem::path file_; // empty for a store in memory only
    Log* log_ = nullptr;
    int lockFd_ = -1;
    Trouble trouble_ = Trouble::None;
    bool valuesRead_ = true; // false: the file could not be read, so it is never written this run
    bool retry_ = false;     // saves go on being tried (a reconnect, when there is no writable connection)
    std::chrono::steady_clock::time_point nextReconnect_{};
    std::string notice_;
    std::string recovered_; // the damage notice, shown while nothing else is wrong
    std::uint64_t noticeSerial_ = 0;
    bool failing_ = false; // logged once per run of failures, not once per frame
    bool hadFile_ = false; // the file was read (or made) this run
    bool lost_ = false;
    bool closed_ = false;
};

} // namespace eng
