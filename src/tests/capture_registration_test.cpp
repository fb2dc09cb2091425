// The capture, pending-record and overlay commands as the page reaches them: through the dispatcher, with
// the session worker's messages arriving on the page's channel.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "app/capture_registration.hpp"
#include "app/command_table.hpp"
#include "app/context.hpp"
#include "app/dispatcher.hpp"
#include "app/overlay_commands.hpp"
#include "app/shell_commands.hpp"
#include "app/shell_page_channel.hpp"
#include "tq/capture/testing/frame_builder.hpp"
#include "tq/overlay/overlay_state.hpp"
#include "tq/session/testing/scripted_source.hpp"
#include "tq/session/testing/session_fakes.hpp"
#include "tq/session/testing/temp_folder.hpp"
#include "wire_error.hpp"

namespace {

using namespace tq::app;
using nlohmann::json;
using tq::app::testing::wire_error;
namespace session = tq::session;

// Plays the page's end of the connection. Messages can arrive from worker threads while the test
// thread searches them, so `posted` is used only under `mutex`; it is never emptied, so a message
// that came before a wait began is still found.
struct WaitingSink final : tq::shell::PageSink {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<json> posted;
    // Read by `open` without the mutex, hence atomic.
    std::atomic<bool> is_open{true};

    // Records the text even while `is_open` is false, so an empty list after closing shows that
    // the sender held back. Text that is not JSON makes the parse throw into the sender.
    void post(std::string text) override {
        std::lock_guard lock(mutex);
        posted.push_back(json::parse(text));
        changed.notify_all();
    }
    bool open() const override { return is_open.load(); }

    /// Waits up to 5 s for a posted message that `match` accepts; null when none came.
    json wait_for(const std::function<bool(const json&)>& match) {
        // The search starts from the oldest message each time, so the first match ever posted is
        // returned, even one from before this call. `match` runs with the lock held and must not
        // call back into this sink, since the mutex is not recursive.
        std::unique_lock lock(mutex);
        json found;
        // The predicate stores the match and returns true in one comma expression. The result of
        // the wait is not needed: after a timeout `found` is still null.
        changed.wait_for(lock, std::chrono::seconds(5), [&] {
            for (const auto& m : posted)
                if (match(m)) return found = m, true;
            return false;
        });
        return found;
    }
    /// The payloads sent on one channel so far, and whether it was ended.
    std::vector<json> channel(std::uint64_t id, bool* ended = nullptr) {
        std::lock_guard lock(mutex);
        std::vector<json> out;
        for (const auto& m : posted) {
            // The kind is tested first because `[]` on a const json with a missing key is
            // undefined, and messages of other kinds need not have a `channel`.
            if (m.value("kind", "") != "channel" || m["channel"] != id) continue;
            if (m.contains("end")) {
                // The flag is only ever set, never cleared, so a caller that reuses it has to
                // reset it to false first.
                if (ended) *ended = true;
            } else {
                out.push_back(m["payload"]);
            }
        }
        return out;
    }
};

// Builds the command table over a scripted device and a fake game, so that `invoke` goes the way a
// call from the page goes: through the dispatcher to the command and back as a reply on the sink.
// Capture events come back on the same sink as channel messages, which is why replies are told
// apart by kind and id.
class ProgramCommands : public session::testing::TempFolder {
  protected:
    void SetUp() override {
        TempFolder::SetUp();
        session::CaptureEnvironment env;
        env.data_root = session::fixed_data_root(root_ / "data");
        env.game_factory = session::testing::fake_factory(log_);
        // Runs when a capture opens its device and copies `frames_` as they are then, so a test
        // has to add its frames before `start_capture`. The device name is ignored, and opening
        // again would replay the same frames.
        env.open_device = [this](const std::string&)
            -> tq::core::Result<std::unique_ptr<tq::capture::FrameSource>, tq::capture::CaptureError> {
            std::deque<session::testing::ScriptedRead> script;
            for (auto& frame : frames_)
                script.push_back({tq::capture::ReadOutcome::frame, frame, {}});
            return std::unique_ptr<tq::capture::FrameSource>(
                std::make_unique<session::testing::ScriptedSource>(std::move(script)));
        };
        env.upload_grace = std::chrono::milliseconds(0);
        manage_capture_state(states_, std::move(env));
        states_.manage(std::make_shared<tq::overlay::OverlayState>());

        CommandTable table;
        register_shell_commands(table);
        register_capture_commands(table);
        register_pending_commands(table);
        // The lambda looks up the member at each call, so a test can replace `local_folder_` after
        // set-up. Passing the function itself could leave the commands with the old one.
        register_overlay_commands(table, [this] { return local_folder_(); });
        dispatcher_ = std::make_unique<Dispatcher>(std::move(table), states_, pool_);
    }
    // The dispatcher goes first, while the states, the pool and the folder that its commands use
    // still exist.
    void TearDown() override {
        dispatcher_.reset();
        TempFolder::TearDown();
    }

