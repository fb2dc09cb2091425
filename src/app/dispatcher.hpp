#pragma once
// The command dispatcher: one table of the program's own commands, each registered from its subsystem's
// file with its name, its mode and its handler, in the shell's table of exact names. Reading the named
// arguments with the shell's error texts and the sync/async split live here and nowhere else; the
// permission check has already run in the shell.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "tq/core/command_error.hpp"
#include "tq/core/result.hpp"
#include "tq/shell/name_table.hpp"
#include "tq/shell/shell.hpp"

namespace tq::app {

/// sync: runs on the event-loop thread and answers before the dispatcher returns. async: runs on the
/// worker pool and answers when done. waits_on_user: async, but on a thread of its own, since it waits for
/// the user (a save dialog) for as long as the user takes, and the pool is for commands that answer by
/// themselves.
enum class Mode { sync, async, waits_on_user };

using tq::core::CommandError;
using tq::core::ErrorCode;

/// A command's answer: a JSON text ("null" for none), or its failure.
using CommandResult = tq::core::Result<std::string, CommandError>;

/// The shared states of the program, registered once at start-up and looked up by type.
class States {
  public:
    /// Registering a type twice is a programming error: the program stops naming the type.
    template <typename T>
    void manage(std::shared_ptr<T> state) {
        std::lock_guard lock(mutex_);
        auto [it, added] = states_.emplace(std::type_index(typeid(T)), std::move(state));
        if (!added) fatal_twice(typeid(T).name());
    }
    /// The state, or nullptr when it was never registered.
    template <typename T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        auto it = states_.find(std::type_index(typeid(T)));
        return it == states_.end() ? nullptr : std::any_cast<std::shared_ptr<T>>(it->second);
    }

  private:
    [[noreturn]] static void fatal_twice(const char* type);
    mutable std::mutex mutex_;
    std::map<std::type_index, std::any> states_;
};

/// The named arguments of one call, read one at a time in the command's order. Each reader fails with the
/// shell's sentences (no code): "command <name> missing required key <key>", or "invalid args `<key>` for
/// command `<name>`: <what the value was and what was expected>".
class Args {
  public:
    Args(std::string command, nlohmann::json args, std::optional<shell::RawBody> raw,
         std::shared_ptr<shell::PageSink> page)
        : command_(std::move(command)),
          args_(std::move(args)),
          raw_(std::move(raw)),
          page_(std::move(page)) {}

    tq::core::Result<std::string, CommandError> text(std::string_view key) const;
    /// A missing key reads as null.
    tq::core::Result<std::optional<std::string>, CommandError> text_or_null(std::string_view key) const;
    tq::core::Result<bool, CommandError> boolean(std::string_view key) const;
    tq::core::Result<std::uint16_t, CommandError> u16(std::string_view key) const;
    tq::core::Result<std::uint64_t, CommandError> u64(std::string_view key) const;
    /// A JSON array, its elements read by the caller.
    tq::core::Result<const nlohmann::json*, CommandError> list(std::string_view key) const;
    /// The page's channel named by a "tq-channel:<n>" reference.
    tq::core::Result<std::shared_ptr<shell::Channel>, CommandError> channel(std::string_view key) const;

    /// The raw byte body of a raw-body call, or nullptr for a call with JSON arguments.
    const shell::RawBody* raw() const noexcept { return raw_ ? &*raw_ : nullptr; }
    const std::string& command() const noexcept { return command_; }
    /// The call's arguments as the page sent them, for readers that take the whole object.
    const nlohmann::json& values() const noexcept { return args_; }

  private:
    const nlohmann::json* find(std::string_view key) const;
    CommandError missing(std::string_view key) const;
    CommandError invalid(std::string_view key, const nlohmann::json& value, std::string_view expected) const;

    std::string command_;
    nlohmann::json args_;
    std::optional<shell::RawBody> raw_;
    std::shared_ptr<shell::PageSink> page_;
};

using Handler = std::function<CommandResult(const Args&, States&)>;

struct Command {
    std::string name;
    Mode mode;
    Handler handler;
};

/// The program's commands by name, in the table kind the shell's component operations use too.
class CommandTable {
  public:
    /// Adds one command; a name given twice is a programming error.
    void add(Command command) {
        std::string name = command.name;
        commands_.add(std::move(name), std::move(command));
    }
    /// Exact, case-sensitive match.
    const Command* find(std::string_view name) const { return commands_.find(name); }
    std::size_t size() const noexcept { return commands_.size(); }

  private:
    shell::NameTable<Command> commands_;
};

/// Runs blocking work off the event loop, on a fixed set of named threads.
class WorkerPool {
  public:
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    void post(std::function<void()> task);

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::vector<std::thread> threads_;
};

class Dispatcher {
  public:
    Dispatcher(CommandTable table, States& states, WorkerPool& pool)
        : table_(std::move(table)), states_(states), pool_(pool) {}

    /// The shell's invoke handler: false when the name is none of the table's.
    bool invoke(shell::Invocation& invocation);

  private:
    CommandTable table_;
    States& states_;
    WorkerPool& pool_;
};

/// Runs one handler and turns an escaping exception into an internal-error failure.
CommandResult run_handler(const Command& command, const Args& args, States& states);

}  // namespace tq::app
