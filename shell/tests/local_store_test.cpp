/*
 * Runs the on-disk key-value store against real SQLite files in a temporary folder of each test's
 * own. Tests go through the store's handle, let it go out of scope where the database must be
 * closed, then reopen it or inspect the files directly. A fixed time is passed to each opening, so
 * the name given to a damaged file that is moved away is known beforehand, and the log tells
 * whether that happened. The last test forks a writer, kills it, and learns through a pipe which
 * writes had returned.
 */
#include "tq/shell/local_store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using tq::shell::LocalStore;
using tq::shell::LocalStoreEntry;
using tq::shell::SetAsideLog;

// 2026-12-17 02:15:00 UTC.
const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1797473700));
// Follows from the time above, written as UTC: changing one means changing the other.
const std::string aside_name = "local-store.db.corrupt-20261217T021500Z";

class LocalStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep test processes that run side by side out of each
        // other's folders.
        dir_ = fs::temp_directory_path() / ("tq-local-store-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears leftovers of an earlier process with the same id. The folder is not created here,
        // so a test that starts with open() also shows that the store makes it.
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    LocalStore open() {
        auto store = LocalStore::open(dir_, log_, when);
        // ASSERT macros return without a value, so they cannot be used in a function with a
        // result; ADD_FAILURE records the error instead.
        if (!store) ADD_FAILURE() << store.error();
        return std::move(store).value();
    }
    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void put(const fs::path& path, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the caller goes on.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    static unsigned mode(const fs::path& path) {
        struct stat st {};
        // 01000 lies outside the 0777 mask, so a path that cannot be examined never equals an
        // expected mode.
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
    }

    fs::path dir_;
    SetAsideLog log_;
};

TEST(LocalStoreKeys, TheKeyRule) {
    struct Case {
        std::string key;
        bool valid;
    };
    // Lengths 200 and 201 sit on either side of the limit. The key with a NUL gives its length,
    // since the literal alone would end after "a".
    const Case cases[] = {
        {"a", true},
        {"tq-manager:live/sessions.v2_x", true},
        {std::string(200, 'k'), true},
        {"..", true},  // a key is never a path, so dots are plain characters
        {"", false},
        {std::string(201, 'k'), false},
        {"a b", false},
        {"a%", false},
        {"a*", false},
        {"a'--", false},
        {"a\\b", false},
        {std::string("a\0b", 3), false},
        {"\xc3\xa9", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tq::shell::valid_local_store_key(c.key), c.valid) << c.key;
        // A prefix follows the key rule with one exception: it may be empty, which selects the
        // whole store.
        EXPECT_EQ(tq::shell::valid_local_store_prefix(c.key), c.valid || c.key.empty()) << c.key;
    }
}

TEST_F(LocalStoreTest, WritesReadsAndRemoves) {
    {
        auto store = open();
        EXPECT_EQ(store.read("missing").value(), std::nullopt);
        ASSERT_TRUE(store.write({{"b", "two"}, {"a", "one"}, {"empty", ""}, {"a", "one again"}}));
        EXPECT_EQ(store.read("a").value(), "one again") << "the last entry of a key in one write wins";
        EXPECT_EQ(store.read("empty").value(), "") << "an empty text is a value, not a missing key";
        ASSERT_TRUE(store.write(
            {{"b", std::string("text with \"quotes\", '; DROP TABLE entries; --\n\xe2\x82\xac")}}));
    }
    auto store = open();
    EXPECT_EQ(store.read("b").value(), "text with \"quotes\", '; DROP TABLE entries; --\n\xe2\x82\xac");
    // Removing a key that is not there counts as success.
    ASSERT_TRUE(store.remove({"a", "never-there"}));
    EXPECT_EQ(store.read("a").value(), std::nullopt);
    EXPECT_EQ(store.read("empty").value(), "");
    EXPECT_TRUE(log_.files().empty());

    const auto invalid_key = tq::core::CommandError::of(tq::core::ErrorCode::InvalidKey);
    for (const char* bad : {"", "a b", "%"}) {
        EXPECT_EQ(store.read(bad).error(), invalid_key) << bad;
        // The valid entry comes first, so a store that checked keys while writing would leave "ok"
        // behind.
        EXPECT_EQ(store.write({{"ok", "x"}, {bad, "x"}}).error(), invalid_key) << bad;
        EXPECT_EQ(store.remove({"b", bad}).error(), invalid_key) << bad;
    }
    EXPECT_EQ(store.read("ok").value(), std::nullopt) << "a refused write stores nothing";
    EXPECT_TRUE(store.read("b").value()) << "a refused removal removes nothing";
}

TEST_F(LocalStoreTest, PrefixReadsMatchCharactersNotPatterns) {
    auto store = open();
    // Neighbours chosen to catch a wrong range or pattern: '0' is the byte right after '/', so
    // "live0" is the first key past "live/". Under SQL LIKE, "a_" would also match "axb" and
    // "A_b".
    ASSERT_TRUE(store.write({{"live/2", "b"},
                             {"live/1", "a"},
                             {"live0", "c"},
                             {"livf", "d"},
                             {"lim", "e"},
                             {"a_b", "1"},
                             {"axb", "2"},
                             {"a.b", "3"},
                             {"A_b", "4"},
                             {"z", "5"}}));
    auto keys = [&](std::string_view prefix) {
        std::vector<std::string> out;
        auto entries = store.read_prefix(prefix);
        for (const auto& e : entries.value())
            out.push_back(e.key);
        return out;
    };
    using Keys = std::vector<std::string>;
    EXPECT_EQ(keys("live/"), (Keys{"live/1", "live/2"}));
    EXPECT_EQ(keys("live"), (Keys{"live/1", "live/2", "live0"}));
    EXPECT_EQ(keys("a_"), (Keys{"a_b"})) << "_ is a plain character";
    EXPECT_EQ(keys("a."), (Keys{"a.b"}));
    EXPECT_EQ(keys("z"), (Keys{"z"}));
    EXPECT_EQ(keys("live/1"), (Keys{"live/1"})) << "a whole key is its own prefix";
    EXPECT_EQ(keys("nothing"), Keys{});
    EXPECT_EQ(keys("").size(), 10u);
    EXPECT_EQ(keys("").front(), "A_b") << "key order is byte order";
    auto entries = store.read_prefix("live/").value();
    // "live/2" was written first but comes second, as results are in key order.
    EXPECT_EQ(entries[1].value, "b");
    EXPECT_EQ(store.read_prefix("li%").error(), tq::core::CommandError::of(tq::core::ErrorCode::InvalidKey));
    EXPECT_EQ(store.read_prefix(std::string(201, 'a')).error(),
              tq::core::CommandError::of(tq::core::ErrorCode::InvalidKey));
}

TEST_F(LocalStoreTest, SizeLimits) {
    auto store = open();
    std::string largest(tq::shell::local_store_max_value, 'v');
    ASSERT_TRUE(store.write({{"big", largest}}));
    EXPECT_EQ(store.read("big").value()->size(), largest.size());
    // One byte over the limit for a single value refuses the whole write, so "small" must be
    // missing below.
    EXPECT_EQ(store.write({{"small", "x"}, {"bigger", largest + "v"}}).error(),
              tq::core::CommandError::of(tq::core::ErrorCode::TooLarge));
    // Eight values of the largest size are more than a write may carry, counted with their keys.
    std::vector<LocalStoreEntry> batch;
    // Each of these values is allowed alone; only their sum is refused.
    for (int i = 0; i < 8; ++i)
        batch.push_back({"k" + std::to_string(i), largest});
    EXPECT_EQ(store.write(batch).error(), tq::core::CommandError::of(tq::core::ErrorCode::TooLarge));
    EXPECT_EQ(store.read("small").value(), std::nullopt);
    EXPECT_EQ(store.read("k0").value(), std::nullopt);
}

TEST_F(LocalStoreTest, AWriteThatFailsHalfwayStoresNothing) {
    {
        auto store = open();
        ASSERT_TRUE(store.write({{"first", "old"}}));
    }
    // A rule inside the database that fails the second entry, after the first was already stored.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "local-store.db").c_str(), &db), SQLITE_OK);
    // The trigger is part of the database's schema, so it also acts on the store's own connection
    // later. RAISE(ABORT) undoes only the failing statement and leaves the transaction open, so
    // the old value of "first" returns only if the store rolls back.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER poison BEFORE INSERT ON entries WHEN NEW.key = 'poison' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    auto store = open();
    auto written = store.write({{"first", "new"}, {"second", "x"}, {"poison", "x"}});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), tq::core::CommandError::of(tq::core::ErrorCode::IoError, "refused"));
    EXPECT_EQ(store.read("first").value(), "old");
    EXPECT_EQ(store.read("second").value(), std::nullopt);
    ASSERT_TRUE(store.write({{"first", "newer"}})) << "the store goes on after a failed write";
    EXPECT_EQ(store.read("first").value(), "newer");
}