    /// Invokes a command and waits for its reply.
    json invoke(const std::string& name, json args = json::object()) {
        // A fresh id for each call keeps its reply apart from the earlier ones that the sink still
        // holds.
        std::uint64_t id = next_id_++;
        tq::shell::Invocation inv{name,         std::move(args),
                                  std::nullopt, "main",
                                  {},           std::make_shared<tq::shell::Responder>(sink_, id),
                                  sink_};
        // Null stands both for a command the dispatcher did not take and for a reply that did not
        // come within 5 s. Indexing a null json gives null again, so a caller's comparison of `ok`
        // with true fails without a crash.
        if (!dispatcher_->invoke(inv)) return nullptr;
        return sink_->wait_for(
            [id](const json& m) { return m.value("kind", "") == "reply" && m["id"] == id; });
    }
    session::CaptureState& capture() { return *states_.get<session::CaptureState>(); }

    std::shared_ptr<session::testing::GameLog> log_ = std::make_shared<session::testing::GameLog>();
    std::vector<std::vector<std::uint8_t>> frames_;
    std::function<tq::core::Result<std::filesystem::path, std::string>()> local_folder_ =
        [this]() -> tq::core::Result<std::filesystem::path, std::string> { return root_ / "local"; };
    States states_;
    WorkerPool pool_{2};
    std::shared_ptr<WaitingSink> sink_ = std::make_shared<WaitingSink>();
    std::unique_ptr<Dispatcher> dispatcher_;
    std::uint64_t next_id_ = 1;
};

TEST_F(ProgramCommands, EveryPermittedCommandIsRegisteredWithItsMode) {
    // The program's full table is built here, since the one from `SetUp` holds only some of the
    // command groups.
    CommandTable table = program_commands(local_folder_);
    // These commands run on the calling thread and the page may count on their being done when the
    // call returns; the others checked below go to the pool.
    const std::set<std::string> on_event_loop = {"set_private_mode", "log_page_error", "set_error_reports",
                                                 "overlay_publish", "capture_helper_path"};
    for (const auto& name : own_command_names()) {
        const Command* command = table.find(name);
        ASSERT_NE(command, nullptr) << name << " is permitted but not registered";
        if (name.starts_with("auth_token") || name.starts_with("save_")) continue;  // their own files decide
        EXPECT_EQ(command->mode, on_event_loop.count(name) ? Mode::sync : Mode::async) << name;
    }
    // Each permitted name was found above, so an equal count leaves no room for a further command.
    EXPECT_EQ(table.size(), own_command_names().size()) << "a registered command the page may not call";
}

TEST_F(ProgramCommands, ACaptureRunReachesThePageOnItsChannel) {
    // One datagram with a chat line: the fake game classifies it, so it comes back as a feed event.
    auto datagram = session::testing::datagram_of({session::testing::chat_event("Ann", "hello")});
    tq::capture::testing::Udp udp;
    // The source is the game port, so the datagram travels from the server to the player.
    udp.source_port = 5056;
    udp.destination_port = 51000;
    udp.payload.assign(datagram.begin(), datagram.end());
    frames_.push_back(tq::capture::testing::ipv4(udp));

    json started = invoke("start_capture", {{"device", "lo"},
                                            {"record", false},
                                            {"locale", "EN-US"},
                                            {"privateMode", false},
                                            {"keepMeterAcrossZones", true},
                                            {"onEvent", "tq-channel:9"}});
    ASSERT_EQ(started["ok"], true) << started.dump();
    EXPECT_EQ(started["payload"], json::parse(R"({"device":"lo","recording":null})"));
    EXPECT_FALSE(capture().private_mode()) << "the start's privateMode is the program's flag";
    EXPECT_TRUE(capture().keep_meter());

    // The worker delivers on its own time, so the test waits. Kind and channel are compared before
    // `payload` is touched, because other messages, such as the one that ends a channel, have
    // none.
    auto feed = sink_->wait_for([](const json& m) {
        return m.value("kind", "") == "channel" && m["channel"] == 9 &&
               m["payload"].value("type", "") == "feed";
    });
    ASSERT_FALSE(feed.is_null()) << "no feed reached the page";
    EXPECT_EQ(feed["payload"]["events"][0]["event"]["type"], "chat");
    // Earlier status messages report 0 packets, as the first one checked below does, so the wait
    // is for the one that has counted the single frame.
    auto status = sink_->wait_for([](const json& m) {
        return m.value("kind", "") == "channel" && m["channel"] == 9 &&
               m["payload"].value("type", "") == "status" && m["payload"]["packets"] == 1;
    });
    ASSERT_FALSE(status.is_null()) << "no status of the worker reached the page";
    // The first message on the channel describes the capture before it has counted anything, so
    // the page has a full status at once.
    EXPECT_EQ(sink_->channel(9).front(), json::parse(R"({"type":"status","capturing":true,"device":"lo",
        "lastPacketAt":null,"packets":0,"dropped":0,"tqdp":{"sent":0,"failed":0,"dropped":0,"lastError":null},
        "server":null,"deviceLost":false})"));

    // The page's flag reaches the running capture; a session question is answered through the worker.
    EXPECT_EQ(invoke("set_private_mode", {{"enabled", true}})["ok"], true);
    EXPECT_TRUE(capture().private_mode());
    // The numbers asked for, 7 and 3, come back in the answer, which shows that both arguments
    // reached the running game in the right places. Without a run the same question is answered
    // with null.
    EXPECT_EQ(invoke("pvp_fight_sequence", {{"fightId", 7}, {"after", 3}})["payload"],
              json::parse(R"({"fightId":7,"dropped":0,"events":[3]})"));
    // True means that there was a capture to pause; without one the same command succeeds but
    // answers false.
    EXPECT_EQ(invoke("set_capture_paused", {{"paused", true}})["payload"], true);

    // A new subscription ends the old channel; the stop's closing status goes to the new one.
    json subscribed = invoke("subscribe_capture", {{"onEvent", "tq-channel:10"}});
    EXPECT_EQ(subscribed["payload"], json::parse(R"({"running":true,"device":"lo"})"));
    bool ended = false;
    // Called only for the flag; the payloads are not needed here.
    sink_->channel(9, &ended);
    EXPECT_TRUE(ended);
    json stopped = invoke("stop_capture");
    ASSERT_EQ(stopped["ok"], true) << stopped.dump();
    EXPECT_EQ(stopped["payload"]["summary"], json::parse(R"({"version":4,"dropped":17})"));
    // The start asked for no recording, yet the stop names a file that exists.
    EXPECT_TRUE(std::filesystem::exists(stopped["payload"]["path"].get<std::string>()));
    // Read without a wait: the closing status has to be on the channel before the stop is
    // answered, or the page would learn of the end too late.
    auto last = sink_->channel(10);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back()["type"], "status");
    EXPECT_EQ(last.back()["capturing"], false);
}

