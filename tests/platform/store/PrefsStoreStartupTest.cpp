// The machines a player really has: a full disk, files and folders that cannot be written, a file
// another program holds, a second copy of the game, one flipped byte. Each case says what is kept
// and what the player is told. Runs in a child process, as `nobody` where a case needs permissions
// to count (root ignores them).
#include "platform/store/PrefsStore.h"

#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using eng::Log;
using eng::PrefsStore;
using Trouble = PrefsStore::Trouble;

// Serves as both user id and group id when the child gives up root.
constexpr uid_t kNobody = 65534;

// Binary mode keeps the bytes unchanged for exact comparison. A file that cannot be opened reads
// as an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole content; anything longer that was there before is cut off.
void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Gives the first column of the first row. "cannot open" also comes back when the statement cannot
// be prepared or yields no row. The connection is read-only, so checking a damaged file does not
// alter it.
std::string pragma(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    std::string answer = "cannot open";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            answer = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
    }
    // SQLite usually hands out a handle even when opening fails, so it is closed on both paths;
    // closing a null one does nothing.
    sqlite3_close(db);
    return answer;
}

// What the child saw, sent back whole through a pipe.
struct Report {
    // Stays -1 if the child sent nothing, which differs from the 0 or 500 that the cases expect.
    int hightScore = -1;
    int levels = 0; // ML2..ML5 read as open
    Trouble trouble = Trouble::None;
    bool saved = false;  // the save made with the trouble in place
    bool closed = false; // close() after the cause went away
    bool lost = false;
    double openMs = 0;
    // Fixed arrays, because the struct crosses the pipe as raw bytes and a std::string would carry
    // a pointer into the child's memory. Longer text is cut off by snprintf.
    char notice[256] = {};
    char log[2048] = {}; // the store's lines, for a failure's message
};

// The cases at the end fill this by position, so adding or moving a member means changing every
// one of them.
struct Case {
    const char* name;
    bool needsRoot = false; // foreign owner, a real small file system
    bool asNobody = false;  // when root
    // Before the game starts (in the parent, as root when root); `dir` holds the saved game.
    std::function<void(const fs::path& dir)> before;
    // In the child, with the store open: takes the cause away.
    std::function<void(const fs::path& dir)> fix;
    // Expected.
    int hightScore; // read at the start; 500 is the saved game's
    int levels;     // of the four open levels
    Trouble trouble;
    const char* told; // part of the notice
    bool movedAside;
    bool changeLands; // the change made meanwhile is in the file afterwards
};

// Found by GoogleTest through the argument's namespace; it prints the case's name in place of a
// dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class PrefsStoreStartup : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        // Process id and case name keep parallel runs and different cases out of each other's
        // folders.
        dir_ =
            fs::temp_directory_path() / ("prefs-start-" + std::to_string(::getpid()) + "-" + GetParam().name);
        cleanup();
        fs::create_directories(dir_);
        ::chmod(dir_.c_str(), 0755);
        file_ = dir_ / PrefsStore::kFileName;
    }
    void TearDown() override { cleanup(); }
    void cleanup() {
        // Unmounting comes before removal, since a mount point cannot be deleted; FullDisk leaves
        // one, and for the other cases the call just fails. The mode is then restored, because
        // files cannot be removed from a folder without write permission.
        if (!fs::exists(dir_)) return;
        ::umount2(dir_.c_str(), MNT_DETACH);
        std::error_code ec;
        ::chmod(dir_.c_str(), 0755);
        fs::remove_all(dir_, ec);
    }

    // Writes seven values: the score, four levels, the volume and the sound switch. The
    // FlippedByte case expects that same number in its notice, so the two change together.
    void saveAGame() {
        Log log;
        auto store = PrefsStore::open(file_, log);
        store->setInt("HightScore", 500);
        for (int n = 2; n <= 5; ++n)
            store->setInt("ML" + std::to_string(n), 1);
        store->setFloat("CurVol", 0.5f);
        store->setString("SoundOn", "True");
        // A failed ASSERT leaves only this function; the test body notices it through
        // HasFatalFailure before it goes on.
        ASSERT_TRUE(store->close());
    }

    // Plays one short session in a forked child and returns what it saw. The child opens the
    // store, reads, changes the score and saves while the trouble lasts, then lets `fix` remove
    // the cause and closes. It leaves through _exit, so the test framework's own cleanup and
    // output buffers are not run twice.
    Report play(const Case& c, bool asNobody) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return {};
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            // The group goes first: once the user id is no longer root's, the process may not
            // change its group.
            if (asNobody && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(3);
            Report r;
            Log log;
            const auto start = std::chrono::steady_clock::now();
            auto store = PrefsStore::open(file_, log);
            // Printed for information; no check depends on the time.
            r.openMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            r.hightScore = store->getInt("HightScore");
            // Counts the levels that read as exactly 1, so a lost or renamed key lowers the sum by
            // one.
            for (int n = 2; n <= 5; ++n)
                r.levels += store->getInt("ML" + std::to_string(n)) == 1;
            r.trouble = store->trouble();
            std::snprintf(r.notice, sizeof r.notice, "%s", store->notice().c_str());
            // Differs from the saved 500, so a later read shows whether this change reached the
            // file.
            store->setInt("HightScore", 600);
            r.saved = store->save();
            if (c.fix) c.fix(dir_);
            // Second chance for the change: with the cause gone, close() can still write what
            // save() could not.
            r.closed = store->close();
            r.lost = store->savesLost();
            std::string lines;
            for (const auto& l : log.lines())
                lines += l + "\n";
            std::snprintf(r.log, sizeof r.log, "%s", lines.c_str());
            // The report is under 4096 bytes, which a Linux pipe takes in one piece, so a single
            // write and a single read are enough.
            const bool ok = ::write(pipeFds[1], &r, sizeof r) == sizeof r;
            ::_exit(ok ? 0 : 4);
        }
        ::close(pipeFds[1]);
        Report r;
        // The parent has closed its own write end, so a child that dies early ends this read with
        // too few bytes instead of leaving it waiting forever.
        const bool got = ::read(pipeFds[0], &r, sizeof r) == sizeof r;
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Exit status 3 means the child could not change user, 4 that it could not send the
        // report.
        EXPECT_TRUE(got && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed";
        return r;
    }

    fs::path dir_;
    fs::path file_;
};