TEST_F(LocalStoreTest, ADamagedDatabaseIsSetAsideReportedAndNeverWrittenOver) {
    // A real database whose pages after the first are destroyed.
    auto damaged_pages = [&] {
        {
            auto store = open();
            std::vector<LocalStoreEntry> entries;
            // About 270 KB of values, enough to spread over many pages.
            for (int i = 0; i < 300; ++i)
                entries.push_back(
                    {"k" + std::to_string(i), std::string(900, static_cast<char>('a' + i % 26))});
            EXPECT_TRUE(store.write(entries));
        }
        // The store is closed by now, and SQLite copies its write-ahead log into the main file
        // when the last connection closes, so these bytes hold the entries.
        std::string bytes = contents(dir_ / "local-store.db");
        // The first page keeps its header, so the file still looks like a database. The rest gets
        // a repeating pattern: byte 4096 becomes 0, byte 4097 becomes 131.
        for (std::size_t i = 4096; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 131);
        return bytes;
    };
    struct Case {
        const char* what;
        // A function rather than a string, because the damaged case builds its database in the
        // test folder and must run after the loop has emptied it.
        std::function<std::string()> bytes;
        std::string wal;
    };
    const Case cases[] = {
        {"not a database", [] { return std::string("{\"this\": \"is a store file, not a database\"}"); }, ""},
        {"not a database, with a journal", [] { return std::string(8192, '\x5a'); }, std::string(4000, 'w')},
        {"damaged pages", damaged_pages, ""},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::string bytes = c.bytes();
        put(dir_ / "local-store.db", bytes);
        if (!c.wal.empty()) put(dir_ / "local-store.db-wal", c.wal);
        // A new log for each case, so the count of one below is not mixed with earlier cases.
        SetAsideLog log;
        {
            auto store = LocalStore::open(dir_, log, when);
            ASSERT_TRUE(store) << c.what << ": " << store.error();
            EXPECT_EQ(store->read_prefix("").value().size(), 0u) << c.what;
            ASSERT_TRUE(store->write({{"fresh", "start"}})) << c.what;
        }
        ASSERT_EQ(log.files().size(), 1u) << c.what;
        EXPECT_EQ(log.files()[0].file, aside_name) << c.what;
        EXPECT_EQ(log.files()[0].original, "local-store.db") << c.what;
        EXPECT_EQ(contents(dir_ / aside_name), bytes) << c.what << ": the damaged file is kept as it was";
        if (!c.wal.empty()) {
            // The journal moves along under the same new name, so it is not left beside the fresh
            // database.
            EXPECT_EQ(contents(dir_ / (aside_name + "-wal")), c.wal) << c.what;
        }

        SetAsideLog again;
        auto store = LocalStore::open(dir_, again, when);
        ASSERT_TRUE(store) << c.what;
        EXPECT_EQ(store->read("fresh").value(), "start") << c.what;
        EXPECT_TRUE(again.files().empty()) << c.what << ": the new database is sound";
        EXPECT_EQ(contents(dir_ / aside_name), bytes) << c.what;
    }
}

