#pragma once
// The program's whole command table, each part registered by its subsystem's own file.

#include "app/dispatcher.hpp"
#include "app/overlay_commands.hpp"

namespace tq::app {

CommandTable program_commands(const LocalDataFolder& local_data_folder);

}  // namespace tq::app
