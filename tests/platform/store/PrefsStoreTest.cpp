#include "platform/store/PrefsStore.h"

#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using eng::Log;
using eng::PrefsStore;

// A file that cannot be opened gives an empty string, since the iterator of an unopened stream
// equals the end iterator at once. The damage test relies on this to treat a missing "-wal" file
// as empty.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The parent directory must exist already, because ofstream
// creates files but not directories.
void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The seed fixes the result, because the standard defines the sequence of mt19937 exactly; a
// failing damage case therefore fails with the same bytes on the next run. Each 32-bit output is
// cut down to its low byte.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string bytes(n, '\0');
    for (auto& c : bytes)
        c = static_cast<char>(rng());
    return bytes;
}

// Appends to the whole path instead of replacing the extension: "x.db" with "-wal" gives
// "x.db-wal", which is how SQLite names the write-ahead log beside a database.
fs::path sibling(const fs::path& file, const char* suffix) {
    return file.string() + suffix;
}

// Directory iteration has no defined order, so the result is sorted. A name sorts before any
// longer name that begins with it, which puts a moved database ahead of its own "-wal" file; the
// damage test depends on that when it takes front().
std::vector<fs::path> asideFiles(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with("prefs.db.corrupt-")) found.push_back(e.path());
    std::sort(found.begin(), found.end());
    return found;
}

// Adds each comparison as 0 or 1, so lines written to the same log under another prefix do not
// count.
std::size_t storeLines(const Log& log) {
    std::size_t n = 0;
    for (const auto& l : log.lines())
        n += l.starts_with("PrefsStore:");
    return n;
}

// Each test gets its own directory on the real disk, so that syncs, locks and renames are real.
class PrefsStoreFile : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps runs going on at the same time apart, and the suite and test names
        // do the same for tests within one run.
        std::string name =
            "prefs-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name();
        std::replace(name.begin(), name.end(), '/', '_'); // parameterised names hold a '/'
        dir_ = fs::temp_directory_path() / name;
        // Process ids get reused, so a directory left by an interrupted run could carry this very
        // name and hand the test an old database.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = dir_ / PrefsStore::kFileName;
    }
    // Runs after the test body has returned, when its local stores are already destroyed, so
    // nothing is written here after the removal.
    void TearDown() override { fs::remove_all(dir_); }

    // Uses file_ as it stands at the call, so a test can point it elsewhere before opening. Every
    // open adds to the same log, which is why a test that counts lines for a second open has to
    // clear it first.
    std::unique_ptr<PrefsStore> open() { return PrefsStore::open(file_, log_); }

    fs::path dir_;
    fs::path file_;
    Log log_;
};

// ---- what the game relies on, independent of the file

TEST(PrefsStoreSemantics, AbsentKeysReadAsTheirTypesDefault) {
    // A getter gives the same answer for a missing key as for a stored default, so hasKey is the
    // way to tell the two apart.
    auto store = PrefsStore::inMemory();
    EXPECT_EQ(store->getInt("HightScore"), 0);
    EXPECT_EQ(store->getFloat("CurVol"), 0.0f);
    EXPECT_EQ(store->getString("SoundOn"), "");
    EXPECT_FALSE(store->hasKey("HightScore"));
    EXPECT_FALSE(store->hasKey(""));
}

// Setting a key replaces both its type and its value, and reading never converts: the string "7"
// reads as 0 through getInt, not as 7.
TEST(PrefsStoreSemantics, AKeyHoldsOneTypeAndOtherTypesReadAsTheirDefaults) {
    auto store = PrefsStore::inMemory();
    store->setInt("k", 7);
    EXPECT_EQ(store->getInt("k"), 7);
    EXPECT_EQ(store->getFloat("k"), 0.0f);
    EXPECT_EQ(store->getString("k"), "");

    store->setString("k", "7");
    EXPECT_EQ(store->getInt("k"), 0);
    EXPECT_EQ(store->getString("k"), "7");

    store->setFloat("k", 1.5f);
    EXPECT_EQ(store->getString("k"), "");
    EXPECT_EQ(store->getFloat("k"), 1.5f);
    EXPECT_TRUE(store->hasKey("k"));
}

