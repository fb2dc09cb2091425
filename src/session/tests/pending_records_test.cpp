/*
 * Exercises the store of pending records: one .json file per name in a private folder, with a
 * subfolder for flips. A write goes through a temporary file, a listing also deletes records that
 * are too old or too many, and clearing removes one account's records or the whole folder. The
 * tests call these functions and then look at the files, or place files by hand to give the
 * listing something a write would refuse.
 */
#include "tq/session/pending_records.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "tq/session/testing/temp_folder.hpp"

namespace tq::session {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using core::CommandError;
using core::ErrorCode;

class Pending : public testing::TempFolder {
  protected:
    DataRoot root() const { return fixed_data_root(root_); }
    // Session records lie directly in live-pending and flip records in its flips subfolder, so
    // this folder is also the parent of the flips.
    fs::path sessions() const { return root_ / "live-pending"; }
    // Age is judged by the file's modification time, so it is set after the write, which would
    // otherwise stamp the present.
    void record(const std::string& name, const std::string& text, fs::file_time_type modified) {
        write(sessions() / (name + ".json"), text);
        fs::last_write_time(sessions() / (name + ".json"), modified);
    }
    std::vector<std::string> names(const std::vector<PendingEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.name);
        return out;
    }
    // Read once per test, so that a record's age against the listing's clock is exact to the
    // millisecond.
    const fs::file_time_type now_ = fs::file_time_type::clock::now();
};

// Names run from 1 to 200 characters and accept letters, digits, underscore and hyphen. A dot, a
// path such as ../x, a space and a letter outside ASCII are refused, because the name becomes a
// file name.
TEST(PendingNames, TheNameRule) {
    EXPECT_TRUE(valid_pending_name("a"));
    EXPECT_TRUE(valid_pending_name("Session_2024-01-01"));
    EXPECT_TRUE(valid_pending_name(std::string(200, 'x')));
    for (std::string bad : {std::string(), std::string(201, 'x'), std::string("a.b"), std::string("../x"),
                            std::string("a b"), std::string("\xc3\xa9")})
        EXPECT_FALSE(valid_pending_name(bad)) << bad;
}

// The kind is the singular "flip"; "flips" is just the folder and is refused as a kind. A text of
// exactly pending_max_text bytes passes, one byte more is TooLarge.
TEST_F(Pending, KindsAndFailuresInTheirOrder) {
    EXPECT_EQ(write_pending(root(), "flips", "a", "x").error(), CommandError::of(ErrorCode::InvalidKind));
    EXPECT_EQ(write_pending(root(), "session", "a.b", "x").error(), CommandError::of(ErrorCode::InvalidName));
    EXPECT_EQ(write_pending(root(), "session", "a", std::string(pending_max_text + 1, 'x')).error(),
              CommandError::of(ErrorCode::TooLarge));
    ASSERT_TRUE(write_pending(root(), "session", "big", std::string(pending_max_text, 'x')));
    ASSERT_TRUE(write_pending(root(), "flip", "f1", R"({"account":"me"})"));
    EXPECT_TRUE(fs::exists(root_ / "live-pending" / "flips" / "f1.json"));
    // The data root may fail to resolve; its message then travels as that of an IoError.
    DataRoot broken = []() -> core::Result<fs::path, std::string> {
        return core::err(std::string("no home"));
    };
    EXPECT_EQ(list_pending(broken, "session").error(), CommandError::of(ErrorCode::IoError, "no home"));
    EXPECT_EQ(list_pending(root(), "other").error(), CommandError::of(ErrorCode::InvalidKind));

    auto listed = list_pending(root(), "session");
    ASSERT_TRUE(listed);
    EXPECT_EQ(names(listed.value()), (std::vector<std::string>{"big"})) << "the kinds never mix";
}

TEST_F(Pending, ListingAMissingFolderCreatesNothing) {
    auto listed = list_pending(root(), "flip");
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
    EXPECT_FALSE(fs::exists(root_ / "live-pending"));
}

