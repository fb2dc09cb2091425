/*
 * Runs commands through a Dispatcher and checks the JSON posted back for the page. The Fixture
 * owns the states, a pool of two threads and the dispatcher; its invoke() wraps a name and
 * arguments in an Invocation whose Responder posts to a RecordingSink, then waits for that post.
 * Most tests use sample_table, which adds small test commands to the shell commands, while the
 * dialog test builds its own table and the channel test works on Args directly. Any state a
 * command needs must be given to states.manage before the command is invoked.
 */
#include <gtest/gtest.h>

#include <condition_variable>

#include "app/dispatcher.hpp"
#include "app/file_export.hpp"
#include "app/shell_commands.hpp"

namespace {

using namespace tq::app;
using nlohmann::json;

// Keeps each posted text as parsed JSON in order of arrival. Posts may come from other threads, so
// the mutex guards the list and the condition variable wakes a waiting test.
struct RecordingSink final : tq::shell::PageSink {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<json> posted;
    void post(std::string text) override {
        std::lock_guard lock(mutex);
        posted.push_back(json::parse(text));
        changed.notify_all();
    }
    // Returns the nth message, counted from 1, once at least n have arrived. After five seconds
    // without it the answer is null JSON, so a lost reply does not hang the run.
    json wait_for(std::size_t n) {
        std::unique_lock lock(mutex);
        // The predicate is tested before sleeping, so a message posted before this call is found
        // without a further notification.
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return posted.size() >= n; });
        return posted.size() >= n ? posted[n - 1] : json();
    }
};

// The dispatcher is declared last, so it is destroyed first, while the states and the pool it was
// built with still exist.
struct Fixture {
    States states;
    WorkerPool pool{2};
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::uint64_t next_id = 1;
    std::unique_ptr<Dispatcher> dispatcher;

    explicit Fixture(CommandTable table) {
        dispatcher = std::make_unique<Dispatcher>(std::move(table), states, pool);
    }

    /// Invokes a command; the answer it posted (or null when it was not handled).
    json invoke(const std::string& name, json args) {
        std::uint64_t id = next_id++;
        // The count is taken before the call because a sync command may already have answered when
        // invoke returns. With 3 messages posted, this command's answer is number 4, provided no
        // earlier command answers in between.
        std::size_t before = sink->posted.size();
        tq::shell::Invocation inv{
            name, std::move(args), std::nullopt, "main", {}, std::make_shared<tq::shell::Responder>(sink, id),
            sink};
        if (!dispatcher->invoke(inv)) return nullptr;
        return sink->wait_for(before + 1);
    }
};

// The pointer must stay valid while the commands can run, because overlay_start writes its thread
// id through it.
CommandTable sample_table(std::thread::id* async_thread) {
    CommandTable table;
    register_shell_commands(table);
    table.add({"overlay_start", Mode::async, [async_thread](const Args& args, States&) -> CommandResult {
                   *async_thread = std::this_thread::get_id();
                   // A value that is no u16 ends the command here, and the error from reading the
                   // argument becomes the reply.
                   auto port = args.u16("port");
                   if (!port) return tq::core::err(port.error());
                   return std::to_string(port.value());
               }});
    table.add({"clear_pending", Mode::async, [](const Args& args, States&) -> CommandResult {
                   auto account = args.text_or_null("account");
                   if (!account) return tq::core::err(account.error());
                   // A command's result is JSON text, so a given account is quoted by dump() and
                   // an absent one becomes the word null.
                   return account.value() ? json(*account.value()).dump() : std::string("null");
               }});
    // An exception leaving a command must turn into an error reply; the cases below expect the
    // code internal-error with the exception's own text.
    table.add({"throws", Mode::sync,
               [](const Args&, States&) -> CommandResult { throw std::runtime_error("boom"); }});
    return table;
}