TEST_P(PrefsStoreStartup, KeepsWhatWasSavedAndTellsThePlayer) {
    const Case& c = GetParam();
    const bool root = ::geteuid() == 0;
    if (c.needsRoot && !root) GTEST_SKIP() << "needs root (to mount or to own a file as another user)";
    if (c.asNobody && root) {
        ::chown(dir_.c_str(), kNobody, kNobody);
    }
    saveAGame();
    // The save was made as root, so its files belong to root even in a folder given to `nobody`;
    // they are handed over one by one.
    if (c.asNobody && root)
        for (const auto& e : fs::directory_iterator(dir_))
            ::chown(e.path().c_str(), kNobody, kNobody);
    if (c.before) c.before(dir_);
    // ASSERT and GTEST_SKIP inside `before` return from that lambda alone, so the test has to stop
    // itself here.
    if (HasFatalFailure() || IsSkipped()) return;
    // Taken after `before`, so it is the state the game finds, including any damage or new mount.
    const std::string original = readFile(file_);

    // Without root the child simply keeps the current user, for whom file permissions already
    // count.
    const Report r = play(c, c.asNobody && root);
    // Attaches the child's log lines to any failure below, as its own output would not explain
    // one.
    SCOPED_TRACE(r.log);
    std::printf("%s: opened in %.1f ms; told \"%s\"\n", c.name, r.openMs, r.notice);

    EXPECT_EQ(r.hightScore, c.hightScore);
    EXPECT_EQ(r.levels, c.levels);
    EXPECT_EQ(r.trouble, c.trouble);
    EXPECT_NE(std::string(r.notice).find(c.told), std::string::npos) << r.notice;
    if (c.trouble != Trouble::None) {
        EXPECT_FALSE(r.saved) << "a save that did not reach the file says so";
    }

    // What is on the disk afterwards.
    ::chmod(dir_.c_str(), 0755);
    ::chmod(file_.c_str(), 0644);
    bool aside = false;
    for (const auto& e : fs::directory_iterator(dir_))
        aside |= e.path().filename().string().starts_with("prefs.db.corrupt-");
    EXPECT_EQ(aside, c.movedAside);
    // Applies to OwnedByAnotherUser, the one case where the file is neither set aside nor expected
    // to change.
    if (!c.movedAside && !c.changeLands) {
        EXPECT_TRUE(readFile(file_) == original) << "the file is left exactly as it was";
    }
    // The two answers must be opposites: a change is either in the file or reported as lost, never
    // both or neither.
    EXPECT_EQ(r.closed, c.changeLands);
    EXPECT_EQ(r.lost, !c.changeLands);
    Log log;
    auto after = PrefsStore::open(file_, log);
    // The parent reads the file itself, so this checks the disk and not what the child claimed.
    // 600 is the child's change, 500 the game saved before it.
    EXPECT_EQ(after->getInt("HightScore"), c.changeLands ? 600 : 500);
    EXPECT_EQ(after->getFloat("CurVol"), 0.5f);
    EXPECT_EQ(after->getString("SoundOn"), "True");
}

