/*
 * Runs write_file_atomically on real files: racing writers, a leftover temporary file, the mode of
 * the result and replacements that fail. The fixture gives each test an empty folder of its own.
 * The tests that replace record.json end by listing that folder, so a temporary file left behind
 * shows up as an extra name.
 */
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
        // The process id and the test name keep test processes that run side by side out of each
        // other's folder.
        root_ = fs::temp_directory_path() / ("tq-atomic-file-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed never reached TearDown, and a later process can get the same id,
        // so old contents are cleared first.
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
        // directory_iterator promises no order; sorting lets the tests compare with a fixed list.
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
            // Each writer repeats one letter, 'a' to 'd', so a mix of two writers' texts would
            // show as a second letter in the file.
            std::string text(100000, static_cast<char>('a' + w));
            for (int i = 0; i < 20; ++i)
                ASSERT_TRUE(
                    write_file_atomically(target, text, {.temporary = {}, .mode = 0644, .sync = false}));
        });
    }
    for (auto& t : writers)
        t.join();
    std::string text = read(target);
    // The length is checked as well because a text cut short would still consist of a single
    // letter.
    ASSERT_EQ(text.size(), 100000u);
    EXPECT_EQ(text.find_first_not_of(text[0]), std::string::npos) << "one writer's text, whole";
    EXPECT_EQ(names(), std::vector<std::string>{"record.json"}) << "no temporary file left behind";
}

// Windows has no file modes to ask for and no per-process file-size limit: there the leftover and the
// failed replacement are checked without them.
TEST_F(AtomicFile, ALeftoverTemporaryFileIsReplacedByANewOneWithTheModeAskedFor) {
#ifndef _WIN32
    // With nothing masked, the mode read back below comes from the call alone. The umask belongs
    // to the whole process, so it is saved here and put back before the checks.
    mode_t saved = ::umask(0);
#endif
    auto target = root_ / "record.json";
    // The leftover is longer than "new", so writing over it without cutting it would leave a
    // visible tail. Its wide 0666 mode would likewise show if the old file were reused as it is.
    write(root_ / "record.json.tmp", "a longer text left by a write that was cut short");
#ifndef _WIN32
    ::chmod((root_ / "record.json.tmp").c_str(), 0666);
#endif
    ASSERT_TRUE(write_file_atomically(target, "new", {.temporary = {}, .mode = 0600, .sync = true}));
    EXPECT_EQ(read(target), "new") << "the leftover is not appended to";
#ifndef _WIN32
    ::umask(saved);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
#endif
    EXPECT_EQ(names(), std::vector<std::string>{"record.json"});
}

#ifndef _WIN32
TEST_F(AtomicFile, ANewFileIsTheUsersAloneUnlessAModeIsGivenExactly) {
    const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    // A umask of 0 takes no rights away, so the 0600 expected for kept.json must come from the
    // default options.
    mode_t saved = ::umask(0);
    ASSERT_TRUE(write_file_atomically(root_ / "kept.json", "{}"));
    EXPECT_EQ(mode(root_ / "kept.json"), fs::perms(0600));
    // A file the user saves takes the mode asked for, whatever the program's own umask.
    ::umask(077);
    // Under a umask of 077, a plain open with 0644 would give 0600; exact_mode must still end at
    // 0644.
    ASSERT_TRUE(write_file_atomically(root_ / "saved.csv", "a,b",
                                      {.temporary = {}, .mode = 0644, .sync = false, .exact_mode = true}));
    ::umask(saved);
    EXPECT_EQ(mode(root_ / "saved.csv"), fs::perms(0644));
}
#endif

TEST_F(AtomicFile, AFailedReplacementLeavesTheTargetAsItWasAndNoTemporaryFile) {
    write(root_ / "record.json", "old");
    fs::create_directories(root_ / "dir.json");
    // The target is a folder here, so the new file cannot take its name.
    auto onto_folder = write_file_atomically(root_ / "dir.json", "new");
    ASSERT_FALSE(onto_folder) << "a folder cannot be replaced by a file";
#ifndef _WIN32
    EXPECT_EQ(onto_folder.error(), "Is a directory");

    // A write cut short (here by a file-size limit below the new text's length) fails as a whole.
    Result<void, std::string> cut_short;
    // The limit of 8 bytes is below the 13 bytes of the new text but above the 3 of "old", which
    // was written before the limit applied.
    testing::with_file_size_limit(
        8, [&] { cut_short = write_file_atomically(root_ / "record.json", "a longer text"); });
    ASSERT_FALSE(cut_short);
    EXPECT_EQ(cut_short.error(), "File too large");
#else
    EXPECT_FALSE(onto_folder.error().empty()) << "the system's text of the failure";

    // The temporary file cannot be made (its folder is missing): nothing is written anywhere.
    auto nowhere =
        write_file_atomically(root_ / "record.json", "new", {.temporary = root_ / "no" / "such.tmp"});
    ASSERT_FALSE(nowhere);
    EXPECT_FALSE(nowhere.error().empty());
#endif

    // Checked after both failures: the old text is whole, the folder still stands and no temporary
    // name is listed.
    EXPECT_EQ(read(root_ / "record.json"), "old");
    EXPECT_EQ(names(), (std::vector<std::string>{"dir.json", "record.json"}));
}

}  // namespace
}  // namespace tq::core
