/*
 * Answers the page's requests to read, write and remove entries of the local store, and to list
 * the files set aside, each with JSON text. A store command finds the registered
 * `LocalStoreState`, which takes its mutex, opens the database if that has not been done yet, and
 * runs the command's body with the lock still held. Arguments are read inside that body, so a
 * store that cannot be opened is reported before a bad argument is. Values read from the store are
 * checked to be UTF-8 before they are written out as JSON.
 */
#include "app/local_store_commands.hpp"

#include "app/shell_commands.hpp"
#include "tq/core/json_writer.hpp"
#include "tq/core/utf8.hpp"
#include "tq/shell/xdg.hpp"

namespace tq::app {

using tq::core::err;

// The data home is looked up at each call of the returned function, not here, so a missing HOME
// becomes the error of the command that needed the folder and does not stop registration.
DataFolder xdg_data_folder(std::string identifier) {
    return [identifier = std::move(identifier)]() -> tq::core::Result<std::filesystem::path, std::string> {
        auto home = shell::xdg::data_home();
        if (!home) return err(std::string("the data folder cannot be found: HOME is not set"));
        return *home / identifier;
    };
}

// The caller must hold `mutex_`. Only a success is kept: after a failed folder lookup or a failed
// open, `store_` stays empty and the next command tries again. The pointer leads into `store_`,
// which nothing resets once filled, so it stays good as long as this object lives.
tq::core::Result<shell::LocalStore*, CommandError> LocalStoreState::open_locked() {
    if (store_) return &*store_;
    auto folder = folder_();
    if (!folder) return err(CommandError::of(ErrorCode::IoError, folder.error()));
    auto opened = shell::LocalStore::open(folder.value(), log_, std::chrono::system_clock::now());
    if (!opened) return err(std::move(opened).error());
    store_.emplace(std::move(opened).value());
    return &*store_;
}

// The lock is held until `body` returns, so `body` must not call `with_store` or `set_aside_files`
// on the same state: the mutex is not recursive and the second lock would deadlock.
CommandResult LocalStoreState::with_store(const std::function<CommandResult(shell::LocalStore&)>& body) {
    std::lock_guard lock(mutex_);
    auto store = open_locked();
    if (!store) return err(store.error());
    return body(*store.value());
}

// Opening comes first because `LocalStore::open` is given the same log, so what it sets aside is
// already in the list returned here. The inner block ends the lock before the log is read;
// `mutex_` guards the opening, not the log.
std::vector<shell::SetAsideFile> LocalStoreState::set_aside_files() {
    {
        // A database that cannot be opened is reported by the store's own commands; the list still answers.
        std::lock_guard lock(mutex_);
        (void)open_locked();
    }
    return log_.files();
}

namespace {

bool is_text(std::string_view value) {
    return tq::core::is_valid_utf8(
        std::span(reinterpret_cast<const std::uint8_t*>(value.data()), value.size()));
}

// A stored value goes to the page only as the text it was written as.
tq::core::Result<void, CommandError> check_stored(const std::string& key, const std::string& value) {
    // The message names only the key; the value's bytes are not valid UTF-8, which JSON text has
    // to be.
    if (is_text(value)) return {};
    return err(CommandError::of(ErrorCode::IoError, "the stored value of " + key + " is not text"));
}

/// Reads the `entries` of a write: objects of a text key and a text value.
tq::core::Result<std::vector<shell::LocalStoreEntry>, CommandError> read_entries(const Args& args) {
    auto list = args.list("entries");
    if (!list) return err(list.error());
    std::vector<shell::LocalStoreEntry> entries;
    entries.reserve(list.value()->size());
    // One bad item fails the whole list, and the caller writes only after this returns, so no
    // entry of a refused request reaches the store.
    for (const auto& item : *list.value()) {
        // `contains` has to come before `[]`, which on a const object must not be asked for a key
        // that is missing. An item that is no object, lacks its key or has a key that is not text
        // gives invalid-key: `{"value":"x"}` does, while `{"key":"a","value":1}` gets past this
        // and gives invalid-value.
        const nlohmann::json* key = item.is_object() && item.contains("key") ? &item["key"] : nullptr;
        if (!key || !key->is_string()) return err(CommandError::of(ErrorCode::InvalidKey));
        const nlohmann::json* value = item.contains("value") ? &item["value"] : nullptr;
        if (!value || !value->is_string()) return err(CommandError::of(ErrorCode::InvalidValue));
        entries.push_back({key->get<std::string>(), value->get<std::string>()});
    }
    return entries;
}

// As with entries, one item that is not text refuses the whole list before anything is removed. An
// empty list is no error and is passed on as it is.
tq::core::Result<std::vector<std::string>, CommandError> read_keys(const Args& args) {
    auto list = args.list("keys");
    if (!list) return err(list.error());
    std::vector<std::string> keys;
    keys.reserve(list.value()->size());
    for (const auto& item : *list.value()) {
        if (!item.is_string()) return err(CommandError::of(ErrorCode::InvalidKey));
        keys.push_back(item.get<std::string>());
    }
    return keys;
}

/// Adds an asynchronous command whose body needs the open local store.
void add_store_command(CommandTable& table, std::string name,
                       std::function<CommandResult(const Args&, shell::LocalStore&)> body) {
    table.add({std::move(name), Mode::async,
               [body = std::move(body)](const Args& args, States& states) -> CommandResult {
                   auto state = states.get<LocalStoreState>();
                   if (!state) return err(state_not_managed(args.command()));
                   // `with_store` runs this lambda before it returns, so the references to `args`
                   // and `body` cannot outlive what they refer to.
                   return state->with_store([&](shell::LocalStore& store) { return body(args, store); });
               }});
}

}  // namespace

void register_local_store_commands(CommandTable& table) {
    add_store_command(table, "local_store_read",
                      [](const Args& args, shell::LocalStore& store) -> CommandResult {
                          auto key = args.text("key");
                          if (!key) return err(key.error());
                          auto value = store.read(key.value());
                          if (!value) return err(value.error());
                          // A key that is not stored answers `null`, not an error. A stored empty
                          // text answers `""` and a stored text null answers `"null"` with its
                          // quotes, so the page can tell the three apart.
                          if (!value.value()) return std::string("null");
                          if (auto text = check_stored(key.value(), *value.value()); !text)
                              return err(text.error());
                          std::string out;
                          core::JsonWriter(out).string(*value.value());
                          return out;
                      });
    add_store_command(table, "local_store_read_prefix",
                      [](const Args& args, shell::LocalStore& store) -> CommandResult {
                          auto prefix = args.text("prefix");
                          if (!prefix) return err(prefix.error());
                          auto entries = store.read_prefix(prefix.value());
                          if (!entries) return err(entries.error());
                          std::string out;
                          core::JsonWriter json(out);
                          json.begin_array();
                          for (const auto& e : entries.value()) {
                              // One value that is not text fails the whole command; the array
                              // built so far is dropped, so the page does not get a partial list.
                              // No match at all gives `[]`.
                              if (auto text = check_stored(e.key, e.value); !text) return err(text.error());
                              json.begin_object().field("key", e.key).field("value", e.value).end_object();
                          }
                          json.end_array();
                          return out;
                      });
    add_store_command(table, "local_store_write",
                      [](const Args& args, shell::LocalStore& store) -> CommandResult {
                          auto entries = read_entries(args);
                          if (!entries) return err(entries.error());
                          auto written = store.write(entries.value());
                          if (!written) return err(written.error());
                          return std::string("null");
                      });
    add_store_command(table, "local_store_remove",
                      [](const Args& args, shell::LocalStore& store) -> CommandResult {
                          auto keys = read_keys(args);
                          if (!keys) return err(keys.error());
                          auto removed = store.remove(keys.value());
                          if (!removed) return err(removed.error());
                          return std::string("null");
                      });
    // Registered without `add_store_command`, because `with_store` fails when the database cannot
    // be opened, and this list has to answer then too.
    table.add({"list_set_aside_files", Mode::async, [](const Args& args, States& states) -> CommandResult {
                   auto state = states.get<LocalStoreState>();
                   if (!state) return err(state_not_managed(args.command()));
                   std::string out;
                   core::JsonWriter json(out);
                   json.begin_array();
                   for (const auto& f : state->set_aside_files()) {
                       json.begin_object().field("file", f.file).field("original", f.original).end_object();
                   }
                   json.end_array();
                   return out;
               }});
}

}  // namespace tq::app
