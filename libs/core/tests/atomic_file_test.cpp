#include "tq/core/atomic_file.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#ifndef _WIN32
#include "tq/core/testing/file_size_limit.hpp"
#endif

namespace tq::core {
namespace {

namespace fs = std::filesystem;

class AtomicFile : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("tq-atomic-file-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(root_))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path root_;
};

TEST_F(AtomicFile, ConcurrentReplacementsOfOneFileNeverMix) {
    auto target = root_ / "record.json";
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            std::string text(100000, static_cast<char>('a' + w));
            for (int i = 0; i < 20; ++i)
                ASSERT_TRUE(
                    write_file_atomically(target, text, {.temporary = {}, .mode = 0644, .sync = false}));
        });
    }
    for (auto& t : writers)
        t.join();
    std::string text = read(target);
    ASSERT_EQ(text.size(), 100000u);
    EXPECT_EQ(text.find_first_not_of(text[0]), std::string::npos) << "one writer's text, whole";
    EXPECT_EQ(names(), std::vector<std::string>{"record.json"}) << "no temporary file left behind";
}

// Each save after the first replaces an existing file (which Windows' plain rename refuses to do).
TEST_F(AtomicFile, EverySaveReplacesTheLastOne) {
    auto target = root_ / "record.json";
    for (const std::string text : {"first", "second, longer", "3"}) {
        ASSERT_TRUE(write_file_atomically(target, text)) << text;
        EXPECT_EQ(read(target), text);
    }
    EXPECT_EQ(names(), std::vector<std::string>{"record.json"});
}

#ifndef _WIN32
TEST_F(AtomicFile, ALeftoverTemporaryFileIsReplacedByANewOneWithTheModeAskedFor) {
    mode_t saved = ::umask(0);
    auto target = root_ / "record.json";
    write(root_ / "record.json.tmp", "a longer text left by a write that was cut short");
    ::chmod((root_ / "record.json.tmp").c_str(), 0666);
    ASSERT_TRUE(write_file_atomically(target, "new", {.temporary = {}, .mode = 0600, .sync = true}));
    ::umask(saved);
    EXPECT_EQ(read(target), "new") << "the leftover is not appended to";
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(names(), std::vector<std::string>{"record.json"});
}

TEST_F(AtomicFile, AFailedReplacementLeavesTheTargetAsItWasAndNoTemporaryFile) {
    write(root_ / "record.json", "old");
    fs::create_directories(root_ / "dir.json");
    auto onto_folder = write_file_atomically(root_ / "dir.json", "new");
    ASSERT_FALSE(onto_folder) << "a folder cannot be replaced by a file";
    EXPECT_EQ(onto_folder.error(), "Is a directory");

    // A write cut short (here by a file-size limit below the new text's length) fails as a whole.
    Result<void, std::string> cut_short;
    testing::with_file_size_limit(
        8, [&] { cut_short = write_file_atomically(root_ / "record.json", "a longer text"); });
    ASSERT_FALSE(cut_short);
    EXPECT_EQ(cut_short.error(), "File too large");

    EXPECT_EQ(read(root_ / "record.json"), "old");
    EXPECT_EQ(names(), (std::vector<std::string>{"dir.json", "record.json"}));
}
#else
// Windows has no file modes to ask for and no per-process file-size limit; the leftover and the failed
// replacement are checked without them.
TEST_F(AtomicFile, ALeftoverTemporaryFileIsReplacedByANewOne) {
    auto target = root_ / "record.json";
    write(root_ / "record.json.tmp", "a longer text left by a write that was cut short");
    ASSERT_TRUE(write_file_atomically(target, "new", {.temporary = {}, .mode = 0600, .sync = true}));
    EXPECT_EQ(read(target), "new") << "the leftover is not appended to";
    EXPECT_EQ(names(), std::vector<std::string>{"record.json"});
}

TEST_F(AtomicFile, AFailedReplacementLeavesTheTargetAsItWasAndNoTemporaryFile) {
    write(root_ / "record.json", "old");
    fs::create_directories(root_ / "dir.json");
    auto onto_folder = write_file_atomically(root_ / "dir.json", "new");
    ASSERT_FALSE(onto_folder) << "a folder cannot be replaced by a file";
    EXPECT_FALSE(onto_folder.error().empty()) << "the system's text of the failure";

    // The temporary file cannot be made (its folder is missing): nothing is written anywhere.
    auto nowhere =
        write_file_atomically(root_ / "record.json", "new", {.temporary = root_ / "no" / "such.tmp"});
    ASSERT_FALSE(nowhere);
    EXPECT_FALSE(nowhere.error().empty());

    EXPECT_EQ(read(root_ / "record.json"), "old");
    EXPECT_EQ(names(), (std::vector<std::string>{"dir.json", "record.json"}));
}
#endif

}  // namespace
}  // namespace tq::core