TEST_F(ProgramCommands, AnswersWithoutARunAndRefusedArguments) {
    // The rows run in order against one capture state, and what they leave behind is checked after
    // the loop, so moving a row can change the result. With `ok` false, `answer` is the plain
    // error text before it takes the form that replies carry.
    struct Case {
        const char* command;
        json args;
        bool ok;
        json answer;  // the payload, or the error text
    } cases[] = {
        {"stop_capture", json::object(), true, json::parse(R"({"summary":null,"path":null})")},
        {"subscribe_capture",
         {{"onEvent", "tq-channel:3"}},
         true,
         json::parse(R"({"running":false,"device":null})")},
        {"set_capture_paused", {{"paused", true}}, true, false},
        {"reset_capture_scope", {{"scope", "loot"}}, true, false},
        {"end_pvp_fight", json::object(), true, false},
        {"set_keep_meter_across_zones", {{"enabled", true}}, true, nullptr},
        {"set_pvp_settings", {{"target", "guild"}, {"manualEnd", true}}, true, nullptr},
        {"pvp_fight_sequence", {{"fightId", 7}, {"after", 0}}, true, nullptr},
        {"capture_spec_board", json::object(), true, nullptr},
        {"capture_journal", json::object(), true, nullptr},
        {"check_tqdp_upload", json::object(), true, nullptr},
        {"install_capture_access", json::object(), false, "unsupported-platform"},
        {"capture_helper_path", json::object(), true,
         (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() /
          "lib/tq-manager/tq-capture-helper")
             .string()},
        {"reset_capture_scope", {{"scope", "Loot"}}, false, "Unknown reset scope: Loot"},
        {"set_pvp_settings", {{"target", "Party"}, {"manualEnd", false}}, false, "Unknown PvP target: Party"},
        {"start_capture",
         {{"locale", "EN-US"},
          {"privateMode", true},
          {"keepMeterAcrossZones", false},
          {"onEvent", "tq-channel:4"}},
         false,
         "invalid args `record` for command `start_capture`: expected a boolean"},
        {"start_capture",
         {{"record", false}, {"locale", "EN-US"}, {"privateMode", true}, {"keepMeterAcrossZones", false}},
         false,
         "command start_capture missing required key onEvent"},
        {"subscribe_capture",
         {{"onEvent", "channel:3"}},
         false,
         "invalid args `onEvent` for command `subscribe_capture`: invalid type: string \"channel:3\", "
         "expected a channel reference"},
        {"pvp_fight_sequence",
         {{"fightId", -1}, {"after", 0}},
         false,
         "invalid args `fightId` for command `pvp_fight_sequence`: expected a non-negative integer"},
        {"list_pending", {{"kind", "flips"}}, false, "invalid-kind"},
    };
    for (const auto& c : cases) {
        json reply = invoke(c.command, c.args);
        EXPECT_EQ(reply["ok"], c.ok) << c.command << " " << reply.dump();
        // The choice is made on both sides because only refused rows hold a string. Taking a
        // string from the null, boolean or object answers of the other rows would throw.
        EXPECT_EQ(c.ok ? reply["payload"] : reply["error"],
                  c.ok ? c.answer : wire_error(c.answer.get<std::string>()))
            << c.command << " " << c.args.dump();
    }
    // The refused `start_capture` rows came later and asked for false, so this also shows that a
    // refused start does not touch the setting.
    EXPECT_TRUE(capture().keep_meter()) << "kept for the next start";
    // The row with the unknown target `Party` came after the one with `guild` and left it in
    // place.
    EXPECT_EQ(capture().pvp_settings().target, session::PvpTarget::guild);
}