TEST(PrefsStoreTwoCopies, TheSecondPlaysWithTheSavesButNeverOverwritesTheFirstsProgress) {
    const fs::path dir = fs::temp_directory_path() / ("prefs-two-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const fs::path file = dir / PrefsStore::kFileName;
    Log firstLog, secondLog;
    auto first = PrefsStore::open(file, firstLog);
    first->setInt("HightScore", 100);
    ASSERT_TRUE(first->save());

    const auto start = std::chrono::steady_clock::now();
    // The first store is still open here, and that is what makes the second one a second copy.
    auto second = PrefsStore::open(file, secondLog);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("A second copy opened in %.1f ms; told \"%s\"\n", ms, second->notice().c_str());
    EXPECT_EQ(second->getInt("HightScore"), 100) << "it plays with what the first has saved";
    EXPECT_EQ(second->trouble(), Trouble::OtherGame);
    EXPECT_EQ(second->notice(), "Progress cannot be saved: another copy of the game is using the same saves");

    first->setInt("HightScore", 140);
    EXPECT_TRUE(first->save());
    // Written after the first copy's 140, so if it reached the file the last check would read 120.
    second->setInt("HightScore", 120);
    EXPECT_FALSE(second->save());
    EXPECT_FALSE(second->close());
    EXPECT_TRUE(second->savesLost());
    EXPECT_TRUE(first->close());

    Log log;
    auto after = PrefsStore::open(file, log);
    EXPECT_EQ(after->getInt("HightScore"), 140);
    EXPECT_EQ(after->trouble(), Trouble::None) << "the first copy's lock went with it";
    // Releases the store and its file before the folder is deleted.
    after.reset();
    fs::remove_all(dir);
}

// Holds the file's write lock from another connection, as another program would.
sqlite3* holder = nullptr;

INSTANTIATE_TEST_SUITE_P(
    Cases, PrefsStoreStartup,
    ::testing::Values(
        Case{"FullDisk", true, false,
             [](const fs::path& dir) {
                 // The saved game moves onto a small file system, which is then filled.
                 const fs::path keep = dir.string() + ".keep";
                 fs::remove_all(keep);
                 fs::rename(dir, keep);
                 fs::create_directories(dir);
                 if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k") != 0)
                     GTEST_SKIP() << "cannot mount a small file system: " << std::strerror(errno);
                 for (const auto& e : fs::directory_iterator(keep))
                     fs::copy(e.path(), dir / e.path().filename());
                 fs::remove_all(keep);
                 std::ofstream fill(dir / "filler", std::ios::binary);
                 const std::string block(4096, 'x');
                 while (fill.write(block.data(), block.size()))
                     ;
             },
             [](const fs::path& dir) { fs::remove(dir / "filler"); }, 500, 4, Trouble::DiskFull,
             "Progress cannot be saved: the disk is full", false, true},
        Case{"ReadOnlyFile", false, true,
             [](const fs::path& dir) { ::chmod((dir / "prefs.db").c_str(), 0444); },
             [](const fs::path& dir) {
                 // As a player would: every file of the save (its log index was made read-only too).
                 for (const auto& e : fs::directory_iterator(dir))
                     ::chmod(e.path().c_str(), 0644);
             },
             500, 4, Trouble::ReadOnly, "Progress cannot be saved", false, true},
        Case{"ReadOnlyFolder", false, true, [](const fs::path& dir) { ::chmod(dir.c_str(), 0555); },
             [](const fs::path& dir) { ::chmod(dir.c_str(), 0755); }, 500, 4, Trouble::ReadOnly,
             "Progress cannot be saved: the save file or its folder is read-only", false, true},
        Case{"LockedByAnotherProgram", false, false,
             [](const fs::path& dir) {
                 ASSERT_EQ(sqlite3_open((dir / "prefs.db").c_str(), &holder), SQLITE_OK);
                 ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE; INSERT INTO prefs VALUES('other', 1, 1)",
                                        nullptr, nullptr, nullptr),
                           SQLITE_OK);
             },
             [](const fs::path&) {
                 sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
                 sqlite3_close(holder);
                 holder = nullptr;
             },
             500, 4, Trouble::Locked, "Progress cannot be saved: the save file is locked by another program",
             false, true},
        Case{"OwnedByAnotherUser",
             true,
             true,
             [](const fs::path& dir) {
                 ::chown((dir / "prefs.db").c_str(), 0, 0); // root's, and root's alone
                 ::chmod((dir / "prefs.db").c_str(), 0600);
             },
             {},
             0,
             0,
             Trouble::NoPermission,
             "Saved progress cannot be read (permission denied)",
             false,
             false},
        Case{"FlippedByte",
             false,
             false,
             [](const fs::path& dir) {
                 // A key's first letter changed: every page still reads, but the keys are out of order.
                 const fs::path file = dir / "prefs.db";
                 std::string bytes = readFile(file);
                 const auto at = bytes.find("ML3");
                 ASSERT_NE(at, std::string::npos);
                 bytes[at] = 'z';
                 writeFile(file, bytes);
                 ASSERT_EQ(pragma(file, "PRAGMA quick_check"), "ok") << "a fault the quick check misses";
                 ASSERT_NE(pragma(file, "PRAGMA integrity_check"), "ok");
             },
             {},
             500,
             3,
             Trouble::None,
             "The save file was damaged and has been set aside: 7 saved values were recovered",
             true,
             true},
        // A damaged header that makes SQLite open the file read-only, though nothing about it is.
        Case{"ReadOnlyOnlyByItsHeader",
             false,
             false,
             [](const fs::path& dir) {
                 const fs::path file = dir / "prefs.db";
                 std::string bytes = readFile(file);
                 ASSERT_GT(bytes.size(), 18u);
                 bytes[18] = char(0xfd);
                 writeFile(file, bytes);
             },
             {},
             500,
             4,
             Trouble::None,
             "The save file was damaged and has been set aside: 7 saved values were recovered",
             true,
             true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
