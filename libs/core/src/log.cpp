/*
 * Passes log records to one process-wide sink, if their level's number is at or below the limit.
 * The mutex guards the sink pointer, while the limit is atomic so that filtering needs no lock.
 */
#include "tq/core/log.hpp"

#include <memory>
#include <mutex>

namespace tq::core::log {

namespace {

std::mutex sink_mutex;
std::shared_ptr<const Sink> current_sink;
// Off until the program chooses: a library record is never produced before a sink exists.
std::atomic<int> level_limit{0};

}  // namespace

bool set_sink(Sink sink) {
    std::lock_guard lock(sink_mutex);
    // The first sink stays; later calls change nothing and return false.
    if (current_sink) return false;
    current_sink = std::make_shared<const Sink>(std::move(sink));
    return true;
}

void set_max_level(Level level) {
    level_limit.store(static_cast<int>(level));
}

Level max_level() noexcept {
    return static_cast<Level>(level_limit.load());
}

bool enabled(Level level) noexcept {
    return static_cast<int>(level) <= level_limit.load();
}

void write(const Record& record) {
    if (!enabled(record.level)) return;
    std::shared_ptr<const Sink> sink;
    {
        std::lock_guard lock(sink_mutex);
        // Copied under the lock but called outside it: the sink may itself log without deadlock,
        // and the copy keeps it alive through a concurrent reset.
        sink = current_sink;
    }
    if (sink) (*sink)(record);
}

void reset_for_tests() {
    std::lock_guard lock(sink_mutex);
    current_sink.reset();
    level_limit.store(0);
}

}  // namespace tq::core::log
