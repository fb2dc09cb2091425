/*
 * Checks how files are named, created and filled below a data root, and how failures on the way
 * are reported. The tests work under the fixture's root_ and pass fixed time values, so that whole
 * paths and error texts can be compared exactly. After a call they look at the returned result and
 * then at the disk, since a correct result alone would not show a leftover file or an open
 * permission bit.
 */
#include "tq/session/data_files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <iterator>

#include "tq/core/testing/file_size_limit.hpp"
#include "tq/session/testing/temp_folder.hpp"

namespace tq::session {
namespace {

using DataFiles = testing::TempFolder;

TEST_F(DataFiles, SessionFilesTakeTheNextFreeSuffix) {
    DataRoot root = fixed_data_root(root_ / "data");
    // The time becomes part of the name: summary, 1234 and json give summary-1234.json.
    auto first = write_session_file(root, "sessions", "summary", "json", "{}", 1234);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first.value(), (root_ / "data" / "sessions" / "summary-1234.json").string());
    // Same folder, prefix and time as before, so a counter goes in front of the extension:
    // summary-1234-1.json.
    auto second = write_session_file(root, "sessions", "summary", "json", "{\"b\":1}", 1234);
    ASSERT_TRUE(second);
    EXPECT_EQ(second.value(), (root_ / "data" / "sessions" / "summary-1234-1.json").string());
    EXPECT_EQ(read(first.value()), "{}") << "an existing file is never touched";

    // Two names are taken already; these 98 writes use up -2 to -99, which makes 100 files for the
    // one time value.
    for (int i = 2; i < 100; ++i)
        ASSERT_TRUE(write_session_file(root, "sessions", "summary", "json", "", 1234));
    // The 101st write gives up with an error that names the folder, and does not go on to -100.
    auto full = write_session_file(root, "sessions", "summary", "json", "", 1234);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), "Cannot pick a free file name in " + (root_ / "data" / "sessions").string());
    EXPECT_FALSE(std::filesystem::exists(root_ / "data" / "sessions" / "summary-1234-100.json"));

    // Zero is a time like any other, and its name is free although all those for 1234 are gone.
    auto epoch = write_session_file(root, "sessions", "summary", "json", "", 0);
    ASSERT_TRUE(epoch);
    EXPECT_TRUE(epoch.value().ends_with("summary-0.json"));
}

TEST_F(DataFiles, AFullDiskLeavesNoSummaryBehindAndTheNextSaveIsWhole) {
    // Five stops on a full disk left five empty summaries once: now a summary exists whole or not at all.
    DataRoot root = fixed_data_root(root_ / "data");
    // 64 KiB is 64 times the limit set below, so the write cannot finish.
    const std::string summary(64 * 1024, 'x');
    const auto sessions = root_ / "data" / "sessions";
    // A file size limit plays the part of the full disk, which is why the system's reason reads
    // "File too large".
    core::testing::with_file_size_limit(1024, [&] {
        for (int stop = 0; stop < 5; ++stop) {
            auto saved = write_session_file(root, "sessions", "summary", "json", summary, 1234);
            ASSERT_FALSE(saved);
            // The error names the unnumbered file on all five tries: a failed save does not use up
            // its name.
            EXPECT_EQ(saved.error(),
                      "Cannot write " + (sessions / "summary-1234.json").string() + ": File too large");
        }
    });
    // The default-made iterator marks the end, so the distance is the number of entries.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sessions), {}), 0)
        << "neither a summary nor a temporary file is left";

    // Space is back: the next stop saves its summary under the first name, whole.
    auto saved = write_session_file(root, "sessions", "summary", "json", summary, 1234);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved.value(), (sessions / "summary-1234.json").string());
    EXPECT_EQ(read(saved.value()), summary);
    EXPECT_EQ(files_in(sessions), 1u);
}

TEST_F(DataFiles, FolderFailuresNameThePath) {
    // A regular file stands where the root should be, so no folder can be made below it.
    write(root_ / "blocker", "a file where a folder should be");
    DataRoot root = fixed_data_root(root_ / "blocker");
    auto made = data_subdir(root, "sessions");
    ASSERT_FALSE(made);
    // Searching backwards from position 0 matches at the start or not at all; the system's own
    // reason after the colon is left open.
    EXPECT_EQ(made.error().rfind("Cannot create " + (root_ / "blocker" / "sessions").string() + ": ", 0), 0u);
    // A data root is a callable that gives a path or an error, and that error must come through
    // unchanged.
    DataRoot broken = []() -> core::Result<std::filesystem::path, std::string> {
        return core::err(std::string("no home"));
    };
    EXPECT_EQ(data_subdir(broken, "x").error(), "no home");
}

TEST_F(DataFiles, TheDataRootAndItsFoldersArePrivate) {
    // With a zero umask the system strips no bits, so the modes below come from the code under
    // test.
    mode_t saved = ::umask(0);
    auto mode = [](const std::filesystem::path& p) {
        return std::filesystem::status(p).permissions() & std::filesystem::perms::all;
    };
    const auto owner_only = std::filesystem::perms::owner_all;
    // The folder above the data root is the user's own and is left as it is.
    std::filesystem::create_directories(root_ / "share");
    ::chmod((root_ / "share").c_str(), 0755);
    DataRoot root = fixed_data_root(root_ / "share" / "app");
    ASSERT_TRUE(data_subdir(root, "sessions"));
    EXPECT_EQ(mode(root_ / "share" / "app"), owner_only);
    EXPECT_EQ(mode(root_ / "share" / "app" / "sessions"), owner_only);
    EXPECT_EQ(mode(root_ / "share"), std::filesystem::perms(0755));

    // What an earlier version made open to all is closed at the next use.
    ::chmod((root_ / "share" / "app").c_str(), 0755);
    std::filesystem::create_directories(root_ / "share" / "app" / "capture");
    ::chmod((root_ / "share" / "app" / "capture").c_str(), 0755);
    ASSERT_TRUE(data_subdir(root, "capture"));
    EXPECT_EQ(mode(root_ / "share" / "app"), owner_only);
    EXPECT_EQ(mode(root_ / "share" / "app" / "capture"), owner_only);
    EXPECT_EQ(mode(root_ / "share"), std::filesystem::perms(0755));

    // The files in them are the user's alone, whatever the umask.
    auto summary = write_session_file(root, "sessions", "summary", "json", "{}", 1);
    ASSERT_TRUE(summary);
    EXPECT_EQ(mode(summary.value()), std::filesystem::perms(0600));
    // Recordings are created by another function than summaries, so their mode needs its own
    // check.
    auto recording = create_unique_file(root, "sessions", "recording", "jsonl", 1);
    ASSERT_TRUE(recording);
    EXPECT_EQ(mode(recording->path), std::filesystem::perms(0600));
    ::umask(saved);
}

}  // namespace
}  // namespace tq::session
