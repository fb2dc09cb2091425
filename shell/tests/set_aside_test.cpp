/*
 * Checks how a damaged file is moved out of the way without losing it. set_aside renames the file
 * to its own name plus a suffix made from the UTC second, counts up when that name is taken,
 * returns the new name and records the move in a SetAsideLog. The tests share one fixed time, so
 * the expected names can be written out in full.
 */
#include "tq/shell/set_aside.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using tq::shell::SetAsideLog;

// Gives a test an empty folder: the process id keeps parallel runs apart, and remove_all clears
// leftovers. Two tests using one name would share the folder.
fs::path set_aside_folder(const char* name) {
    auto dir = fs::temp_directory_path() / ("tq-shell-test-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A file that cannot be opened reads as an empty string, so whether it exists needs a check of its
// own.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 2026-12-17 02:15:00 UTC.
const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1797473700));

TEST(SetAside, NamesTheUtcSecond) {
    EXPECT_EQ(tq::shell::corrupt_suffix(when), ".corrupt-20261217T021500Z");
    EXPECT_EQ(tq::shell::corrupt_suffix(std::chrono::system_clock::time_point{}),
              ".corrupt-19700101T000000Z");
}

TEST(SetAside, TakesTheNextFreeNameAndNeverReplacesAFile) {
    auto dir = set_aside_folder("set-aside");
    SetAsideLog log;
    std::ofstream(dir / "settings.json") << "first";
    ASSERT_EQ(tq::shell::set_aside(dir / "settings.json", when, log).value(),
              "settings.json.corrupt-20261217T021500Z");
    // The same name in the same second finds the plain suffix taken, so counting starts at "-2".
    std::ofstream(dir / "settings.json") << "second";
    ASSERT_EQ(tq::shell::set_aside(dir / "settings.json", when, log).value(),
              "settings.json.corrupt-20261217T021500Z-2");
    std::ofstream(dir / "settings.json") << "third";
    ASSERT_EQ(tq::shell::set_aside(dir / "settings.json", when, log).value(),
              "settings.json.corrupt-20261217T021500Z-3");

    EXPECT_FALSE(fs::exists(dir / "settings.json"));
    EXPECT_EQ(contents(dir / "settings.json.corrupt-20261217T021500Z"), "first");
    EXPECT_EQ(contents(dir / "settings.json.corrupt-20261217T021500Z-2"), "second");
    EXPECT_EQ(contents(dir / "settings.json.corrupt-20261217T021500Z-3"), "third");
    auto files = log.files();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[1].file, "settings.json.corrupt-20261217T021500Z-2");
    EXPECT_EQ(files[1].original, "settings.json");
}

TEST(SetAside, CompanionsMoveWithTheFileAndAreNeverReplaced) {
    auto dir = set_aside_folder("set-aside-companions");
    SetAsideLog log;
    std::ofstream(dir / "local-store.db") << "db";
    std::ofstream(dir / "local-store.db-wal") << "wal";
    // Only the journal of the first free name is taken: the whole set moves to "-2".
    std::ofstream(dir / "local-store.db.corrupt-20261217T021500Z-wal") << "someone else's";
    // A companion's ending goes after the whole new name, so "-wal" ends up behind "-2". One
    // number is chosen for the whole set; otherwise the database and its journal would no longer
    // share a name.
    auto name = tq::shell::set_aside(dir / "local-store.db", when, log, {"-wal", "-shm"});
    ASSERT_TRUE(name) << name.error();
    EXPECT_EQ(name.value(), "local-store.db.corrupt-20261217T021500Z-2");
    EXPECT_EQ(contents(dir / "local-store.db.corrupt-20261217T021500Z-2"), "db");
    EXPECT_EQ(contents(dir / "local-store.db.corrupt-20261217T021500Z-2-wal"), "wal");
    EXPECT_EQ(contents(dir / "local-store.db.corrupt-20261217T021500Z-wal"), "someone else's");
    EXPECT_FALSE(fs::exists(dir / "local-store.db-wal"));
    EXPECT_FALSE(fs::exists(dir / "local-store.db.corrupt-20261217T021500Z-2-shm"))
        << "a missing companion is no error";
}

TEST(SetAside, AMissingFileIsAnErrorAndNothingIsRecorded) {
    auto dir = set_aside_folder("set-aside-missing");
    SetAsideLog log;
    auto moved = tq::shell::set_aside(dir / "gone.json", when, log);
    ASSERT_FALSE(moved);
    // The error names the file, and the log gets an entry only once a move has succeeded.
    EXPECT_NE(moved.error().find("gone.json"), std::string::npos);
    EXPECT_TRUE(log.files().empty());
}

}  // namespace
