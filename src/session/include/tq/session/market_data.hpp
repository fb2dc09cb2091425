#pragma once
// The market-data settings of the capture session: the build's region table and User-Agent, and the
// sink that routes the market-data side's warnings into the session's log.

#include <memory>
#include <string>
#include <string_view>

#include "tq/core/result.hpp"
#include "tq/tqdp/read_back.hpp"
#include "tq/tqdp/region.hpp"

namespace tq::session {

/// Reads a region-table setting; an empty text is the empty table (no server known, nothing uploaded).
core::Result<tqdp::RegionTable, std::string> read_region_setting(std::string_view json);

/// The build's region table, parsed once. An unreadable table is logged once and knows no server.
std::shared_ptr<const tqdp::RegionTable> built_region_table();

/// The User-Agent of this build's market-data requests.
std::string built_user_agent();

/// Market-data warnings as session log lines.
tqdp::WarningSink tqdp_log_sink();

}  // namespace tq::session
