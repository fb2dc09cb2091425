/*
 * Checks how messages reported by the page enter the log: which levels are accepted and how long
 * texts are cut. A sink put in for each test copies the records into one list, which the tests
 * read back.
 */
#include <gtest/gtest.h>

#include "app/page_log.hpp"
#include "tq/core/log.hpp"

namespace {

using namespace tq::app;
namespace log = tq::core::log;

struct Captured {
    log::Level level;
    std::string target, text;
};

// One list for the whole process, so SetUp must clear it between tests.
std::vector<Captured>& captured() {
    static std::vector<Captured> records;
    return records;
}

struct PageLog : ::testing::Test {
    void SetUp() override {
        log::reset_for_tests();
        captured().clear();
        log::set_sink([](const log::Record& r) {
            captured().push_back({r.level, std::string(r.target), std::string(r.text)});
        });
        log::set_max_level(log::Level::info);
    }
    void TearDown() override { log::reset_for_tests(); }
};

TEST_F(PageLog, WritesOneRecordPerKnownLevel) {
    ASSERT_TRUE(log_page_error_body("warn", "careful"));
    ASSERT_TRUE(log_page_error_body("error", ""));
    ASSERT_EQ(captured().size(), 2u);
    EXPECT_EQ(captured()[0].level, log::Level::warn);
    EXPECT_EQ(captured()[0].target, "webview");
    EXPECT_EQ(captured()[0].text, "careful");
    EXPECT_EQ(captured()[1].level, log::Level::error);
    EXPECT_EQ(captured()[1].text, "");
    // Levels are matched exactly, case included, and even "info" is refused; the count below shows
    // that none of these wrote a record.
    for (const char* bad : {"ERROR", "Warn", "warning", "info", ""}) {
        auto r = log_page_error_body(bad, "x");
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), tq::core::CommandError::of(tq::core::ErrorCode::InvalidLevel));
    }
    EXPECT_EQ(captured().size(), 2u);
}

TEST_F(PageLog, BoundsByCharactersWithoutSplittingOne) {
    // One character over the bound of 4000.
    std::string long_text(4001, 'a');
    ASSERT_TRUE(log_page_error_body("warn", long_text));
    EXPECT_EQ(captured().back().text.size(), 4000u);
    // 3999 one-byte characters and a four-byte one: 4000 characters, kept whole.
    std::string with_emoji = std::string(3999, 'a') + "\xF0\x9F\x98\x80";
    ASSERT_TRUE(log_page_error_body("warn", with_emoji));
    EXPECT_EQ(captured().back().text, with_emoji);
    // One more character after it is dropped, and the emoji is not cut.
    ASSERT_TRUE(log_page_error_body("warn", with_emoji + "b"));
    EXPECT_EQ(captured().back().text, with_emoji);
    // Two characters of two bytes each: a bound of 1 keeps both bytes of the first.
    EXPECT_EQ(bound_characters("\xC3\xA9\xC3\xA9", 1), "\xC3\xA9");
}

}  // namespace