TEST(PrefsStoreSemantics, KeysMatchExactly) {
    auto store = PrefsStore::inMemory();
    store->setInt("currentVehicle", 3);
    EXPECT_FALSE(store->hasKey("currentVehicle0"));
    // One key is a prefix of the other, so a lookup or write that matched by prefix would let the
    // 4 below overwrite this 1.
    store->setInt("currentVehicle0", 1);
    store->setInt("currentVehicle", 4);
    EXPECT_EQ(store->getInt("currentVehicle0"), 1);
    EXPECT_EQ(store->getInt("currentVehicle"), 4);

    store->setString("SoundOn", "False");
    // These stand for case folding, trailing and leading spaces, and a shortened name.
    for (const char* other : {"soundon", "SOUNDON", "SoundOn ", " SoundOn", "SoundO"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(store->hasKey(other));
    }
}

// Storing "" must not act as a removal. The value alone cannot show this, since an absent key also
// reads as "", so hasKey carries the check.
TEST(PrefsStoreSemantics, AnEmptyStringIsAPresentValue) {
    auto store = PrefsStore::inMemory();
    store->setString("PP", "");
    EXPECT_TRUE(store->hasKey("PP"));
    EXPECT_EQ(store->getString("PP"), "");
}

TEST(PrefsStoreLocation, DefaultDirectoryFollowsXdgDataHomeThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // An absolute XDG_DATA_HOME wins; unset, empty and relative values fall back to .local/share
    // under HOME. "offroad" is appended in either case.
    const Case cases[] = {
        {"/data/user", "/home/p", "/data/user/offroad"},
        {nullptr, "/home/p", "/home/p/.local/share/offroad"},
        {"", "/home/p", "/home/p/.local/share/offroad"},
        {"relative/dir", "/home/p", "/home/p/.local/share/offroad"}, // relative values are ignored
    };
    // Copies the text, since the pointer from getenv may not survive a later setenv. An empty
    // optional keeps "unset" distinct from "set to nothing", which the restore at the end needs.
    auto saved = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto xdg = saved("XDG_DATA_HOME");
    const auto home = saved("HOME");
    auto put = [](const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    };
    // The environment belongs to the whole process, so the loop uses EXPECT and not ASSERT: a
    // failed case must still reach the lines that put the old values back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        put("XDG_DATA_HOME", c.xdg);
        put("HOME", c.home);
        EXPECT_EQ(PrefsStore::defaultDirectory(), fs::path(c.expected));
    }
    put("XDG_DATA_HOME", xdg ? xdg->c_str() : nullptr);
    put("HOME", home ? home->c_str() : nullptr);
}

// ---- the file

TEST_F(PrefsStoreFile, ValuesComeBackExactlyAfterReopening) {
    const std::vector<std::int32_t> ints = {std::numeric_limits<std::int32_t>::min(),
                                            std::numeric_limits<std::int32_t>::max(), 0, -1, 1};
    // Chosen for what a decimal or == based round trip would lose: the sign of zero, the smallest
    // denormal, the infinities and NaN. SQLite turns a NaN bound as a double into NULL, so that
    // entry does not come back by itself.
    const std::vector<float> floats = {0.1f,
                                       1.0f / 3.0f,
                                       0.0f,
                                       -0.0f,
                                       std::numeric_limits<float>::denorm_min(),
                                       std::numeric_limits<float>::max(),
                                       std::numeric_limits<float>::lowest(),
                                       std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity(),
                                       std::numeric_limits<float>::quiet_NaN()};
    // The explicit length 3 keeps the NUL inside "a\0b", which a C string would cut to "a". The
    // text with the quote would break a statement built by joining strings.
    const std::vector<std::string> strings = {"",
                                              "True",
                                              "na\xc3\xafve \xe2\x9c\x93",
                                              std::string("a\0b", 3),
                                              "'); DROP TABLE prefs; --",
                                              std::string(100000, 'x')};
    // The leading letter keeps the three lists apart: the first int is "i0" and the first float
    // "f0".
    auto key = [](char kind, std::size_t i) { return std::string(1, kind) + std::to_string(i); };
    {
        // The inner scope destroys this store before the next open, so the values below come from
        // the file and not from a live object.
        auto store = open();
        for (std::size_t i = 0; i < ints.size(); ++i)
            store->setInt(key('i', i), ints[i]);
        for (std::size_t i = 0; i < floats.size(); ++i)
            store->setFloat(key('f', i), floats[i]);
        for (std::size_t i = 0; i < strings.size(); ++i)
            store->setString(key('s', i), strings[i]);
        store->save();
    }
    auto store = open();
    for (std::size_t i = 0; i < ints.size(); ++i)
        EXPECT_EQ(store->getInt(key('i', i)), ints[i]) << i;
    // Compares bits, because NaN is unequal to itself and -0.0f equals 0.0f under ==.
    for (std::size_t i = 0; i < floats.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(store->getFloat(key('f', i))),
                  std::bit_cast<std::uint32_t>(floats[i]))
            << i;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        EXPECT_TRUE(store->hasKey(key('s', i)));
        EXPECT_EQ(store->getString(key('s', i)), strings[i]) << i;
    }
    EXPECT_EQ(store->getInt("f0"), 0) << "a float key must not read back as an int";
    EXPECT_EQ(storeLines(log_), 0u);
}