TEST_F(LocalStoreTest, ADatabaseThatCannotBeOpenedIsSetAsideToo) {
    // A folder in the database's place cannot be opened as a file; it is moved whole, contents
    // included.
    fs::create_directories(dir_ / "local-store.db");
    put(dir_ / "local-store.db" / "inside", "kept");
    auto store = open();
    EXPECT_TRUE(store.write({{"k", "v"}}));
    ASSERT_EQ(log_.files().size(), 1u);
    EXPECT_EQ(contents(dir_ / aside_name / "inside"), "kept");
}

TEST_F(LocalStoreTest, AnEmptyFileIsAnEmptyDatabaseNotDamage) {
    fs::create_directories(dir_);
    // SQLite takes a file of zero length as a new database.
    put(dir_ / "local-store.db", "");
    auto store = open();
    EXPECT_TRUE(store.write({{"k", "v"}}));
    EXPECT_TRUE(log_.files().empty());
}

TEST_F(LocalStoreTest, FolderAndFilesArePrivateWhateverTheUmask) {
    // With no mask, a mode that the store leaves too wide shows up as it is.
    mode_t saved = ::umask(0);
    fs::create_directories(dir_);
    ::chmod(dir_.c_str(), 0755);  // as an older version left it
    {
        auto store = open();
        ASSERT_TRUE(store.write({{"k", "v"}}));
        EXPECT_EQ(mode(dir_), 0700u);
        EXPECT_EQ(mode(dir_ / "local-store.db"), 0600u);
        // SQLite keeps the -wal and -shm files while a connection is open, so they are checked
        // before the store closes.
        EXPECT_EQ(mode(dir_ / "local-store.db-wal"), 0600u);
        EXPECT_EQ(mode(dir_ / "local-store.db-shm"), 0600u);
    }
    fs::remove_all(dir_);
    {
        auto store = open();
        EXPECT_EQ(mode(dir_), 0700u) << "a new folder";
        EXPECT_EQ(mode(dir_ / "local-store.db"), 0600u);
    }
    ::umask(saved);
}