// Each writer fills 200000 bytes with its own letter, so a mixture of two writes would hold two
// letters. Which writer comes last does not matter.
TEST_F(Pending, WritingReplacesAndConcurrentWritesOfOneNameNeverMix) {
    std::vector<std::thread> writers;
    for (char c : {'a', 'b', 'c'}) {
        writers.emplace_back([&, c] {
            for (int i = 0; i < 10; ++i)
                EXPECT_TRUE(write_pending(root(), "session", "same", std::string(200000, c)));
        });
    }
    for (auto& t : writers)
        t.join();
    std::string text = read(sessions() / "same.json");
    // The size check comes first because text[0] below needs a text that is not empty.
    ASSERT_EQ(text.size(), 200000u);
    EXPECT_EQ(text.find_first_not_of(text[0]), std::string::npos);
    EXPECT_EQ(files_in(sessions()), 1u);
    ASSERT_TRUE(delete_pending(root(), "session", "same"));
    ASSERT_TRUE(delete_pending(root(), "session", "same")) << "deleting a missing record succeeds";
    EXPECT_EQ(delete_pending(root(), "session", "").error(), CommandError::of(ErrorCode::InvalidName));
}

TEST_F(Pending, TheTemporaryFileOfAnInterruptedWriteIsConsumedByTheNextWrite) {
    // What a write cut short by a crash leaves: the temporary file, with part of a text, open to all.
    write(sessions() / "run-1.json.tmp", "{\"account\":\"me\",\"half");
    ::chmod((sessions() / "run-1.json.tmp").c_str(), 0644);
    write(sessions() / "run-2.json.tmp", "left by another name");
    auto listed = list_pending(root(), "session");
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty()) << "a temporary file is never a record";

    ASSERT_TRUE(write_pending(root(), "session", "run-1", "whole"));
    EXPECT_FALSE(fs::exists(sessions() / "run-1.json.tmp"));
    EXPECT_EQ(read(sessions() / "run-1.json"), "whole");
    EXPECT_TRUE(fs::exists(sessions() / "run-2.json.tmp")) << "only the write of its own name takes it";
    EXPECT_EQ(names(list_pending(root(), "session").value()), (std::vector<std::string>{"run-1"}));
}

TEST_F(Pending, RecordsAndTheirFoldersArePrivateWhateverTheUmask) {
    // With a mask of 0 the system takes no permission bits away, so the private modes must come
    // from the write itself.
    mode_t saved = ::umask(0);
    auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    // None of the three folders exists yet: the write makes data, live-pending and flips, each for
    // the owner alone.
    ASSERT_TRUE(write_pending(fixed_data_root(root_ / "data"), "flip", "f", "x"));
    EXPECT_EQ(mode(root_ / "data"), fs::perms::owner_all);
    EXPECT_EQ(mode(root_ / "data" / "live-pending"), fs::perms::owner_all);
    EXPECT_EQ(mode(root_ / "data" / "live-pending" / "flips"), fs::perms::owner_all);
    EXPECT_EQ(mode(root_ / "data" / "live-pending" / "flips" / "f.json"),
              fs::perms::owner_read | fs::perms::owner_write);

    // A folder and a record that an earlier version left readable by everyone.
    fs::create_directories(sessions());
    ::chmod(sessions().c_str(), 0755);
    write(sessions() / "old.json", "x");
    ::chmod((sessions() / "old.json").c_str(), 0644);
    // Writing also tightens what exists already: the folder goes from 0755 to 0700 and the record
    // from 0644 to 0600.
    ASSERT_TRUE(write_pending(root(), "session", "old", "y"));
    EXPECT_EQ(mode(sessions()), fs::perms::owner_all);
    EXPECT_EQ(mode(sessions() / "old.json"), fs::perms::owner_read | fs::perms::owner_write);
    ::umask(saved);
}

