/*
 * Builds a path under the system temp folder from the process id, suite name and test name, so
 * tests in parallel processes do not meet in one directory. A derived fixture that overrides SetUp
 * must call this one before it uses root_, which is empty until then.
 */
#pragma once
// A fresh folder per test, removed afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tq::session::testing {

class TempFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("tq-session-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    static std::string read(const std::filesystem::path& path) {
        // A file that cannot be opened reads as an empty string, so a caller can poll until
        // content appears.
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void write(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    std::size_t files_in(const std::filesystem::path& folder) const {
        std::size_t n = 0;
        // Counts direct children only, and a missing folder throws instead of counting as zero.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            n += entry.is_regular_file() ? 1u : 0u;
        return n;
    }

    std::filesystem::path root_;
};

}  // namespace tq::session::testing
