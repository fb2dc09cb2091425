/*
 * Builds one table by passing it through each subsystem's register function in turn. Only the
 * overlay commands are also handed the local data folder. A new subsystem's commands become part
 * of this table through a call added here.
 */
#include "app/command_table.hpp"

#include "app/auth_tokens.hpp"
#include "app/capture_registration.hpp"
#include "app/email_sign_in.hpp"
#include "app/file_export.hpp"
#include "app/local_store_commands.hpp"
#include "app/shell_commands.hpp"

namespace tq::app {

CommandTable program_commands(const LocalDataFolder& local_data_folder) {
    CommandTable table;
    register_shell_commands(table);
    register_token_commands(table);
    register_email_sign_in_commands(table);
    register_export_commands(table);
    register_capture_commands(table);
    register_pending_commands(table);
    register_local_store_commands(table);
    register_overlay_commands(table, local_data_folder);
    return table;
}

}  // namespace tq::app
