#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tq/shell/store_files.hpp"

namespace {

using nlohmann::json;

std::filesystem::path temp_folder(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / ("tq-shell-test-" + std::to_string(::getpid())) / name;
    std::filesystem::remove_all(dir);
    return dir;
}

TEST(StoreFiles, KeepsValuesAcrossASaveAndALoad) {
    auto dir = temp_folder("store");
    {
        tq::shell::StoreFiles stores(dir);
        auto rid = stores.load("settings.json").value();
        EXPECT_EQ(stores.load("settings.json").value(), rid);
        json args = {{"rid", rid}, {"key", "tq-manager:theme"}, {"value", "dark"}};
        ASSERT_TRUE(stores.call("set", args));
        EXPECT_EQ(stores.call("get", args).value(), json::array({"dark", true}));
        EXPECT_EQ(stores.call("get", {{"rid", rid}, {"key", "other"}}).value(), json::array({nullptr, false}));
        ASSERT_TRUE(stores.call("save", {{"rid", rid}}));
    }
    tq::shell::StoreFiles again(dir);
    auto rid = again.load("settings.json").value();
    EXPECT_EQ(again.call("keys", {{"rid", rid}}).value(), json::array({"tq-manager:theme"}));
    EXPECT_EQ(again.call("delete", {{"rid", rid}, {"key", "tq-manager:theme"}}).value(), true);
    EXPECT_EQ(again.call("delete", {{"rid", rid}, {"key", "tq-manager:theme"}}).value(), false);
}

TEST(StoreFiles, RefusesPathsOutsideTheFolderAndReadsBadFilesAsEmpty) {
    auto dir = temp_folder("store-bad");
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "broken.json") << "{not json";
    tq::shell::StoreFiles stores(dir);
    for (const char* bad : {"../escape.json", "/etc/passwd", "..", "", "a/b.json"}) {
        EXPECT_FALSE(stores.load(bad)) << bad;
    }
    auto rid = stores.load("broken.json").value();
    EXPECT_EQ(stores.call("length", {{"rid", rid}}).value(), 0);
    EXPECT_FALSE(stores.call("get", {{"rid", 999}, {"key", "x"}}));
}

}  // namespace