// The age limit is inclusive: a record of exactly pending_max_age stays and one a millisecond
// older is deleted. A time in the future is not held against a record.
TEST_F(Pending, PruningByAgeAndCount) {
    record("exactly-30-days", "a", now_ - pending_max_age);
    record("older", "b", now_ - pending_max_age - 1ms);
    record("future", "c", now_ + 1h);
    auto listed = list_pending_files(sessions(), now_);
    ASSERT_TRUE(listed);
    EXPECT_EQ(names(listed.value()), (std::vector<std::string>{"exactly-30-days", "future"}));
    EXPECT_FALSE(fs::exists(sessions() / "older.json"));

    fs::remove_all(sessions());
    // Numbers from 1000 to 1499 have four digits, so sorting by name follows i. With the two
    // records below there are 502 for 500 places, and two have to go.
    for (int i = 0; i < 500; ++i)
        record("r" + std::to_string(1000 + i), "x", now_ - std::chrono::seconds(i));
    record("oldest", "x", now_ - 1000s);
    // Two records at the 500 boundary with one time: the one whose name sorts later goes.
    record("r1499b", "x", now_ - 499s);
    listed = list_pending_files(sessions(), now_);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), 500u);
    EXPECT_FALSE(fs::exists(sessions() / "oldest.json"));
    EXPECT_FALSE(fs::exists(sessions() / "r1499b.json"));
    EXPECT_TRUE(fs::exists(sessions() / "r1499.json"));
    EXPECT_TRUE(std::is_sorted(listed->begin(), listed->end(),
                               [](const PendingEntry& a, const PendingEntry& b) { return a.name < b.name; }));
}

// Three limits apply: a text one byte over pending_max_text is passed over, so is one that is not
// UTF-8, and the listing as a whole holds eight texts of full size, so r8 misses out.
TEST_F(Pending, SizeLimitsOfTheListing) {
    write(sessions() / "too-big.json", std::string(pending_max_text + 1, 'x'));
    for (int i = 0; i < 9; ++i)
        write(sessions() / ("r" + std::to_string(i) + ".json"), std::string(pending_max_text, 'y'));
    write(sessions() / "bad-utf8.json", "\xff\xfe");
    auto listed = list_pending_files(sessions(), now_);
    ASSERT_TRUE(listed);
    EXPECT_EQ(names(listed.value()),
              (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"}));
    EXPECT_TRUE(fs::exists(sessions() / "too-big.json")) << "left out, not deleted";
}

// Each decoy breaks one rule: a dot in the name, an upper-case extension, an extra .tmp, a folder,
// a symbolic link. The names x and link would be valid, so there the file type decides.
TEST_F(Pending, OnlyRecordFilesCount) {
    write(sessions() / "a.b.json", "x");
    write(sessions() / "A.JSON", "x");
    write(sessions() / "good.json.tmp", "x");
    fs::create_directories(sessions() / "x.json");
    fs::create_symlink(sessions() / "a.b.json", sessions() / "link.json");
    write(sessions() / "good.json", "kept");
    auto listed = list_pending_files(sessions(), now_);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed.value(), (std::vector<PendingEntry>{{"good", "kept"}}));
    EXPECT_EQ(pending_entries_json(listed.value()), R"([{"name":"good","text":"kept"}])");
}

// An account matches by exact text, so "Me" is not "me". A record that names the account twice or
// has text after its object matches nobody and stays. Both kinds are cleared in one call.
TEST_F(Pending, ClearingByAccountOrWhole) {
    ASSERT_TRUE(write_pending(root(), "session", "mine", R"({"account":"me","x":1})"));
    ASSERT_TRUE(write_pending(root(), "session", "theirs", R"({"account":"Me"})"));
    ASSERT_TRUE(write_pending(root(), "session", "twice", R"({"account":"me","account":"me"})"));
    ASSERT_TRUE(write_pending(root(), "session", "trailing", R"({"account":"me"} 1)"));
    ASSERT_TRUE(write_pending(root(), "flip", "flip-mine", R"({"account":"me"})"));
    ASSERT_TRUE(clear_pending(root(), std::string("me")));
    EXPECT_FALSE(fs::exists(sessions() / "mine.json"));
    EXPECT_FALSE(fs::exists(sessions() / "flips" / "flip-mine.json"));
    EXPECT_TRUE(fs::exists(sessions() / "theirs.json"));
    EXPECT_TRUE(fs::exists(sessions() / "twice.json"));
    EXPECT_TRUE(fs::exists(sessions() / "trailing.json"));

    // Clearing without an account takes the folder away with all it holds, temporary files
    // included.
    write(sessions() / "left.json.tmp", "x");
    ASSERT_TRUE(clear_pending(root(), std::nullopt));
    EXPECT_FALSE(fs::exists(sessions()));
    EXPECT_TRUE(clear_pending(root(), std::nullopt)) << "a missing folder is success";
}

}  // namespace
}  // namespace tq::session