TEST(Dispatcher, MatchesNamesExactly) {
    std::thread::id t;
    Fixture f(sample_table(&t));
    f.states.manage(std::make_shared<PrivateMode>());
    // These differ from the registered name in case, by one letter too many or by one too few, so
    // prefix matching would be caught as well.
    for (const char* name : {"Set_private_mode", "set_private_modes", "set_private_mod", ""}) {
        EXPECT_TRUE(f.invoke(name, json::object()).is_null()) << name;
    }
    EXPECT_EQ(f.invoke("set_private_mode", {{"enabled", false}})["ok"], true);
    // The flag starts out true, so false shows that the body ran with the argument given.
    EXPECT_FALSE(f.states.get<PrivateMode>()->enabled.load());
}

TEST(Dispatcher, ArgumentErrorsAreTheShellsTextsAndStopTheBody) {
    std::thread::id t;
    Fixture f(sample_table(&t));
    f.states.manage(std::make_shared<PrivateMode>());
    // The code is JSON and not text because errors in the arguments carry a null code, while
    // failures of the command itself carry a string.
    struct Case {
        const char* command;
        json args;
        json code;
        const char* message;
    } cases[] = {
        {"set_private_mode", json::object(), nullptr,
         "command set_private_mode missing required key enabled"},
        {"set_private_mode",
         {{"enabled", "yes"}},
         nullptr,
         "invalid args `enabled` for command `set_private_mode`: invalid type: string \"yes\", expected a "
         "boolean"},
        {"overlay_start",
         {{"port", 70000}},
         nullptr,
         "invalid args `port` for command `overlay_start`: invalid value: integer `70000`, expected u16"},
        {"overlay_start",
         {{"port", -1}},
         nullptr,
         "invalid args `port` for command `overlay_start`: invalid value: integer `-1`, expected u16"},
        {"overlay_start",
         {{"port", 1.5}},
         nullptr,
         "invalid args `port` for command `overlay_start`: invalid type: floating point `1.5`, expected u16"},
        {"log_page_error",
         {{"level", "warn"}},
         nullptr,
         "command log_page_error missing required key message"},
        {"log_page_error", {{"message", 3}}, nullptr, "command log_page_error missing required key level"},
        {"clear_pending",
         {{"account", 3}},
         nullptr,
         "invalid args `account` for command `clear_pending`: invalid type: integer `3`, expected a string"},
        {"throws", json::object(), "internal-error", "boom"},
        {"log_page_error", {{"level", "info"}, {"message", "m"}}, "invalid-level", ""},
    };
    // Both 70000 and -1 lie outside 0 to 65535 and count as invalid values, while 1.5 is an
    // invalid type. In the case with a numeric message and no level, the missing level is
    // reported, so level is read before message.
    for (const auto& c : cases) {
        json reply = f.invoke(c.command, c.args);
        EXPECT_EQ(reply["ok"], false) << c.command;
        EXPECT_EQ(reply["error"], json({{"code", c.code}, {"message", c.message}})) << c.command;
    }
    // The flag is unchanged by the refused calls.
    EXPECT_TRUE(f.states.get<PrivateMode>()->enabled.load());
}

TEST(Dispatcher, AsyncCommandsRunOffTheCallingThreadAndOptionalTextMayBeMissing) {
    std::thread::id t;
    Fixture f(sample_table(&t));
    // The reply must be awaited before t is read: the command writes t before it answers, so the
    // write is finished by then.
    json reply = f.invoke("overlay_start", {{"port", 8080}});
    EXPECT_EQ(reply["payload"], 8080) << reply.dump();
    EXPECT_NE(t, std::this_thread::get_id());
    EXPECT_EQ(f.invoke("clear_pending", json::object())["payload"], nullptr);
    EXPECT_EQ(f.invoke("clear_pending", {{"account", nullptr}})["payload"], nullptr);
    EXPECT_EQ(f.invoke("clear_pending", {{"account", "a"}})["payload"], "a");
}

