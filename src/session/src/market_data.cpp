/*
 * Turns values fixed at build time into a region table and a user agent for market data, and
 * passes that library's warnings to the session's log.
 */
#include "tq/session/market_data.hpp"

#include "market_build_settings.hpp"
#include "tq/session/log.hpp"

namespace tq::session {

core::Result<tqdp::RegionTable, std::string> read_region_setting(std::string_view json) {
    // A blank setting is no error and gives an empty table.
    if (json.find_first_not_of(" \t\r\n") == std::string_view::npos) return tqdp::RegionTable{};
    return tqdp::parse_region_table(json);
}

std::shared_ptr<const tqdp::RegionTable> built_region_table() {
    // Parsed once, on the first call; an unreadable table is logged that one time and replaced by
    // an empty one.
    static const std::shared_ptr<const tqdp::RegionTable> table = [] {
        auto read = read_region_setting(build::region_table_json);
        if (read) return std::make_shared<const tqdp::RegionTable>(std::move(read).value());
        log_error(tqdp::log_target, "The built-in market-data region table cannot be read: " + read.error());
        return std::make_shared<const tqdp::RegionTable>();
    }();
    return table;
}

std::string built_user_agent() {
    return tqdp::tqdp_user_agent(build::version, build::release_page);
}

tqdp::WarningSink tqdp_log_sink() {
    return [](std::string_view target, std::string_view text) { log_warning(target, text); };
}

}  // namespace tq::session
