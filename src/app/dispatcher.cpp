/*
 * Carries a page's command call from its JSON arguments to its answer. Dispatcher::invoke looks
 * the command up, wraps the arguments in Args and runs the handler on the calling thread, on a
 * thread of its own or on the worker pool, depending on the command's mode. Handlers read their
 * arguments through the typed getters, which return a worded error for a missing or unsuitable
 * value. run_handler turns exceptions into errors, so that a failing handler still leads to an
 * answer.
 */
#include "app/dispatcher.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <system_error>

#include "tq/core/thread_name.hpp"
#include "tq/shell/protocol.hpp"

namespace tq::app {

using tq::core::err;

// Ends the process instead of returning, so a caller cannot go on with two states of one type.
void States::fatal_twice(const char* type) {
    std::fprintf(stderr, "state for type '%s' is already being managed\n", type);
    std::abort();
}

namespace {

// What a JSON value was, in the words of the argument errors.
std::string describe(const nlohmann::json& value) {
    // Scalars are quoted with their value and containers named only by kind, so a large list or
    // object does not end up in the message.
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            return "integer `" + value.dump() + "`";
        case nlohmann::json::value_t::number_float:
            return "floating point `" + value.dump() + "`";
        case nlohmann::json::value_t::string:
            return "string " + value.dump();
        case nlohmann::json::value_t::array:
            return "sequence";
        case nlohmann::json::value_t::object:
            return "map";
        default:
            return "unknown value";
    }
}

}  // namespace

// Arguments that are not an object count as having no keys, so the getters report a missing key.
// The pointer refers into this Args and is valid only as long as it lives.
const nlohmann::json* Args::find(std::string_view key) const {
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(key);
    return it == args_.end() ? nullptr : &*it;
}

CommandError Args::missing(std::string_view key) const {
    return CommandError::sentence("command " + command_ + " missing required key " + std::string(key));
}

CommandError Args::invalid(std::string_view key, const nlohmann::json& value,
                           std::string_view expected) const {
    // Separates a number that does not fit from a value of the wrong kind. With 70000, u16 reports
    // "invalid value: integer `70000`, expected u16", while text reports "invalid type: integer
    // `70000`, expected a string".
    bool number = value.is_number_integer() || value.is_number_unsigned();
    std::string what =
        number && expected != "a string" && expected != "a boolean" ? "invalid value: " : "invalid type: ";
    return CommandError::sentence("invalid args `" + std::string(key) + "` for command `" + command_ +
                                  "`: " + what + describe(value) + ", expected " + std::string(expected));
}

tq::core::Result<std::string, CommandError> Args::text(std::string_view key) const {
    const auto* v = find(key);
    if (!v) return err(missing(key));
    if (!v->is_string()) return err(invalid(key, *v, "a string"));
    return v->get<std::string>();
}

// An absent key and an explicit null both succeed with an empty optional; a value of another kind
// is still an error. In text, by contrast, both are errors.
tq::core::Result<std::optional<std::string>, CommandError> Args::text_or_null(std::string_view key) const {
    const auto* v = find(key);
    if (!v || v->is_null()) return std::optional<std::string>();
    if (!v->is_string()) return err(invalid(key, *v, "a string"));
    return std::optional<std::string>(v->get<std::string>());
}

tq::core::Result<bool, CommandError> Args::boolean(std::string_view key) const {
    const auto* v = find(key);
    if (!v) return err(missing(key));
    if (!v->is_boolean()) return err(invalid(key, *v, "a boolean"));
    return v->get<bool>();
}

namespace {

/// A non-negative integer, whichever integer kind the JSON value holds.
std::optional<std::uint64_t> non_negative(const nlohmann::json& v) {
    // The JSON library parses non-negative integers as unsigned, but values built in C++ from
    // signed types stay signed, so both kinds are accepted. Floating point is refused, even 5.0.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return std::nullopt;
}

}  // namespace

tq::core::Result<std::uint16_t, CommandError> Args::u16(std::string_view key) const {
    const auto* v = find(key);
    if (!v) return err(missing(key));
    auto n = non_negative(*v);
    // The range is checked before narrowing: 65535 passes, while 65536 would otherwise turn into
    // 0.
    if (!n || *n > 65535) return err(invalid(key, *v, "u16"));
    return static_cast<std::uint16_t>(*n);
}

tq::core::Result<std::uint64_t, CommandError> Args::u64(std::string_view key) const {
    const auto* v = find(key);
    if (!v) return err(missing(key));
    auto n = non_negative(*v);
    if (!n) return err(invalid(key, *v, "u64"));
    return *n;
}

