/*
 * Holds the two reactions to a command name: abort when it is registered twice, an error sentence
 * when it is unknown.
 */
#include "tq/shell/name_table.hpp"

#include <cstdio>
#include <cstdlib>

namespace tq::shell {

void fatal_registered_twice(std::string_view name) {
    std::fprintf(stderr, "command %.*s is registered twice\n", static_cast<int>(name.size()), name.data());
    std::abort();
}

std::string command_not_found(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

}  // namespace tq::shell
