/*
 * Checks a small JSON record that pairs a zone name with the network link it belongs to: how the
 * link key is formed, which file texts load, and when a save touches the disk. The tests pass
 * packets to `save_remembered_zone` and then look at the file and at `remembered` separately,
 * since the record in memory can be ahead of a file that is gone or could not be written. Tests
 * that replace the log sink reset it before they assert.
 */
#include "tq/session/zone_memory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tq/session/log.hpp"
#include "tq/session/testing/temp_folder.hpp"

namespace tq::session {
namespace {

using ZoneMemoryTest = testing::TempFolder;

// The port is passed apart from the connection text, so a case for another port has to change
// both.
capture::CapturedPacket packet(std::string connection, std::uint16_t port = 5056) {
    return capture::CapturedPacket{std::move(connection), {}, 1, port, capture::Direction::in};
}

TEST(ZoneLinkKey, BothDirectionsGiveOneKeyOnTheGamePortOnly) {
    EXPECT_EQ(zone_link_key(packet("192.0.2.7:5056>10.0.0.2:51000")), "10.0.0.2:51000|192.0.2.7:5056");
    EXPECT_EQ(zone_link_key(packet("10.0.0.2:51000>192.0.2.7:5056")), "10.0.0.2:51000|192.0.2.7:5056");
    EXPECT_EQ(zone_link_key(packet("9.1.1.1:5056>10.0.0.2:1")), "10.0.0.2:1|9.1.1.1:5056")
        << "texts, not numbers";
    EXPECT_FALSE(zone_link_key(packet("192.0.2.7:5055>10.0.0.2:51000", 5055)));
    EXPECT_FALSE(zone_link_key(packet("192.0.2.7:4535>10.0.0.2:51000", 4535)));
    EXPECT_FALSE(zone_link_key(packet("no-separator")));
    EXPECT_FALSE(zone_link_key(packet(">10.0.0.2:51000")));
}

TEST_F(ZoneMemoryTest, LoadsOnlyAnExactRecord) {
    struct Case {
        std::string text;
        bool record;
    };
    // Member order and unknown members do not matter. A wrong type, a missing or repeated member,
    // text after the closing brace or a byte that is not UTF-8 loses the whole record.
    for (const auto& c : std::vector<Case>{{R"({"flow":"a|b","zone":"z"})", true},
                                           {R"({"zone":"z","flow":"a|b","extra":1})", true},
                                           {"null", false},
                                           {R"({"flow":"a|b","zone":3})", false},
                                           {R"({"zone":"z"})", false},
                                           {R"({"flow":"a","flow":"b","zone":"z"})", false},
                                           {R"({"flow":"a|b","zone":"z"} x)", false},
                                           {"{\"flow\":\"a|b\",\"zone\":\"\xff\"}", false}}) {
        write(root_ / "zone.json", c.text);
        EXPECT_EQ(load_remembered_zone(root_ / "zone.json").remembered.has_value(), c.record) << c.text;
    }
    EXPECT_FALSE(load_remembered_zone(root_ / "missing.json").remembered);
}

TEST_F(ZoneMemoryTest, WritesOnlyWhenTheRecordChanges) {
    ZoneMemory memory{root_ / "zone.json", std::nullopt};
    auto a = packet("192.0.2.7:5056>10.0.0.2:51000");
    save_remembered_zone(memory, a, "");
    EXPECT_FALSE(std::filesystem::exists(memory.path)) << "an empty zone is never saved";
    EXPECT_FALSE(memory.remembered);

    // With a umask of 077 even a file created as 0666 would end up 0600, so the mask is cleared to
    // make the mode below come from the save itself.
    const mode_t saved = ::umask(0);
    save_remembered_zone(memory, a, "Thetford");
    ::umask(saved);
    EXPECT_EQ(read(memory.path), R"({"flow":"10.0.0.2:51000|192.0.2.7:5056","zone":"Thetford"})");
    EXPECT_EQ(std::filesystem::status(memory.path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0600));
    // Removing the file makes a second write visible: the memory still holds the record, so the
    // file may not come back.
    std::filesystem::remove(memory.path);
    save_remembered_zone(memory, a, "Thetford");
    EXPECT_FALSE(std::filesystem::exists(memory.path)) << "the same record is not written twice";
    save_remembered_zone(memory, a, "Lymhurst");
    EXPECT_EQ(read(memory.path), R"({"flow":"10.0.0.2:51000|192.0.2.7:5056","zone":"Lymhurst"})");
    // The zone is unchanged but the link is not, and that alone makes it a new record.
    save_remembered_zone(memory, packet("198.51.100.1:5056>10.0.0.2:51000"), "Lymhurst");
    EXPECT_EQ(load_remembered_zone(memory.path).remembered,
              (Remembered{"10.0.0.2:51000|198.51.100.1:5056", "Lymhurst"}));
    EXPECT_EQ(files_in(root_), 1u) << "replaced through a temporary file that does not stay";
}

TEST_F(ZoneMemoryTest, AFailedWriteWarnsOnceAndRemembersAllTheSame) {
    std::vector<std::string> warnings;
    set_log_sink([&](LogLevel, std::string_view target, std::string_view text) {
        warnings.push_back(std::string(target) + " " + std::string(text));
    });
    // The folder `gone` is not created, so the write fails.
    ZoneMemory memory{root_ / "gone" / "zone.json", std::nullopt};
    auto a = packet("192.0.2.7:5056>10.0.0.2:51000");
    save_remembered_zone(memory, a, "Thetford");
    save_remembered_zone(memory, a, "Thetford");
    set_log_sink(nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    // `rfind` from position 0 matches only at the start, which leaves the reason after the colon
    // open.
    EXPECT_EQ(warnings[0].rfind("tq_manager_lib::capture::zone_memory Could not save the current zone: ", 0),
              0u);
    EXPECT_TRUE(memory.remembered);
}

TEST_F(ZoneMemoryTest, AMemoryWithoutAPathRemembersWithoutAFileOrAWarning) {
    std::vector<std::string> warnings;
    set_log_sink([&](LogLevel, std::string_view, std::string_view text) { warnings.emplace_back(text); });
    ZoneMemory memory;
    save_remembered_zone(memory, packet("192.0.2.7:5056>10.0.0.2:51000"), "Thetford");
    set_log_sink(nullptr);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(memory.remembered, (Remembered{"10.0.0.2:51000|192.0.2.7:5056", "Thetford"}));
}

}  // namespace
}  // namespace tq::session
