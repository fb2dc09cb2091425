#pragma once
// The process-wide logging facade. Libraries write records through it; the program installs the one sink
// (the crash-report bridge) and the highest level that is produced. Without a sink, records go nowhere.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace tq::core::log {

enum class Level { error = 1, warn, info, debug, trace };

struct Record {
    Level level;
    /// Who logs: "webview" for the page's own records, otherwise a module path ("tq_manager_lib::updater").
    std::string_view target;
    std::string_view module_path;
    std::string_view file;
    std::string_view text;
};

using Sink = std::function<void(const Record&)>;

/// Installs the sink; false (and nothing changes) when one is installed already.
bool set_sink(Sink sink);
void set_max_level(Level level);
Level max_level() noexcept;
/// True when a record of this level would be produced.
bool enabled(Level level) noexcept;
void write(const Record& record);

inline void warn(std::string_view target, std::string_view text) {
    write({Level::warn, target, target, "", text});
}
inline void error(std::string_view target, std::string_view text) {
    write({Level::error, target, target, "", text});
}

/// Tests only: removes the sink and restores the default level.
void reset_for_tests();

}  // namespace tq::core::log
