/*
 * Binds command names to the session library's capture and pending-record functions. A handler
 * made with add_capture reads its arguments, if it has any, calls one function on the shared
 * CaptureState and turns the result into JSON through answer. That state is looked up when a
 * command runs, not when it is registered, so the tables may be filled before
 * manage_capture_state, but the state must be managed before the first such command is called.
 */
#include "app/capture_registration.hpp"

#include <atomic>
#include <memory>
#include <utility>

#include "app/shell_commands.hpp"
#include "app/shell_page_channel.hpp"
#include "tq/capture/capture_helper.hpp"
#include "tq/core/json_writer.hpp"
#include "tq/session/capture_commands.hpp"
#include "tq/session/capture_state.hpp"
#include "tq/session/pending_records.hpp"
#include "tq/session/session_commands.hpp"
#include "tq/tqdp/read_back.hpp"

namespace tq::app {
namespace {

using tq::core::err;
namespace session = tq::session;

/// The answer of a command body: its value written by `to_json`, or its failure.
template <typename T, typename ToJson>
CommandResult answer(tq::core::Result<T, CommandError> result, ToJson to_json) {
    // to_json runs only on success, so the writers passed in never have to deal with a failed
    // result.
    if (!result) return err(std::move(result).error());
    return to_json(result.value());
}

// Overload for commands that succeed without a value: the page still needs valid JSON, so it gets
// null.
CommandResult answer(const tq::core::Result<void, CommandError>& result) {
    if (!result) return err(result.error());
    return std::string(session::null_json);
}

/// The page's `onEvent` channel as the session's page channel.
tq::core::Result<std::shared_ptr<session::PageChannel>, CommandError> page_channel(const Args& args) {
    // The shell's channel is moved into a ShellPageChannel, and the shared pointer lets the
    // session keep it after the command has returned.
    auto channel = args.channel("onEvent");
    if (!channel) return err(std::move(channel).error());
    return std::shared_ptr<session::PageChannel>(
        std::make_shared<ShellPageChannel>(std::move(channel).value()));
}

/// Adds an asynchronous command whose body needs the capture state.
template <typename Body>
void add_capture(CommandTable& table, std::string name, Body body) {
    // The body is moved into the handler because the table keeps the handler long after
    // add_capture returns.
    table.add({std::move(name), Mode::async,
               [body = std::move(body)](const Args& args, States& states) -> CommandResult {
                   auto state = states.get<session::CaptureState>();
                   // Without a managed state the command fails with an error naming it, and the
                   // body, which takes the state by reference, is not entered.
                   if (!state) return err(state_not_managed(args.command()));
                   return body(args, *state);
               }});
}

/// The named arguments as the session's readers take them.
std::string argument_text(const Args& args) {
    // Writes the already parsed values out as text again, because the session's readers take text
    // and not Args.
    return args.values().dump();
}

}  // namespace

// Call this with the environment complete: it is moved into the capture state, and any
// private_mode flag the caller put in it is replaced.
void manage_capture_state(States& states, session::CaptureEnvironment environment) {
    auto private_mode = std::make_shared<PrivateMode>();
    // This shared pointer points at the flag inside private_mode but shares ownership of the whole
    // object. The flag therefore stays valid for the capture state even if the registered
    // PrivateMode is released first. It has to be set before the environment is moved below.
    environment.private_mode = std::shared_ptr<std::atomic<bool>>(private_mode, &private_mode->enabled);
    states.manage(private_mode);
    states.manage(std::make_shared<session::CaptureState>(std::move(environment)));
}

// Commands added with table.add directly take nothing from the capture state, so they work even
// when none is managed. Those added with add_capture fail without it.
void register_capture_commands(CommandTable& table) {
    table.add({"list_capture_devices", Mode::async, [](const Args&, States&) -> CommandResult {
                   return answer(session::list_capture_devices(), session::devices_json);
               }});
    // The arguments are read before the channel, so a call with both bad arguments and no onEvent
    // reports the arguments. Nothing is started until both have been accepted.
    add_capture(table, "start_capture", [](const Args& args, session::CaptureState& state) -> CommandResult {
        auto read = session::read_start_capture_args(argument_text(args));
        if (!read) return err(std::move(read).error());
        auto channel = page_channel(args);
        if (!channel) return err(channel.error());
        // The channel is handed over by move; the session owns it from here on.
        return answer(session::start_capture(state, read.value(), std::move(channel).value()),
                      session::start_result_json);
    });
    add_capture(table, "stop_capture", [](const Args&, session::CaptureState& state) -> CommandResult {
        return answer(session::stop_capture(state), session::stop_result_json);
    });
    // Takes nothing but a channel, so a page can attach to the capture state without passing any
    // start arguments.
    add_capture(table, "subscribe_capture",
                [](const Args& args, session::CaptureState& state) -> CommandResult {
                    auto channel = page_channel(args);
                    if (!channel) return err(channel.error());
                    return answer(session::subscribe_capture(state, std::move(channel).value()),
                                  session::subscribe_result_json);
                });
    add_capture(table, "set_capture_paused",
                [](const Args& args, session::CaptureState& state) -> CommandResult {
                    auto paused = session::read_paused_args(argument_text(args));
                    if (!paused) return err(std::move(paused).error());
                    return answer(session::set_capture_paused(state, paused.value()), session::bool_json);
                });
    // The session function has the suffix _command here and in set_pvp_settings, and takes the
    // scope already checked by its reader.
    add_capture(
        table, "reset_capture_scope", [](const Args& args, session::CaptureState& state) -> CommandResult {
            auto scope = session::read_scope_args(argument_text(args));
            if (!scope) return err(std::move(scope).error());
            return answer(session::reset_capture_scope_command(state, scope.value()), session::bool_json);
        });
    add_capture(table, "end_pvp_fight", [](const Args&, session::CaptureState& state) -> CommandResult {
        return answer(session::end_pvp_fight(state), session::bool_json);
    });
    // Succeeds without a value, so the page receives null, unlike set_capture_paused, which
    // answers with a boolean.
    add_capture(table, "set_keep_meter_across_zones",
                [](const Args& args, session::CaptureState& state) -> CommandResult {
                    auto enabled = session::read_enabled_args(argument_text(args));
                    if (!enabled) return err(std::move(enabled).error());
                    return answer(session::set_keep_meter_across_zones(state, enabled.value()));
                });
    add_capture(table, "set_pvp_settings",
                [](const Args& args, session::CaptureState& state) -> CommandResult {
                    auto settings = session::read_pvp_settings_args(argument_text(args));
                    if (!settings) return err(std::move(settings).error());
                    return answer(session::set_pvp_settings_command(state, settings.value()));
                });
    // The reader yields two fields, fight_id and after, which are passed on separately; the answer
    // is written by the same answer_json as the spec board and the journal.
    add_capture(table, "pvp_fight_sequence",
                [](const Args& args, session::CaptureState& state) -> CommandResult {
                    auto read = session::read_fight_sequence_args(argument_text(args));
                    if (!read) return err(std::move(read).error());
                    return answer(session::pvp_fight_sequence(state, read->fight_id, read->after),
                                  session::answer_json);
                });
    add_capture(table, "capture_spec_board", [](const Args&, session::CaptureState& state) -> CommandResult {
        return answer(session::capture_spec_board(state), session::answer_json);
    });
    add_capture(table, "capture_journal", [](const Args&, session::CaptureState& state) -> CommandResult {
        return answer(session::capture_journal(state), session::answer_json);
    });
    // Calls a method of the state itself rather than a session function, and its answer is written
    // by the tqdp library.
    add_capture(table, "check_tqdp_upload", [](const Args&, session::CaptureState& state) -> CommandResult {
        return answer(state.check_tqdp_upload(), tq::tqdp::check_answer_json);
    });
    // Reports success as null; a failure carries the error of the session call.
    table.add({"install_capture_access", Mode::async, [](const Args&, States&) -> CommandResult {
                   return answer(session::install_capture_access());
               }});
    // The capture step of the first-run setup names the capture helper in its setcap command.
    table.add({"capture_helper_path", Mode::sync, [](const Args&, States&) -> CommandResult {
                   // JsonWriter quotes and escapes the path, so one containing quotes or
                   // backslashes still gives valid JSON.
                   std::string out;
                   tq::core::JsonWriter(out).string(tq::capture::capture_helper_path());
                   return out;
               }});
}

// These commands take only the data root from the capture state. They need that state to be
// managed, but none of them checks here whether a capture is running.
void register_pending_commands(CommandTable& table) {
    add_capture(table, "list_pending", [](const Args& args, session::CaptureState& state) -> CommandResult {
        auto kind = session::read_kind_args(argument_text(args));
        if (!kind) return err(std::move(kind).error());
        return answer(session::list_pending(state.environment().data_root, kind.value()),
                      session::pending_entries_json);
    });
    // The kind, name and text go to the session as read; a reader's error returns before anything
    // is written.
    add_capture(table, "write_pending", [](const Args& args, session::CaptureState& state) -> CommandResult {
        auto read = session::read_write_pending_args(argument_text(args));
        if (!read) return err(std::move(read).error());
        return answer(
            session::write_pending(state.environment().data_root, read->kind, read->name, read->text));
    });
    add_capture(table, "delete_pending", [](const Args& args, session::CaptureState& state) -> CommandResult {
        auto read = session::read_delete_pending_args(argument_text(args));
        if (!read) return err(std::move(read).error());
        return answer(session::delete_pending(state.environment().data_root, read->kind, read->name));
    });
    // Selects by account, where delete_pending names one record by its kind and name.
    add_capture(table, "clear_pending", [](const Args& args, session::CaptureState& state) -> CommandResult {
        auto account = session::read_clear_pending_args(argument_text(args));
        if (!account) return err(std::move(account).error());
        return answer(session::clear_pending(state.environment().data_root, account.value()));
    });
}

}  // namespace tq::app
