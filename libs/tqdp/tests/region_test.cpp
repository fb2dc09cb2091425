/*
 * Checks how the region table is read from JSON and how a connection string is matched against it.
 * parse_region_table fills one entry per region and refuses bad addresses; server_region then
 * compares the table's address prefixes with the side of the connection that is on port 5056.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "tq/tqdp/region.hpp"

namespace tq::tqdp {
namespace {

TEST(RegionTable, ReadsTheFileForm) {
    auto table =
        parse_region_table(R"({"america":{"serverPrefix":"5.188.125.","powBase":"https://pow.am.example",
        "apiBase":"http://127.0.0.1:8080"},"europe":{"serverPrefix":"5.45.187."}})");
    ASSERT_TRUE(table) << table.error();
    EXPECT_EQ((*table)[MarketRegion::america],
              (RegionSettings{"5.188.125.", "https://pow.am.example", "http://127.0.0.1:8080"}));
    // A region or key left out of the file is no error and leaves empty strings.
    EXPECT_EQ((*table)[MarketRegion::asia], RegionSettings{});
    EXPECT_EQ((*table)[MarketRegion::europe], (RegionSettings{"5.45.187.", "", ""}));
    EXPECT_EQ(*parse_region_table("{}"), RegionTable{});
}

TEST(RegionTable, RefusesAddressesWithAPathAndUnreadableFiles) {
    // Even a lone trailing slash is refused, since request paths that begin with a slash are
    // appended to the base. A repeated region is an error too, so neither copy silently wins.
    for (const char* text :
         {R"({"asia":{"powBase":"https://pow.example/"}})", R"({"asia":{"powBase":"https://pow.example/x"}})",
          R"({"asia":{"apiBase":"ftp://pow.example"}})", R"({"asia":{"apiBase":"https://a.example?x=1"}})",
          R"({"asia":{"powBase":3}})", R"({"asia":{}, "asia":{}})", "[", ""}) {
        EXPECT_FALSE(parse_region_table(text)) << text;
    }
    EXPECT_EQ(parse_region_table(R"({"asia":{"powBase":"https://pow.example/"}})").error(),
              "region asia: not a scheme and host without a path: \"https://pow.example/\"");
}

TEST(ServerRegion, TakesTheSideOnTheGamePortSourceFirst) {
    const RegionTable table = fixtures::regions();
    struct Case {
        const char* connection;
        std::optional<MarketRegion> region;
    };
    // The port is compared whole and untrimmed: 50560 begins with 5056 but does not match, nor
    // does 5056 followed by a space.
    const Case cases[] = {
        {"10.1.7.9:5056>192.168.1.20:50123", MarketRegion::america},
        {"192.168.1.20:50123>10.2.0.1:5056", MarketRegion::asia},
        {"10.30.4.1:5056>10.1.0.1:5056", MarketRegion::europe},   // the source side is tested first
        {"10.30.4.1:9999>10.1.0.1:5056", MarketRegion::america},  // only the side on the game port
        {"10.2.0.1:50560>10.2.0.1:50560", std::nullopt},
        {"10.2.0.1:5056", std::nullopt},             // no ">"
        {"10.30.5.1:5056>1.2.3.4:1", std::nullopt},  // a prefix of any length, matched whole
        {"10.1.7.9:5056 >1.2.3.4:1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(server_region(table, c.connection), c.region) << c.connection;
}

TEST(ServerRegion, AnEmptyTableKnowsNoServer) {
    EXPECT_EQ(server_region(RegionTable{}, "10.1.7.9:5056>192.168.1.20:50123"), std::nullopt);
}

}  // namespace
}  // namespace tq::tqdp
