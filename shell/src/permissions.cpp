/*
 * Decides what a window may do in two steps: check() finds whether a command is allowed there and
 * gathers scope ids, and admits() tests a URL against such a list of ids.
 */
#include "tq/shell/permissions.hpp"

#include "tq/shell/name_table.hpp"

namespace tq::shell {

tq::core::Result<std::vector<int>, std::string> PermissionSet::check(std::string_view key,
                                                                     std::string_view window,
                                                                     bool local_page) const {
    auto it = commands.find(key);
    if (it == commands.end()) return tq::core::err(command_not_found(key));
    std::vector<int> granted;
    bool allowed = false;
    for (const auto& entry : it->second) {
        if (!entry.local || !local_page) continue;
        for (const auto& pattern : entry.windows) {
            if (glob_match(pattern, window)) {
                allowed = true;
                // Scope 0 allows the command without adding an id, so success can come with an
                // empty list, for which admits() returns false.
                if (entry.scope != 0) granted.push_back(entry.scope);
                break;
            }
        }
    }
    if (!allowed) return tq::core::err(std::string(key) + " not allowed on window " + std::string(window));
    return granted;
}

bool PermissionSet::admits(const std::vector<int>& scope_ids, const ParsedUrl& url) const {
    for (int id : scope_ids) {
        // An id without a stored scope is skipped and admits nothing.
        auto it = scopes.find(id);
        if (it != scopes.end() && it->second.admits(url)) return true;
    }
    return false;
}

}  // namespace tq::shell
