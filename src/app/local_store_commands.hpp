#pragma once
// The local store's commands of the page, registered with the dispatcher: `local_store_read`,
// `local_store_read_prefix`, `local_store_write`, `local_store_remove`, and `list_set_aside_files`, which
// names the damaged files of the data folder set aside since the start. All run as blocking work on the
// worker pool; they find the program's one `LocalStoreState` among the registered states.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app/dispatcher.hpp"
#include "tq/shell/local_store.hpp"
#include "tq/shell/set_aside.hpp"

namespace tq::app {

/// The data folder (already joined with the identifier), or the resolver's text.
using DataFolder = std::function<tq::core::Result<std::filesystem::path, std::string>()>;

/// $XDG_DATA_HOME (else ~/.local/share) joined with `identifier`.
DataFolder xdg_data_folder(std::string identifier);

/// The one connection to the local store, opened at its first use; calls take turns.
class LocalStoreState {
  public:
    explicit LocalStoreState(DataFolder folder, shell::SetAsideLog& log = shell::program_set_aside_log())
        : folder_(std::move(folder)), log_(log) {}

    /// Runs `body` with the open store, opening it first when needed; "io-error: E" when it cannot be.
    CommandResult with_store(const std::function<CommandResult(shell::LocalStore&)>& body);
    /// What was set aside since the start, after the database has had its check.
    std::vector<shell::SetAsideFile> set_aside_files();

  private:
    tq::core::Result<shell::LocalStore*, CommandError> open_locked();

    DataFolder folder_;
    shell::SetAsideLog& log_;
    std::mutex mutex_;
    std::optional<shell::LocalStore> store_;
};

void register_local_store_commands(CommandTable& table);

}  // namespace tq::app
