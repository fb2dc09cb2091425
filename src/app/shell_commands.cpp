/*
 * Adds three synchronous commands to the command table, each checking its arguments before it acts
 * and answering with the JSON text "null" on success. They share no state with each other: one
 * sets a flag held in States, the others pass their values on to the page log and the crash
 * reporter.
 */
#include "app/shell_commands.hpp"

#include "app/crash_reports.hpp"
#include "app/page_log.hpp"

namespace tq::app {

using tq::core::err;

CommandError state_not_managed(std::string_view command) {
    return CommandError::sentence("state not managed for field `state` on command `" + std::string(command) +
                                  "`. You must call `.manage()` before using this command");
}

void register_shell_commands(CommandTable& table) {
    table.add({"set_private_mode", Mode::sync, [](const Args& args, States& states) -> CommandResult {
                   auto state = states.get<PrivateMode>();
                   // The state is looked up at each call, so the command can be registered before
                   // the state is; without it the call gets an error.
                   if (!state) return err(state_not_managed(args.command()));
                   auto enabled = args.boolean("enabled");
                   if (!enabled) return err(enabled.error());
                   // Reached only with a valid boolean, so a bad argument leaves the flag
                   // unchanged.
                   state->enabled.store(enabled.value());
                   return std::string("null");
               }});
    table.add({"log_page_error", Mode::sync, [](const Args& args, States&) -> CommandResult {
                   auto level = args.text("level");
                   if (!level) return err(level.error());
                   auto message = args.text("message");
                   if (!message) return err(message.error());
                   auto logged = log_page_error_body(level.value(), message.value());
                   if (!logged) return err(logged.error());
                   return std::string("null");
               }});
    table.add({"set_error_reports", Mode::sync, [](const Args& args, States&) -> CommandResult {
                   auto enabled = args.boolean("enabled");
                   if (!enabled) return err(enabled.error());
                   // Without a crash reporter the choice is not applied, yet the command still
                   // succeeds.
                   if (CrashReporter* reporter = crash_reporter())
                       reporter->apply_error_reports(enabled.value());
                   return std::string("null");
               }});
}

}  // namespace tq::app