TEST_F(ProgramCommands, PendingRecordsLiveBelowTheCaptureDataRoot) {
    EXPECT_EQ(
        invoke("write_pending", {{"kind", "flip"}, {"name", "f-1"}, {"text", "{\"account\":\"a\"}"}})["ok"],
        true);
    // Names become file names, so one that would climb out of the folder is refused and nothing is
    // written for it.
    EXPECT_EQ(invoke("write_pending", {{"kind", "session"}, {"name", "../x"}, {"text", ""}})["error"],
              wire_error("invalid-name"));
    // The kind `flip` is kept in a folder named `flips`, and the record's name gains `.json`; the
    // listing below gives the name back without it.
    EXPECT_TRUE(std::filesystem::exists(root_ / "data" / "live-pending" / "flips" / "f-1.json"));
    EXPECT_EQ(invoke("list_pending", {{"kind", "flip"}})["payload"],
              json::parse(R"([{"name":"f-1","text":"{\"account\":\"a\"}"}])"));
    // The record's text names account `a`, so clearing for account `b` succeeds and leaves it
    // alone.
    EXPECT_EQ(invoke("clear_pending", {{"account", "b"}})["ok"], true);
    EXPECT_EQ(invoke("list_pending", {{"kind", "flip"}})["payload"].size(), 1u);
    EXPECT_EQ(invoke("delete_pending", {{"kind", "flip"}, {"name", "f-1"}})["ok"], true);
    EXPECT_EQ(invoke("list_pending", {{"kind", "flip"}})["payload"], json::array());
    // Without an account everything goes, down to the folder itself.
    EXPECT_EQ(invoke("clear_pending")["ok"], true);
    EXPECT_FALSE(std::filesystem::exists(root_ / "data" / "live-pending"));
}

