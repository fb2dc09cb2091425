#pragma once
// The page build embedded in the program (packed by tq-pack-assets at build time).

#include "tq/shell/asset_table.hpp"

namespace tq::app {

const shell::AssetTable& embedded_assets();

}  // namespace tq::app
