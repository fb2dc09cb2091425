// The local store's commands as the page reaches them: through the dispatcher, on the worker pool.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>

#include "app/dispatcher.hpp"
#include "app/local_store_commands.hpp"
#include "tq/shell/store_files.hpp"
#include "wire_error.hpp"

namespace {

using namespace tq::app;
using nlohmann::json;
using tq::app::testing::wire_error;
namespace fs = std::filesystem;

// Collects what the workers post and lets the test thread wait for one reply. The mutex guards
// posted, and each post wakes the waiter to search again.
struct ReplySink final : tq::shell::PageSink {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<json> posted;

    void post(std::string text) override {
        std::lock_guard lock(mutex);
        posted.push_back(json::parse(text));
        changed.notify_all();
    }
    bool open() const override { return true; }

    // Waits up to ten seconds for the reply with this id. A reply posted before the call is found
    // too, since the condition is tested before the first wait. On a timeout the result is null,
    // so a lost reply fails the test instead of hanging it.
    json reply(std::uint64_t id) {
        std::unique_lock lock(mutex);
        json found;
        changed.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const auto& m : posted)
                if (m.value("kind", "") == "reply" && m["id"] == id) return found = m, true;
            return false;
        });
        return found;
    }
};

// Sends each call through a real dispatcher and two workers, then waits for its reply, so a test
// reads as a plain sequence of calls.
class LocalStoreCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name make the folder unique. It is only removed here, not
        // created, so the store has to make it on the first write.
        folder_ =
            fs::temp_directory_path() / ("tq-local-store-commands-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        states_.manage(std::make_shared<LocalStoreState>(
            [this]() -> tq::core::Result<fs::path, std::string> {
                // Lets a test clear folder_ after SetUp and still reach the store, which then gets
                // this error in place of a path.
                if (folder_.empty()) return tq::core::err(std::string("no home"));
                return folder_;
            },
            log_));
        CommandTable table;
        register_local_store_commands(table);
        dispatcher_ = std::make_unique<Dispatcher>(std::move(table), states_, pool_);
    }
    void TearDown() override {
        // The dispatcher goes before the folder its commands work in.
        dispatcher_.reset();
        if (!folder_.empty()) fs::remove_all(folder_);
    }

    // Gives the whole reply, or null when the dispatcher does not take the call.
    json invoke(const std::string& name, json args = json::object()) {
        // The sink keeps the replies of earlier calls, so each call needs an id of its own to find
        // the right one.
        std::uint64_t id = next_id_++;
        tq::shell::Invocation inv{name,         std::move(args),
                                  std::nullopt, "main",
                                  {},           std::make_shared<tq::shell::Responder>(sink_, id),
                                  sink_};
        if (!dispatcher_->invoke(inv)) return nullptr;
        return sink_->reply(id);
    }
    // For calls that must succeed. A refusal is reported with the full reply, and the test goes on
    // with whatever payload there is.
    json payload(const std::string& name, json args) {
        json reply = invoke(name, std::move(args));
        EXPECT_EQ(reply["ok"], true) << name << " " << reply.dump();
        return reply["payload"];
    }

    fs::path folder_;
    // Shared by the store and by any StoreFiles a test makes, so the damaged files of both come
    // out in one list.
    tq::shell::SetAsideLog log_;
    States states_;
    WorkerPool pool_{2};
    std::shared_ptr<ReplySink> sink_ = std::make_shared<ReplySink>();
    // Declared after the states and the pool it is built with, so it is also destroyed before
    // them.
    std::unique_ptr<Dispatcher> dispatcher_;
    std::uint64_t next_id_ = 1;
};

TEST_F(LocalStoreCommands, WriteReadByPrefixAndRemove) {
    // Written with "live/sessions" first, yet the prefix read below expects "live/followed" first:
    // the result follows the keys, not the order of writing.
    json entries = json::array({{{"key", "live/sessions"}, {"value", "[{\"id\":1}]"}},
                                {{"key", "live/followed"}, {"value", "Ann \"the\" \u00e9\n"}},
                                {{"key", "prices/alerts"}, {"value", ""}}});
    EXPECT_EQ(payload("local_store_write", {{"entries", entries}}), nullptr);
    EXPECT_EQ(payload("local_store_read", {{"key", "live/followed"}}), "Ann \"the\" \u00e9\n");
    // A stored empty value comes back as "", while a key that was never written gives null.
    EXPECT_EQ(payload("local_store_read", {{"key", "prices/alerts"}}), "");
    EXPECT_EQ(payload("local_store_read", {{"key", "missing"}}), nullptr);
    EXPECT_EQ(payload("local_store_read_prefix", {{"prefix", "live/"}}),
              json::parse(R"([{"key":"live/followed","value":"Ann \"the\" \u00e9\n"},
                              {"key":"live/sessions","value":"[{\"id\":1}]"}])"));
    // An empty prefix matches every key.
    EXPECT_EQ(payload("local_store_read_prefix", {{"prefix", ""}}).size(), 3u);
    // Removing a key that does not exist is no error, and the other key in the list is still
    // removed.
    EXPECT_EQ(payload("local_store_remove", {{"keys", {"live/sessions", "never-written"}}}), nullptr);
    EXPECT_EQ(payload("local_store_read_prefix", {{"prefix", "live/"}}).size(), 1u);
    EXPECT_TRUE(fs::exists(folder_ / "local-store.db"));
}