TEST_F(ProgramCommands, OverlayCommandsKeepTheirTokenInTheLocalFolder) {
    // Port 0 lets the system pick a free port, so the expected address has to be built from the
    // port in the answer.
    json started = invoke("overlay_start", {{"port", 0}});
    ASSERT_EQ(started["ok"], true) << started.dump();
    auto url = started["payload"]["url"].get<std::string>();
    std::ifstream token_file(root_ / "local" / "overlay-token");
    // The file is taken whole, so the match with the address also shows that it holds the token
    // and nothing else, not even a line end.
    std::string token((std::istreambuf_iterator<char>(token_file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(started["payload"]["port"].get<int>()) +
                       "/overlay?k=" + token);

    // The publish is answered on the calling thread, before the dispatcher returns.
    tq::shell::Invocation publish{"overlay_publish",
                                  {{"view", "{}"}},
                                  std::nullopt,
                                  "main",
                                  {},
                                  std::make_shared<tq::shell::Responder>(sink_, 500),
                                  sink_};
    // The id 500 given to this responder stays clear of the ids that `invoke` counts up from 1.
    ASSERT_TRUE(dispatcher_->invoke(publish));
    EXPECT_TRUE(publish.responder->answered());
    // 262145 is one more than 256 × 1024, so this view is just over 256 KiB.
    EXPECT_EQ(invoke("overlay_publish", {{"view", std::string(262145, ' ')}})["error"],
              wire_error("too-large"));

    // Without a local folder a start fails as an input-output error; a stop does not need the folder.
    local_folder_ = []() -> tq::core::Result<std::filesystem::path, std::string> {
        return tq::core::err(std::string("no home"));
    };
    // Renewing needs the folder as well, because the token is kept there, and the reason given by
    // the folder function is carried into the error text.
    EXPECT_EQ(invoke("overlay_renew_link", {{"port", 0}})["error"], wire_error("io-error: no home"));
    EXPECT_EQ(invoke("overlay_stop")["payload"], nullptr);
    // The overlay started at the top was still running after the failed renewal; the stop has to
    // have released its port.
    EXPECT_FALSE(states_.get<tq::overlay::OverlayState>()->running_port());
}

TEST(ShellPageChannel, SendsQueueOnTheChannelAndStopOnceThePageIsGone) {
    auto sink = std::make_shared<WaitingSink>();
    {
        // The wrapper owns the only reference to the channel, so leaving this block releases it.
        // The end message is looked for after the block for that reason.
        ShellPageChannel channel(std::make_shared<tq::shell::Channel>(sink, 5));
        EXPECT_TRUE(channel.send(R"({"type":"status"})"));
    }
    bool ended = false;
    EXPECT_EQ(sink->channel(5, &ended), std::vector<json>{json::parse(R"({"type":"status"})")});
    EXPECT_TRUE(ended) << "a released channel is ended";

    {
        ShellPageChannel channel(std::make_shared<tq::shell::Channel>(sink, 6));
        // Closed only after the channel was made, as when the window goes away during a capture.
        // The false from `send` is how the sender learns to stop, and the release at the end of
        // the block must then stay silent too.
        sink->is_open = false;
        EXPECT_FALSE(channel.send(R"({"type":"feed"})"));
    }
    // Still true from the first channel, so it is cleared before it is used for the second.
    ended = false;
    EXPECT_TRUE(sink->channel(6, &ended).empty());
    EXPECT_FALSE(ended) << "nothing is posted once the window is gone";
}

}  // namespace