// Each value names the write it came from in every byte, so a mixed or cut value shows.
std::string value_of(std::uint32_t n) {
    std::string unit = std::to_string(n) + ";";
    std::string value;
    // For 7 the text is "7;" repeated to 200000 bytes; for 12 it is "12;" repeated to 200001.
    while (value.size() < 200000)
        value += unit;
    return value;
}

TEST_F(LocalStoreTest, AProcessKilledWhileWritingLeavesTheLastCommittedValue) {
    int acks[2];
    ASSERT_EQ(::pipe(acks), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(acks[0]);
        // The child opens its own store after the fork, since a SQLite connection must not be
        // carried across one. It leaves through _exit, so the test framework's cleanup does not
        // run twice.
        SetAsideLog log;
        auto store = LocalStore::open(dir_, log, when);
        if (!store) ::_exit(2);
        for (std::uint32_t n = 1;; ++n) {
            // Both keys go in one write, so after the kill they must name the same number.
            if (!store->write({{"session", value_of(n)}, {"count", std::to_string(n)}})) ::_exit(3);
            if (::write(acks[1], &n, sizeof n) != sizeof n) ::_exit(4);
        }
    }
    ::close(acks[1]);
    std::uint32_t last = 0, n = 0;
    // Also ends if the child quits early, because read then returns 0.
    while (last < 20 && ::read(acks[0], &n, sizeof n) == sizeof n)
        last = n;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Takes the acknowledgements still in the pipe. If 20 was read and 21 and 22 were waiting,
    // last becomes 22, and the store may hold 22 or 23.
    while (::read(acks[0], &n, sizeof n) == sizeof n)
        last = n;
    ::close(acks[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << WEXITSTATUS(status);
    ASSERT_GE(last, 20u);

    auto store = open();
    auto count = store.read("count").value();
    ASSERT_TRUE(count);
    std::uint32_t stored = static_cast<std::uint32_t>(std::stoul(*count));
    // Every acknowledged write is kept; the one under way when the process died is kept whole or not at all.
    EXPECT_TRUE(stored == last || stored == last + 1) << stored << " after " << last;
    EXPECT_EQ(store.read("session").value(), value_of(stored));
    EXPECT_TRUE(log_.files().empty());
}

}  // namespace