TEST_F(LocalStoreCommands, RefusalsCarryTheContractsTexts) {
    struct Case {
        const char* command;
        json args;
        std::string error;
    };
    // 8 MiB, or 8,388,608 bytes; the table sends one byte more.
    const std::string big(8u << 20, 'x');
    // Wrong types inside a list give the store's short codes, while a missing or mistyped argument
    // gives a sentence naming the command. In nlohmann's braces a list of pairs that start with a
    // string becomes an object, so {{"key", "ok"}} is a map where a sequence is expected.
    const Case cases[] = {
        {"local_store_read", {{"key", "a b"}}, "invalid-key"},
        {"local_store_read", {{"key", ""}}, "invalid-key"},
        {"local_store_read_prefix", {{"prefix", "live%"}}, "invalid-key"},
        {"local_store_remove", {{"keys", {"ok", "a b"}}}, "invalid-key"},
        {"local_store_remove", {{"keys", {"ok", 7}}}, "invalid-key"},
        {"local_store_write",
         {{"entries", {{{"key", "ok"}, {"value", "v"}}, {{"key", 1}, {"value", "v"}}}}},
         "invalid-key"},
        {"local_store_write", {{"entries", {{{"value", "v"}}}}}, "invalid-key"},
        {"local_store_write", {{"entries", {"not an entry"}}}, "invalid-key"},
        {"local_store_write", {{"entries", {{{"key", "ok"}, {"value", json::object()}}}}}, "invalid-value"},
        {"local_store_write", {{"entries", {{{"key", "ok"}, {"value", nullptr}}}}}, "invalid-value"},
        {"local_store_write", {{"entries", {{{"key", "ok"}}}}}, "invalid-value"},
        {"local_store_write", {{"entries", {{{"key", "ok"}, {"value", big + "x"}}}}}, "too-large"},
        {"local_store_read", json::object(), "command local_store_read missing required key key"},
        {"local_store_read",
         {{"key", 5}},
         "invalid args `key` for command `local_store_read`: invalid type: integer `5`, expected a string"},
        {"local_store_write",
         {{"entries", {{"key", "ok"}}}},
         "invalid args `entries` for command `local_store_write`: invalid type: map, expected a sequence"},
        {"local_store_remove", json::object(), "command local_store_remove missing required key keys"},
    };
    for (const auto& c : cases) {
        json reply = invoke(c.command, c.args);
        // Cut to 200 characters so that a very long reply does not flood the output.
        EXPECT_EQ(reply["ok"], false) << c.command << " " << reply.dump().substr(0, 200);
        EXPECT_EQ(reply["error"], wire_error(c.error)) << c.command;
    }
    // One refused write held a good entry beside a bad one, so this also shows that a write is
    // refused as a whole.
    EXPECT_EQ(payload("local_store_read_prefix", {{"prefix", ""}}), json::array())
        << "no refused call stored anything";
}

TEST_F(LocalStoreCommands, DamagedFilesOfTheDataFolderAreListedOnce) {
    fs::create_directories(folder_);
    // Both files are damaged before the store is first used, so it meets them when it opens.
    std::ofstream(folder_ / "local-store.db") << "garbage where the database was";
    std::ofstream(folder_ / "settings.json") << "{\"cut\": ";
    tq::shell::StoreFiles stores(folder_, log_);
    // Loading cut-off JSON still succeeds; the damage shows only in the shared log.
    ASSERT_TRUE(stores.load("settings.json"));

    // No other store command has run yet, so this call itself must bring the damaged database to
    // light.
    json listed = payload("list_set_aside_files", json::object());
    ASSERT_EQ(listed.size(), 2u) << listed.dump();
    // Keyed by the original name, so the order of the list does not matter.
    std::map<std::string, std::string> by_original;
    for (const auto& f : listed)
        by_original[f["original"]] = f["file"];
    for (const auto& [original, file] : by_original) {
        EXPECT_TRUE(file.starts_with(original + ".corrupt-")) << file;
        // The sample stamp is used only for its length: 9 characters of ".corrupt-" and 16 of
        // time, so "local-store.db" grows from 14 to 39.
        EXPECT_EQ(file.size(), original.size() + std::string(".corrupt-20261217T021500Z").size()) << file;
        EXPECT_TRUE(fs::exists(folder_ / file)) << file;
    }
    EXPECT_EQ(by_original.count("local-store.db"), 1u);
    EXPECT_EQ(by_original.count("settings.json"), 1u);
    // The store works again on a fresh database after the damaged one was moved away.
    EXPECT_EQ(payload("local_store_write", {{"entries", {{{"key", "k"}, {"value", "v"}}}}}), nullptr);
    EXPECT_EQ(payload("list_set_aside_files", json::object()).size(), 2u)
        << "the new database is not set aside";
}

TEST_F(LocalStoreCommands, AMissingDataFolderIsAnInputOutputError) {
    // Cleared before the store's first use, so asking for the folder fails. Reading reports that
    // failure, while the list of damaged files is simply empty.
    folder_.clear();
    EXPECT_EQ(invoke("local_store_read", {{"key", "k"}})["error"], wire_error("io-error: no home"));
    EXPECT_EQ(payload("list_set_aside_files", json::object()), json::array());
}

}  // namespace