// Returns a pointer into the arguments, not a copy, so it must not be used after this Args is
// gone.
tq::core::Result<const nlohmann::json*, CommandError> Args::list(std::string_view key) const {
    const auto* v = find(key);
    if (!v) return err(missing(key));
    if (!v->is_array()) return err(invalid(key, *v, "a sequence"));
    return v;
}

tq::core::Result<std::shared_ptr<shell::Channel>, CommandError> Args::channel(std::string_view key) const {
    const auto* v = find(key);
    if (!v) return err(missing(key));
    std::optional<std::uint64_t> id;
    if (v->is_string()) id = shell::channel_reference(v->get_ref<const std::string&>());
    // Reached with no id both when the value is not a string and when the string is not a channel
    // reference, so the two cases share one message.
    if (!id) return err(invalid(key, *v, "a channel reference"));
    return std::make_shared<shell::Channel>(page_, *id);
}

// Owned jointly by the pool and its threads, each of which captures its own shared_ptr. The mutex
// guards both the queue and the stopping flag.
struct WorkerPool::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
};

WorkerPool::WorkerPool(unsigned threads) : shared_(std::make_shared<Shared>()) {
    for (unsigned i = 0; i < threads; ++i) {
        threads_.emplace_back([shared = shared_, i] {
            tq::core::name_this_thread("tq-worker-" + std::to_string(i));
            for (;;) {
                std::function<void()> task;
                {
                    std::unique_lock lock(shared->mutex);
                    shared->wake.wait(lock, [&] { return shared->stopping || !shared->tasks.empty(); });
                    // An empty queue after waking means the pool is stopping.
                    if (shared->tasks.empty()) return;
                    task = std::move(shared->tasks.front());
                    shared->tasks.pop_front();
                }
                // Runs without the lock, so other workers can take tasks meanwhile. An exception
                // leaving a task would end the process; those thrown by command handlers are
                // caught in run_handler.
                task();
            }
        });
    }
}

// Tasks already running are waited for, so a handler that takes long delays the exit. A worker
// must not destroy the pool, because it would have to join itself.
WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        // Work not started yet is dropped at exit; its calls have no page left to answer.
        shared_->tasks.clear();
    }
    shared_->wake.notify_all();
    for (auto& t : threads_)
        t.join();
}

void WorkerPool::post(std::function<void()> task) {
    {
        std::lock_guard lock(shared_->mutex);
        // Once stopping, a task is dropped without notice and its call gets no answer.
        if (shared_->stopping) return;
        shared_->tasks.push_back(std::move(task));
    }
    shared_->wake.notify_one();
}

CommandResult run_handler(const Command& command, const Args& args, States& states) {
    try {
        return command.handler(args, states);
    } catch (const std::exception& e) {
        return err(CommandError::of(ErrorCode::InternalError, e.what()));
    } catch (...) {
        return err(CommandError::of(ErrorCode::InternalError, "the command failed"));
    }
}

bool Dispatcher::invoke(shell::Invocation& invocation) {
    const Command* command = table_.find(invocation.command);
    // Returns before anything is moved out, so the invocation is left intact when the command is
    // unknown.
    if (!command) return false;
    // Shared because the task may run after this call has returned, and because std::function
    // requires its contents to be copyable.
    auto args = std::make_shared<Args>(invocation.command, std::move(invocation.args),
                                       std::move(invocation.raw), invocation.page);
    // Copied out of the invocation, which is only borrowed for the duration of this call.
    auto responder = invocation.responder;
    auto answer = [responder](const CommandResult& result) {
        if (result)
            responder->ok(result.value());
        else
            responder->fail(result.error());
    };
    if (command->mode == Mode::sync) {
        // The answer is given before invoke returns, so a slow handler in this mode blocks the
        // calling thread.
        answer(run_handler(*command, *args, states_));
        return true;
    }
    if (command->mode == Mode::waits_on_user) {
        // The thread owns its copy of the command: it may still wait on the user while the program ends.
        try {
            // A thread per call keeps a handler that waits for the user from occupying a pool
            // worker. If the thread cannot be started, args and answer were only copied into it,
            // so the error can still be sent below.
            std::thread([command = *command, args, answer, &states = states_] {
                tq::core::name_this_thread("tq-waits-user");
                answer(run_handler(command, *args, states));
            }).detach();
        } catch (const std::system_error& e) {
            answer(err(CommandError::of(ErrorCode::InternalError, e.what())));
        }
        return true;
    }
    // The task keeps a pointer into table_ and a reference to states_, so both have to outlive the
    // pool's workers. The true returned below says that the command is known, not that it
    // succeeded.
    pool_.post([command, args, answer, &states = states_] { answer(run_handler(*command, *args, states)); });
    return true;
}

}  // namespace tq::app
