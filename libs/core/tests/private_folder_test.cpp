/*
 * Checks the modes create_private_folder leaves on new and existing folders, with and without a
 * second argument, the top. New folders get 0700; folders that already exist keep their mode
 * unless a top is given, and then the top loses the rights of others while its parent is left
 * alone. The fixture fixes the umask, because the modes of new folders depend on it.
 */
#include "tq/core/private_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tq::core {
namespace {

namespace fs = std::filesystem;

class PrivateFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("tq-private-folder-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        // With 022, folders made without an explicit mode would come out as 0755, which the 0700
        // checks tell apart.
        saved_umask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(saved_umask_);
        fs::remove_all(root_);
    }
    static unsigned mode(const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        // st_mode also holds the file type; the mask keeps just the permission and special bits.
        return st.st_mode & 07777;
    }
    fs::path root_;
    mode_t saved_umask_ = 0;
};

TEST_F(PrivateFolder, NewFoldersArePrivateFromTheirFirstMoment) {
    // Under a umask that leaves new folders listable by all, as a plain create_directories would make them.
    fs::path state = root_ / "state" / "com.example.app";
    ASSERT_TRUE(create_private_folder(state));
    EXPECT_EQ(mode(root_ / "state"), 0700u) << "a missing parent is made private too";
    EXPECT_EQ(mode(state), 0700u);
    ASSERT_TRUE(create_private_folder(state)) << "an existing folder is no error";

    ::chmod(root_.c_str(), 0755);
    ::chmod((root_ / "state").c_str(), 0755);
    ::chmod(state.c_str(), 0755);
    ASSERT_TRUE(create_private_folder(state));
    EXPECT_EQ(mode(state), 0755u) << "without a top, existing folders are left as they are";

    // Here the folder is its own top, so its 0755 must shrink to 0700, while "state" above it
    // keeps 0755.
    ASSERT_TRUE(create_private_folder(state, state));
    EXPECT_EQ(mode(state), 0700u) << "the folder an earlier version left open is closed";
    EXPECT_EQ(mode(root_ / "state"), 0755u) << "the user's folder above it is not touched";

    fs::path below = state / "a" / "b";
    // Both "a" and "b" are missing here, so one call has to make two levels below the top.
    ASSERT_TRUE(create_private_folder(below, state));
    EXPECT_EQ(mode(below), 0700u);
    EXPECT_EQ(mode(root_), 0755u);
}

TEST_F(PrivateFolder, ClosingAFolderKeepsTheOwnersRights) {
    // A folder the user made read-only stays read-only: only the rights of others go.
    fs::path kept = root_ / "kept";
    fs::create_directories(kept);
    ::chmod(kept.c_str(), 0555);
    ASSERT_TRUE(create_private_folder(kept, kept));
    // 0555 without the group and other bits is 0500. Setting a flat 0700 would give the owner back
    // a write right that had been removed.
    EXPECT_EQ(mode(kept), 0500u);
    ::chmod(kept.c_str(), 0700);
}

TEST_F(PrivateFolder, FailuresNameTheFolder) {
    std::ofstream(root_ / "file") << "a file where a folder should be";
    // The parent is a regular file, so no folder can be made below it. The error names the path
    // asked for, not the file in the way.
    auto made = create_private_folder(root_ / "file" / "sub");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "Cannot create " + (root_ / "file" / "sub").string() + ": Not a directory");
}

}  // namespace
}  // namespace tq::core