TEST(Dispatcher, OpenSaveDialogsLeaveThePoolToTheOtherCommands) {
    // Dialogs that stay open until the test closes them (cancelled), more of them than the pool has threads.
    std::mutex mutex;
    std::condition_variable changed;
    int open = 0;
    bool closed = false;
    CommandTable table;
    register_export_commands(table);
    table.add({"list_pending", Mode::async,
               [](const Args&, States&) -> CommandResult { return std::string("[]"); }});
    Fixture f(std::move(table));
    // Each dialog counts itself as open and then holds its thread until closed is set. The
    // ten-second limit lets the run end even if the test stops early.
    f.states.manage(std::make_shared<SaveDialog>(SaveDialog{[&](const std::string&, const std::string&) {
        std::unique_lock lock(mutex);
        ++open;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return closed; });
        return tq::core::Result<std::optional<std::filesystem::path>, tq::core::CommandError>(std::nullopt);
    }}));
    // Four dialogs against two pool threads: if they ran on the pool, only two could be open at
    // once and the count would not reach four within the wait below.
    const int dialogs = 4;
    for (int i = 0; i < dialogs; ++i) {
        // Fixture::invoke would wait for an answer that comes only after the dialog closes, so the
        // invocation is built by hand. Ids from 100 keep clear of the fixture's own, which start
        // at 1.
        tq::shell::Invocation inv{"save_text_file",
                                  {{"fileName", "loot.json"}, {"text", "{}"}},
                                  std::nullopt,
                                  "main",
                                  {},
                                  std::make_shared<tq::shell::Responder>(f.sink, 100 + i),
                                  f.sink};
        ASSERT_TRUE(f.dispatcher->invoke(inv));
    }
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return open == dialogs; });
    }
    EXPECT_EQ(open, dialogs);
    // The pool has two threads here (four in the program): neither is held by a dialog.
    json reply = f.invoke("list_pending", json::object());
    EXPECT_EQ(reply["payload"], json::array()) << reply.dump();
    {
        // Setting the flag under the mutex the dialogs wait on means none can miss the change
        // between testing it and going to sleep.
        std::lock_guard lock(mutex);
        closed = true;
    }
    changed.notify_all();
    // Message 1 was the list_pending answer, so the dialogs' answers are 2 to 5, and a cancelled
    // dialog answers false. Waiting for them also keeps the locals captured by reference alive
    // until the dialogs are done with them.
    for (std::size_t n = 2; n <= dialogs + 1; ++n)
        EXPECT_EQ(f.sink->wait_for(n)["payload"], false);
}

TEST(Dispatcher, SyncCommandWithoutItsStateFails) {
    std::thread::id t;
    Fixture f(sample_table(&t));
    // PrivateMode is left out of the states on purpose; the command must answer with an error that
    // has no code.
    json reply = f.invoke("set_private_mode", {{"enabled", true}});
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"]["code"], nullptr);
    EXPECT_NE(reply["error"]["message"].get<std::string>().find("state not managed"), std::string::npos);
}

TEST(Dispatcher, ChannelArgumentsSendOrderedMessages) {
    auto sink = std::make_shared<RecordingSink>();
    // A channel arrives as text, and the number after the prefix tq-channel: becomes the channel
    // id in its messages. The second argument has another prefix and must be refused.
    Args args("subscribe_capture", {{"onEvent", "tq-channel:4"}, {"bad", "channel:4"}}, std::nullopt, sink);
    auto channel = args.channel("onEvent");
    ASSERT_TRUE(channel);
    // The first message takes index 0 and the end mark takes index 1, so the end has its place in
    // the order too.
    channel.value()->send("{\"n\":1}");
    channel.value()->end();
    EXPECT_EQ(sink->posted[0], json::parse(R"({"kind":"channel","channel":4,"index":0,"payload":{"n":1}})"));
    EXPECT_EQ(sink->posted[1], json::parse(R"({"kind":"channel","channel":4,"index":1,"end":true})"));
    EXPECT_FALSE(args.channel("bad"));
}

}  // namespace
