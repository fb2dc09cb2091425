/*
 * Turns calls on the capture state into commands for the worker of the running session. Plain
 * orders go through hand_to_session and return once queued, while questions carry one end of a
 * reply channel and wait in ask on the other. Both look up the sender anew for each call, so
 * having no session is a normal result and not an error.
 */
#include "tq/session/session_commands.hpp"

namespace tq::session {
namespace {

// False means no session is running; true means the command is queued, not yet carried out. The
// error case is a session whose worker no longer receives.
core::Result<bool, core::CommandError> hand_to_session(CaptureState& state, SessionCommand command) {
    auto sender = state.current_session_sender();
    if (!sender) return false;
    auto sent = session_send_command(*sender, std::move(command));
    if (!sent) return core::err(sent.error());
    return true;
}

// The receiver must belong to the reply inside the question. The time limit starts only after the
// question has been queued.
template <typename Question>
core::Result<Answer, core::CommandError> ask(CaptureState& state, std::chrono::milliseconds wait,
                                             Question question, ReplyReceiver receiver) {
    auto sender = state.current_session_sender();
    if (!sender) return Answer{};
    // A worker that is gone answers nothing, which the page receives as null.
    if (!session_send_command(*sender, std::move(question))) return Answer{};
    Answer answer;
    switch (receiver.wait(wait, answer)) {
        case ReplyReceiver::Outcome::answered:
            return answer;
        case ReplyReceiver::Outcome::closed:
            // The question was dropped unanswered, for example with what was left in the queue at
            // the worker's end, so it reads like having no session.
            return Answer{};
        case ReplyReceiver::Outcome::timed_out:
            break;
    }
    return core::err(core::CommandError::of(core::ErrorCode::NoAnswer, std::string(no_answer_message)));
}

}  // namespace

core::Result<void, core::CommandError> session_send_command(const SessionSender& sender,
                                                            SessionCommand command) {
    // Blocks while the queue has no free place; false comes back once the receiver is gone.
    if (!sender.send(std::move(command)))
        return core::err(core::CommandError::sentence(std::string(not_running_text)));
    return {};
}

core::Result<bool, core::CommandError> reset_capture_scope(CaptureState& state, ResetScope scope) {
    return hand_to_session(state, ResetScopeCommand{scope});
}

core::Result<bool, core::CommandError> set_capture_paused(CaptureState& state, bool paused) {
    return hand_to_session(state, SetPausedCommand{paused});
}

core::Result<bool, core::CommandError> end_pvp_fight(CaptureState& state) {
    return hand_to_session(state, EndPvpFightCommand{});
}

core::Result<void, core::CommandError> set_keep_meter_across_zones(CaptureState& state, bool enabled) {
    // Stored first, so the choice is kept even if the hand-over fails. A false from
    // hand_to_session is dropped: having no session counts as success here.
    state.set_keep_meter(enabled);
    auto handed = hand_to_session(state, SetKeepMeterCommand{enabled});
    if (!handed) return core::err(handed.error());
    return {};
}

core::Result<void, core::CommandError> set_pvp_settings(CaptureState& state, PvpTarget target,
                                                        bool manual_end) {
    state.set_pvp_settings(PvpSettings{target, manual_end});
    // The command takes the two values in the opposite order to PvpSettings.
    auto handed = hand_to_session(state, SetPvpSettingsCommand{manual_end, target});
    if (!handed) return core::err(handed.error());
    return {};
}

core::Result<Answer, core::CommandError> pvp_fight_sequence(CaptureState& state, std::uint64_t fight_id,
                                                            std::uint64_t after,
                                                            std::chrono::milliseconds wait) {
    // Moving the reply into the question leaves the worker's side with the sole sending end, so
    // destroying the question ends the wait.
    auto [reply, receiver] = make_reply_channel();
    return ask(state, wait, FightSequenceQuestion{std::move(reply), fight_id, after}, std::move(receiver));
}

core::Result<Answer, core::CommandError> capture_spec_board(CaptureState& state,
                                                            std::chrono::milliseconds wait) {
    auto [reply, receiver] = make_reply_channel();
    return ask(state, wait, SpecBoardQuestion{std::move(reply)}, std::move(receiver));
}

core::Result<Answer, core::CommandError> capture_journal(CaptureState& state,
                                                         std::chrono::milliseconds wait) {
    auto [reply, receiver] = make_reply_channel();
    return ask(state, wait, JournalQuestion{std::move(reply)}, std::move(receiver));
}

}  // namespace tq::session
