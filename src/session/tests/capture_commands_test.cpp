/*
 * Checks the command layer from both ends: JSON arguments are parsed into structs and results are
 * turned back into JSON, then the commands themselves run against a CaptureState. The fixture
 * builds that state on a fake game and a scripted source, so no real device is opened. Commands go
 * in through free functions that take the state; their effect is read from the return value, from
 * the state's getters or from the call log shared with the fake game.
 */
#include "tq/session/capture_commands.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "tq/session/testing/scripted_source.hpp"
#include "tq/session/testing/session_fakes.hpp"
#include "tq/session/testing/temp_folder.hpp"

namespace tq::session {
namespace {

using namespace std::chrono_literals;
using core::CommandError;
using core::ErrorCode;

TEST(CommandArguments, KindsAreCheckedKeyByKey) {
    auto start = read_start_capture_args(
        R"({"record":true,"locale":"EN-US","privateMode":false,"keepMeterAcrossZones":true,"onEvent":{}})");
    ASSERT_TRUE(start) << start.error();
    // `device` is missing from this JSON and that is accepted, while the unknown key `onEvent` is
    // ignored.
    EXPECT_FALSE(start->device);
    EXPECT_TRUE(start->record);
    EXPECT_FALSE(start->private_mode);
    EXPECT_TRUE(start->keep_meter_across_zones);
    EXPECT_EQ(
        read_start_capture_args(
            R"({"device":"lo","record":false,"locale":"","privateMode":true,"keepMeterAcrossZones":false})")
            ->device,
        "lo");

    struct Refused {
        std::string text;
        std::string failure;
    };
    // Keys are checked in a fixed order and the first bad one is reported. In the first row a null
    // device passes, so `record` is named; in the second the device fails before the missing
    // locale is reached. A missing key gives the same sentence as a value of the wrong type.
    for (const auto& c : std::vector<Refused>{
             {R"({"device":null,"record":null,"locale":"x","privateMode":true,"keepMeterAcrossZones":true})",
              "invalid args `record` for command `start_capture`: expected a boolean"},
             {R"({"device":3,"record":true})",
              "invalid args `device` for command `start_capture`: expected a string or null"},
             {R"({"record":true,"privateMode":true,"keepMeterAcrossZones":true})",
              "invalid args `locale` for command `start_capture`: expected a string"},
             {"[]", "invalid args for command `start_capture`: expected an object"},
         }) {
        auto read = read_start_capture_args(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error(), CommandError::sentence(c.failure));
    }

    // The largest 64-bit value must survive unrounded, which a detour through a double would not
    // allow; one more, 18446744073709551616, is in the refused list below.
    EXPECT_EQ(read_fight_sequence_args(R"({"fightId":18446744073709551615,"after":0})")->fight_id,
              UINT64_MAX);
    // 1e2 equals 100 but is written as a floating-point number, so it is refused like 1.5. The
    // last entry has a valid fightId and fails on the missing `after`.
    for (std::string bad : {R"({"fightId":-1,"after":0})", R"({"fightId":1.5,"after":0})",
                            R"({"fightId":"1","after":0})", R"({"fightId":1e2,"after":0})",
                            R"({"fightId":18446744073709551616,"after":0})", R"({"fightId":1})"})
        EXPECT_FALSE(read_fight_sequence_args(bad)) << bad;
    EXPECT_EQ(read_fight_sequence_args(R"({"fightId":1})").error(),
              CommandError::sentence(
                  "invalid args `after` for command `pvp_fight_sequence`: expected a non-negative integer"));

    EXPECT_TRUE(read_paused_args(R"({"paused":false})"));
    EXPECT_FALSE(read_paused_args(R"({"Paused":false})")) << "keys are case-sensitive";
    EXPECT_EQ(read_pvp_settings_args(R"({"target":"me","manualEnd":true})")->target, "me");
    // The outer result is a success and its value is an empty optional, so a missing account is
    // not an error; an account of the wrong kind is one.
    EXPECT_EQ(read_clear_pending_args("{}").value(), std::nullopt);
    EXPECT_EQ(read_clear_pending_args(R"({"account":"a"})").value(), "a");
    EXPECT_FALSE(read_clear_pending_args(R"({"account":1})"));
    EXPECT_EQ(read_write_pending_args(R"({"kind":"flip","name":"n","text":"t"})")->text, "t");
    EXPECT_FALSE(read_delete_pending_args(R"({"kind":"flip"})"));
}

TEST(CommandAnswers, JsonForms) {
    EXPECT_EQ(start_result_json(StartResult{"lo", std::nullopt}), R"({"device":"lo","recording":null})");
    EXPECT_EQ(stop_result_json(StopResult{}), R"({"summary":null,"path":null})");
    // The summary's compact JSON is placed in the answer as an object, not as a quoted string, so
    // it has to be valid JSON already.
    EXPECT_EQ(stop_result_json(StopResult{SessionSummary{1, R"({"version":4})", ""}, "/s.json"}),
              R"({"summary":{"version":4},"path":"/s.json"})");
    EXPECT_EQ(subscribe_result_json(SubscribeResult{}), R"({"running":false,"device":null})");
    EXPECT_EQ(subscribe_result_json(SubscribeResult{true, "lo"}), R"({"running":true,"device":"lo"})");
    EXPECT_EQ(answer_json(std::nullopt), "null");
    EXPECT_EQ(devices_json({{"lo", std::nullopt, {"127.0.0.1"}}}),
              R"([{"name":"lo","description":null,"addresses":["127.0.0.1"]}])");
    EXPECT_EQ(install_capture_access().error(), CommandError::of(ErrorCode::UnsupportedPlatform));
}

class Commands : public testing::TempFolder {
  protected:
    // The base SetUp comes first because the data root is built from root_.
    void SetUp() override {
        TempFolder::SetUp();
        CaptureEnvironment env;
        env.data_root = fixed_data_root(root_);
        env.game_factory = testing::fake_factory(log_);
        env.open_device = [](const std::string&)
            -> core::Result<std::unique_ptr<capture::FrameSource>, capture::CaptureError> {
            return std::unique_ptr<capture::FrameSource>(
                std::make_unique<testing::ScriptedSource>(std::deque<testing::ScriptedRead>{}));
        };
        state_ = std::make_unique<CaptureState>(std::move(env));
    }
    // The state is destroyed while its data folder still exists; the other order would delete the
    // folder under a capture that a test left running.
    void TearDown() override {
        state_.reset();
        TempFolder::TearDown();
    }
    // No recording and private mode on, so only the keep-meter flag varies between tests.
    StartCaptureArgs start_args(bool keep_meter = false) {
        return StartCaptureArgs{"lo", false, "EN-US", true, keep_meter};
    }

