/*
 * Checks a key-value store kept as JSON files in one folder. load turns a file name into a handle,
 * the rid, and call runs a named operation with JSON arguments that carry this rid; save writes
 * the values to disk. A file that cannot be read as a JSON object loads as an empty store and is
 * moved aside, with the move noted in a SetAsideLog, so that a later save does not destroy its
 * bytes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tq/shell/store_files.hpp"

namespace {

using nlohmann::json;

// Removes the folder without creating it. The first test relies on this to show that save works
// when the folder does not exist yet; tests that write files beforehand create it themselves.
std::filesystem::path temp_folder(const char* name) {
    auto dir =
        std::filesystem::temp_directory_path() / ("tq-shell-test-" + std::to_string(::getpid())) / name;
    std::filesystem::remove_all(dir);
    return dir;
}

TEST(StoreFiles, KeepsValuesAcrossASaveAndALoad) {
    auto dir = temp_folder("store");
    {
        tq::shell::StoreFiles stores(dir);
        auto rid = stores.load("settings.json").value();
        // Loading a name again gives the handle already in use, not a second store over the same
        // file.
        EXPECT_EQ(stores.load("settings.json").value(), rid);
        json args = {{"rid", rid}, {"key", "tq-manager:theme"}, {"value", "dark"}};
        ASSERT_TRUE(stores.call("set", args));
        // get answers with the value and whether the key was found, so a stored null can be told
        // from a missing key, which gives null and false. The extra "value" in args does not
        // disturb it.
        EXPECT_EQ(stores.call("get", args).value(), json::array({"dark", true}));
        EXPECT_EQ(stores.call("get", {{"rid", rid}, {"key", "other"}}).value(),
                  json::array({nullptr, false}));
        ASSERT_TRUE(stores.call("save", {{"rid", rid}}));
    }
    // A new object over the same folder, so the keys it finds must come from the saved file.
    tq::shell::StoreFiles again(dir);
    auto rid = again.load("settings.json").value();
    EXPECT_EQ(again.call("keys", {{"rid", rid}}).value(), json::array({"tq-manager:theme"}));
    // delete reports whether the key was there, hence true and then false.
    EXPECT_EQ(again.call("delete", {{"rid", rid}, {"key", "tq-manager:theme"}}).value(), true);
    EXPECT_EQ(again.call("delete", {{"rid", rid}, {"key", "tq-manager:theme"}}).value(), false);
}

TEST(StoreFiles, RefusesPathsOutsideTheFolderAndReadsBadFilesAsEmpty) {
    auto dir = temp_folder("store-bad");
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "broken.json") << "{not json";
    tq::shell::SetAsideLog log;
    tq::shell::StoreFiles stores(dir, log);
    // load takes a bare file name: even "a/b.json" is refused, although it would stay inside the
    // folder.
    for (const char* bad : {"../escape.json", "/etc/passwd", "..", "", "a/b.json"}) {
        EXPECT_FALSE(stores.load(bad)) << bad;
    }
    auto rid = stores.load("broken.json").value();
    EXPECT_EQ(stores.call("length", {{"rid", rid}}).value(), 0);
    // A handle that load did not give out is an error, not an empty store.
    EXPECT_FALSE(stores.call("get", {{"rid", 999}, {"key", "x"}}));
    ASSERT_EQ(log.files().size(), 1u);
    EXPECT_EQ(log.files()[0].original, "broken.json");
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(StoreFiles, ADamagedFileIsSetAsideBeforeASaveAndNeverWrittenOver) {
    // 2026-12-17 02:15:00 UTC.
    auto now = [] { return std::uint64_t{1797473700} * 1000; };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // An empty file and valid JSON that is no object count as damaged too. The literal with the
    // bad byte is split because the hex escape would otherwise take in the 1 that follows.
    const Case cases[] = {
        {"cut short by a power failure", R"({"tq-manager:theme":"da)"},
        {"empty after a full disk", ""},
        {"one bad byte", std::string("{\"a\":\xff") + "1}"},
        {"JSON but not an object", "[1,2,3]"},
        {"zeros", std::string(64, '\0')},
    };
    for (const auto& c : cases) {
        auto dir = temp_folder("store-damaged");
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "settings.json", std::ios::binary) << c.bytes;
        tq::shell::SetAsideLog log;
        tq::shell::StoreFiles stores(dir, log, now);
        auto rid = stores.load("settings.json").value();
        EXPECT_EQ(stores.call("length", {{"rid", rid}}).value(), 0) << c.what;
        ASSERT_TRUE(stores.call("set", {{"rid", rid}, {"key", "k"}, {"value", 1}})) << c.what;
        ASSERT_TRUE(stores.call("save", {{"rid", rid}})) << c.what;

        auto aside = dir / "settings.json.corrupt-20261217T021500Z";
        // The old bytes survive unchanged under the new name, while the saved file holds only what
        // was set after the load.
        EXPECT_EQ(file_text(aside), c.bytes) << c.what;
        EXPECT_EQ(json::parse(file_text(dir / "settings.json")), json({{"k", 1}})) << c.what;
        ASSERT_EQ(log.files().size(), 1u) << c.what;
        EXPECT_EQ(log.files()[0].file, "settings.json.corrupt-20261217T021500Z") << c.what;
        EXPECT_EQ(log.files()[0].original, "settings.json") << c.what;
    }
}

TEST(StoreFiles, AGoodFileAndAMissingOneAreNotSetAside) {
    auto dir = temp_folder("store-good");
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "good.json") << R"({"a": [1, {"b": null}]})";
    tq::shell::SetAsideLog log;
    tq::shell::StoreFiles stores(dir, log);
    auto rid = stores.load("good.json").value();
    // The outer list is the pair from get: the stored array, then true.
    EXPECT_EQ(stores.call("get", {{"rid", rid}, {"key", "a"}}).value(),
              json::parse(R"([[1, {"b": null}], true])"));
    ASSERT_TRUE(stores.load("missing.json"));
    EXPECT_TRUE(log.files().empty());
    // The one entry is good.json: it was not moved, and loading a missing file did not create it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
              1);
}

TEST(StoreFiles, ADamagedFileThatCannotBeMovedIsNeverSavedOver) {
    auto now = [] { return std::uint64_t{1797473700} * 1000; };
    auto dir = temp_folder("store-stuck");
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "settings.json") << "{damaged";
    // Every name it could be moved to is taken.
    const std::string aside = "settings.json.corrupt-20261217T021500Z";
    std::ofstream(dir / aside).put('x');
    // With the plain name this makes 100 taken names. If set_aside tried more than that, the move
    // would succeed and the test would no longer reach the failure.
    for (int n = 2; n <= 100; ++n)
        std::ofstream(dir / (aside + "-" + std::to_string(n))).put('x');
    tq::shell::SetAsideLog log;
    tq::shell::StoreFiles stores(dir, log, now);
    auto rid = stores.load("settings.json").value();
    ASSERT_TRUE(stores.call("set", {{"rid", rid}, {"key", "k"}, {"value", 1}}));
    // Loading and setting still work when the move fails; the refusal comes at save, the step that
    // would overwrite the damaged file.
    auto saved = stores.call("save", {{"rid", rid}});
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().find("cannot be set aside"), std::string::npos) << saved.error();
    EXPECT_EQ(file_text(dir / "settings.json"), "{damaged");
    EXPECT_TRUE(log.files().empty());
}

}  // namespace