TEST_F(PrefsStoreFile, ATypeChangeIsSavedAsSuch) {
    {
        // The first save commits an integer row, so the second has to replace type and value
        // together for the string to read back.
        auto store = open();
        store->setInt("k", 5);
        store->save();
        store->setString("k", "five");
        store->save();
    }
    auto store = open();
    EXPECT_EQ(store->getInt("k"), 0);
    EXPECT_EQ(store->getString("k"), "five");
}

// A removed key is gone at once and, after a save, from the file; set again, it is back. The same
// value set again after a removal is a change too.
TEST_F(PrefsStoreFile, ARemovedKeyLeavesTheFileAndMayBeSetAgain) {
    {
        auto store = open();
        for (const char* k : {"gone", "back", "never saved", "kept"})
            store->setString(k, "x");
        store->save();
        for (const char* k : {"gone", "back", "no such key"})
            store->remove(k);
        store->setString("never saved", "y");
        store->remove("never saved");
        EXPECT_FALSE(store->hasKey("gone"));
        EXPECT_EQ(store->getString("gone"), "");
        ASSERT_TRUE(store->save());
        store->setString("back", "x");
        ASSERT_TRUE(store->save());
    }
    auto store = open();
    struct Case {
        const char* key;
        bool present;
    } cases[] = {
        {"gone", false}, {"back", true}, {"never saved", false}, {"kept", true}, {"no such key", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(store->hasKey(c.key), c.present) << c.key;
        EXPECT_EQ(store->getString(c.key), c.present ? "x" : "") << c.key;
    }
}

TEST_F(PrefsStoreFile, ClosingWritesWhatWasNeverSaved) {
    // Each ending takes the unique_ptr by reference so that one of them can reset it. With close()
    // the object lives on while the same file is opened again.
    const std::pair<const char*, std::function<void(std::unique_ptr<PrefsStore>&)>> endings[] = {
        {"close()", [](auto& s) { s->close(); }},
        {"destructor", [](auto& s) { s.reset(); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        // Without this the second round would find "unsaved" and "saved" already written by the
        // first, and would pass even if its own ending wrote nothing.
        fs::remove(file_);
        auto store = open();
        store->setInt("saved", 1);
        store->save();
        store->setInt("unsaved", 2);
        store->setString("saved", "changed after the save");
        end(store);
        // SQLite normally folds the log into the database and deletes it when the last connection
        // closes; a file of length zero is accepted as well.
        EXPECT_FALSE(fs::exists(sibling(file_, "-wal")) && fs::file_size(sibling(file_, "-wal")) > 0)
            << "closing leaves everything in the main file";

        auto again = open();
        EXPECT_EQ(again->getInt("unsaved"), 2);
        EXPECT_EQ(again->getString("saved"), "changed after the save");
    }
}

TEST_F(PrefsStoreFile, CloseTwiceIsHarmlessAndTheStoreStillAnswers) {
    auto store = open();
    store->setInt("HightScore", 40);
    store->close();
    store->close();
    // From here on the store works from memory only: the 41 set below is readable in this object,
    // save() does not carry it to the file, and the reopened store still has 40.
    EXPECT_FALSE(store->onDisk());
    EXPECT_EQ(store->getInt("HightScore"), 40);
    store->setInt("HightScore", 41);
    store->save();
    EXPECT_EQ(store->getInt("HightScore"), 41);
    store.reset();
    EXPECT_EQ(open()->getInt("HightScore"), 40);
}

// Counted in commits, not in log size: the checkpointer writes to the log on its own now and then.
TEST_F(PrefsStoreFile, SaveWithNothingChangedCommitsNothing) {
    auto store = open();
    store->setInt("HightScore", 10);
    store->setString("SoundOn", "True");
    store->setFloat("CurVol", 0.5f);
    store->save();
    // Three changed keys and one save make one commit, so changes are gathered until save() and
    // not written key by key.
    ASSERT_EQ(store->commitCount(), 1u);

    store->save();
    store->setInt("HightScore", 10); // the same values again, as the coin counter does every frame
    store->setString("SoundOn", "True");
    store->setFloat("CurVol", 0.5f);
    store->save();
    EXPECT_EQ(store->commitCount(), 1u);

    // Going from 0.5 to 0.0 makes the second commit and from 0.0 to -0.0 the third. A change test
    // using == would miss the last step and stop at 2.
    store->setFloat("CurVol", 0.0f);
    store->save();
    store->setFloat("CurVol", -0.0f); // equal to 0.0 by ==, but a different value to keep
    store->save();
    EXPECT_EQ(store->commitCount(), 3u);
}

TEST_F(PrefsStoreFile, SavedValuesSurviveTheProcessBeingKilled) {
    // Enough saves that the background checkpoints and log restarts run in between.
    constexpr int kSaves = 3000;
    // The child uses this pipe to say that its saves are done; killing it earlier would make the
    // expected values depend on timing.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Forks before the parent opens a store, because a SQLite connection must not be carried
    // across a fork.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        Log log;
        auto store = PrefsStore::open(file_, log);
        for (int i = 1; i <= kSaves; ++i) {
            store->setInt("HightScore", i);
            // Adds a new key on every hundredth save, so 3000 saves leave ML1 to ML30 and the
            // parent can check rows written early as well as the last one.
            if (i % 100 == 0) store->setString("ML" + std::to_string(i / 100), "1");
            store->save();
        }
        store->setFloat("CurVol", 0.75f);
        store->save();
        const char ok = store->onDisk() ? 'y' : 'n';
        // _exit leaves at once. Returning would take the child into the fixture's TearDown, which
        // deletes the directory the parent is about to examine.
        if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    // The parent has closed its own copy of the write end, so if the child dies early the read
    // returns 0 instead of blocking for good.
    char answer = 0;
    const auto got = ::read(ready[0], &answer, 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    // The child is killed and reaped before the pipe result is asserted, so a failed check does
    // not leave it sleeping in pause(). SIGKILL cannot be caught, so no destructor or close() gets
    // to finish the work there.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(got, 1) << "the child died before it had saved";
    ASSERT_EQ(answer, 'y');
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    auto store = open();
    EXPECT_EQ(store->getInt("HightScore"), kSaves);
    EXPECT_EQ(store->getFloat("CurVol"), 0.75f);
    for (int n = 1; n <= kSaves / 100; ++n)
        EXPECT_EQ(store->getString("ML" + std::to_string(n)), "1") << n;
    EXPECT_EQ(storeLines(log_), 0u);
}

// Frames the log holds since it last started over: those after its header that carry the header's
// salts (a restart changes them, so frames left from before no longer count).
std::size_t liveLogFrames(const fs::path& wal) {
    std::ifstream in(wal, std::ios::binary);
    char header[32];
    if (!in.read(header, sizeof header)) return 0;
    auto be32 = [](const char* p) {
        return std::uint32_t(static_cast<unsigned char>(p[0])) << 24u |
               std::uint32_t(static_cast<unsigned char>(p[1])) << 16u |
               std::uint32_t(static_cast<unsigned char>(p[2])) << 8u | static_cast<unsigned char>(p[3]);
    };
    const std::uint32_t pageSize = be32(header + 8);
    std::size_t frames = 0;
    for (char frame[24]; in.read(frame, sizeof frame); ++frames) {
        if (std::memcmp(frame + 8, header + 16, 8) != 0) break;
        in.seekg(pageSize, std::ios::cur);
    }
    return frames;
}

TEST_F(PrefsStoreFile, TheLogIsStartedOverSoItStaysSmall) {
    auto store = open();
    const fs::path wal = sibling(file_, "-wal");
    int value = 0;
    for (int cycle = 0; cycle < 4; ++cycle) {
        // Saves back to back leave the checkpointer no quiet spell, so the log grows meanwhile...
        for (int i = 0; i < 1500; ++i) { // well past the size that wakes the checkpointer
            store->setInt("HightScore", ++value);
            store->save();
        }
        // ...and starts over once they stop, with no save to prompt it. A log shorter than 256 KiB
        // may wait for the next saves.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (liveLogFrames(wal) > 64 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_LE(liveLogFrames(wal), 64u) << "cycle " << cycle;
    }
    // The file keeps its largest size, one burst's log; without restarts it would hold all 6000
    // commits, about 25 MB.
    EXPECT_LT(fs::file_size(wal), 8u * 1024 * 1024);
    store.reset();
    EXPECT_EQ(open()->getInt("HightScore"), value);
}

TEST_F(PrefsStoreFile, TheFilesAreTheUsersAlone) {
    // Neither parent directory exists, so open() has to create both.
    file_ = dir_ / "not" / "yet" / PrefsStore::kFileName;
    auto store = open();
    store->setInt("HightScore", 1);
    store->save();
    // The log is checked while the store is still open, since closing would normally remove it.
    for (const auto& p : {file_, sibling(file_, "-wal")}) {
        SCOPED_TRACE(p.string());
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        // The mask drops the file type bits; 0600 is read and write for the owner and nothing for
        // group or others.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST_F(PrefsStoreFile, ARowThatDoesNotMatchItsTypeIsSkippedWithALogLine) {
    {
        // Opening and closing a store first creates the table that the raw inserts below need, and
        // gives one sound row to compare with.
        auto store = open();
        store->setInt("good", 1);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    // The columns are key, type and value, with 1 for int, 2 for float and 3 for string.
    // 4294967296 is 2 to the 32nd, which would turn into 0 if cut to 32 bits, and 1e300 is far
    // above the largest float, about 3.4e38.
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO prefs VALUES('int as text', 1, 'seven');"
                           "INSERT INTO prefs VALUES('int too wide', 1, 4294967296);"
                           "INSERT INTO prefs VALUES('unknown type', 9, 1);"
                           "INSERT INTO prefs VALUES('float as text', 2, '1.5');"
                           "INSERT INTO prefs VALUES('float too wide', 2, 1e300);"
                           "INSERT INTO prefs VALUES('null string', 3, NULL);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    auto store = open();
    // A bad row costs only itself: the file is not treated as damaged, and its good row is still
    // read.
    EXPECT_TRUE(store->onDisk());
    EXPECT_EQ(store->getInt("good"), 1);
    for (const char* bad :
         {"int as text", "int too wide", "unknown type", "float as text", "float too wide", "null string"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(store->hasKey(bad));
        EXPECT_TRUE(log_.containsSubstring(std::string("ignoring key \"") + bad + "\""));
    }
    store->setInt("int as text", 3); // a skipped key can be written again
    store.reset();
    EXPECT_EQ(open()->getInt("int as text"), 3);
}

// ---- damaged files

struct Damage {
    // Also becomes the last part of the test's name, so it must be unique among the cases and made
    // of letters, digits or underscores.
    const char* name;
    // Called before any store is opened on the path, in a directory that SetUp has just emptied,
    // so it must create what it damages.
    std::function<void(const fs::path& file)> apply;
};

// GoogleTest finds this by argument lookup in the namespace of Damage; without it a failing case
// would be shown as raw bytes.
void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

class PrefsStoreDamaged : public PrefsStoreFile, public ::testing::WithParamInterface<Damage> {};

TEST_P(PrefsStoreDamaged, IsMovedAsideAndTheStoreStartsEmpty) {
    GetParam().apply(file_);
    // Taken before open(), which moves the evidence away. A directory has no bytes to read, so
    // only its kind is compared later.
    const bool wasDirectory = fs::is_directory(file_);
    const std::string original = wasDirectory ? "" : readFile(file_);
    const std::string originalWal = readFile(sibling(file_, "-wal"));

    auto store = open();
    EXPECT_TRUE(store->onDisk());
    EXPECT_FALSE(store->hasKey("HightScore"));
    EXPECT_EQ(storeLines(log_), 1u);
    EXPECT_TRUE(log_.containsSubstring("moved it to")) << (log_.lines().empty() ? "" : log_.lines().front());

    const auto aside = asideFiles(dir_);
    ASSERT_FALSE(aside.empty());
    // The shortest name sorts first, so this is the moved database and not the "-wal" file moved
    // with it.
    const fs::path moved = aside.front();
    EXPECT_TRUE(log_.containsSubstring(moved.string()));
    EXPECT_EQ(fs::is_directory(moved), wasDirectory);
    if (!wasDirectory) {
        // Compares inside EXPECT_TRUE so that a mismatch does not print kilobytes of binary data,
        // as EXPECT_EQ would.
        EXPECT_TRUE(readFile(moved) == original) << "the damaged file is moved as it was";
    }
    if (!originalWal.empty()) {
        EXPECT_TRUE(readFile(sibling(moved, "-wal")) == originalWal) << "its log moves with it, untouched";
    }

    store->setInt("HightScore", 5);
    store.reset();
    // Drops the report of the first open, so the count of 0 below speaks for the new file alone.
    log_.clear();
    EXPECT_EQ(open()->getInt("HightScore"), 5);
    EXPECT_EQ(storeLines(log_), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PrefsStoreDamaged,
    ::testing::Values(Damage{"RandomBytes", [](const fs::path& f) { writeFile(f, randomBytes(8192, 1)); }},
                      Damage{"RandomBytesWithALog",
                             [](const fs::path& f) {
                                 writeFile(f, randomBytes(8192, 2));
                                 writeFile(sibling(f, "-wal"), randomBytes(4096 + 32, 3));
                             }},
                      Damage{"AGoodHeaderOverATornPage",
                             [](const fs::path& f) {
                                 {
                                     // A log of its own keeps anything written while preparing the
                                     // file out of the fixture's log, where exactly one line is
                                     // expected.
                                     Log log;
                                     auto store = PrefsStore::open(f, log);
                                     for (int i = 0; i < 50; ++i)
                                         store->setInt("key" + std::to_string(i), i);
                                 }
                                 // The store is closed by now, so its rows are in the main file.
                                 // Bytes 4096 to 8191 are overwritten and the first 4096 stay
                                 // valid, so looking at the header alone would not reveal the
                                 // damage.
                                 std::string bytes = readFile(f);
                                 ASSERT_GE(bytes.size(), 8192u);
                                 bytes.replace(4096, 4096, randomBytes(4096, 4));
                                 writeFile(f, bytes);
                             }},
                      Damage{"ADirectoryInItsPlace",
                             [](const fs::path& f) { fs::create_directories(f / "x"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsStoreFile, WithNowhereToWriteItKeepsValuesInMemory) {
    // A regular file in the place of a parent directory makes creating the path fail even for
    // root, which removing write permission would not.
    writeFile(dir_ / "blocker", "a file where the directory should be");
    file_ = dir_ / "blocker" / PrefsStore::kFileName;
    auto store = open();
    EXPECT_FALSE(store->onDisk());
    EXPECT_EQ(storeLines(log_), 1u);
    EXPECT_TRUE(log_.containsSubstring("in memory only"));
    store->setInt("HightScore", 3);
    store->save();
    EXPECT_EQ(store->getInt("HightScore"), 3);
    // save() is accepted without a file but does not count as a commit.
    EXPECT_EQ(store->commitCount(), 0u);
}

} // namespace