    std::shared_ptr<testing::GameLog> log_ = std::make_shared<testing::GameLog>();
    std::unique_ptr<CaptureState> state_;
};

// With no session to receive them, commands succeed and answer false, and questions answer an
// empty optional. Settings are still stored in the state, ready for a later start.
TEST_F(Commands, WithNoCaptureRunning) {
    EXPECT_EQ(set_capture_paused(*state_, true).value(), false);
    EXPECT_EQ(reset_capture_scope_command(*state_, "loot").value(), false);
    EXPECT_EQ(end_pvp_fight(*state_).value(), false);
    EXPECT_TRUE(set_keep_meter_across_zones(*state_, true));
    EXPECT_TRUE(state_->keep_meter());
    EXPECT_TRUE(set_pvp_settings_command(*state_, PvpSettingsArgs{"guild", true}));
    EXPECT_EQ(state_->pvp_settings().target, PvpTarget::guild);
    EXPECT_EQ(pvp_fight_sequence(*state_, 7, 0).value(), std::nullopt);
    EXPECT_EQ(capture_spec_board(*state_).value(), std::nullopt);
    EXPECT_EQ(capture_journal(*state_).value(), std::nullopt);
    auto stopped = stop_capture(*state_);
    EXPECT_EQ(stop_result_json(stopped.value()), R"({"summary":null,"path":null})");
    auto channel = std::make_shared<testing::RecordingChannel>();
    EXPECT_EQ(subscribe_result_json(subscribe_capture(*state_, channel).value()),
              R"({"running":false,"device":null})");
    // Subscribing attaches the channel even though nothing runs, so a page can subscribe before
    // the first start.
    EXPECT_TRUE(state_->feed_sink().has_channel());
}

// A valid setting goes in first, so that the refused call has something it could overwrite.
// `Party` differs from `party` only in case, and neither its target nor its manual-end flag may
// reach the state.
TEST_F(Commands, UnknownWordsFailBeforeAnythingIsStored) {
    ASSERT_TRUE(set_pvp_settings_command(*state_, PvpSettingsArgs{"party", false}));
    auto bad = set_pvp_settings_command(*state_, PvpSettingsArgs{"Party", true});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), CommandError::sentence("Unknown PvP target: Party"));
    EXPECT_EQ(state_->pvp_settings().target, PvpTarget::party);
    EXPECT_FALSE(state_->pvp_settings().manual_end);
    EXPECT_EQ(reset_capture_scope_command(*state_, "").error(),
              CommandError::sentence("Unknown reset scope: "));
}

TEST_F(Commands, ARunningSessionReceivesCommandsAndAnswersQuestions) {
    ASSERT_TRUE(start_capture(*state_, start_args(), nullptr));
    EXPECT_EQ(set_capture_paused(*state_, true).value(), true);
    EXPECT_EQ(reset_capture_scope_command(*state_, "pvp").value(), true);
    EXPECT_TRUE(set_keep_meter_across_zones(*state_, true));
    EXPECT_EQ(pvp_fight_sequence(*state_, 7, 2).value(), R"({"fightId":7,"dropped":0,"events":[2]})");
    // Fight 8 is unknown to the fake, and an unknown fight gives an empty answer, not an error.
    EXPECT_EQ(pvp_fight_sequence(*state_, 8, 0).value(), std::nullopt);
    EXPECT_EQ(capture_spec_board(*state_).value(), std::nullopt) << "no board seen yet";
    // The log is shared with the running fake game, so changing it here changes the next answer
    // without a restart.
    log_->spec_board = R"({"seenAt":1})";
    EXPECT_EQ(capture_spec_board(*state_).value(), R"({"seenAt":1})");
    auto calls = log_->snapshot_calls();
    // The calls are searched for anywhere in the list, so other calls around them do not break the
    // test.
    for (std::string call : {"pause", "reset 4", "keep meter"})
        EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;

    // A second start fails, but the keep-meter flag holds the value it sent.
    auto again = start_capture(*state_, start_args(false), nullptr);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), CommandError::of(ErrorCode::AlreadyRunning, "Capture is already running."));
    EXPECT_FALSE(state_->keep_meter());
}

TEST_F(Commands, ABusySessionAnswersTooLate) {
    // Far longer than the wait, so that a waiter woken late on a loaded machine still finds no answer.
    log_->answer_delay = 1500ms;
    ASSERT_TRUE(start_capture(*state_, start_args(), nullptr));
    // The wait ends after 100 ms while the fake needs 1500 ms. The result must be an error, since
    // an empty success already means that no board was seen.
    auto late = capture_spec_board(*state_, 100ms);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), CommandError::of(ErrorCode::NoAnswer, "The capture session did not answer."));
}

}  // namespace
}  // namespace tq::session
