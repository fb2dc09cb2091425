#pragma once
// The permission check every call passes before it runs: the resolved set maps a command key
// ("save_text_file", "plugin:window|minimize") to the entries that allow it. A call is allowed when an entry
// for its key admits the program's own pages and its window pattern matches the calling window; the scope
// numbers of the matching entries go with the call, and the command enforces them.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tq/core/result.hpp"
#include "tq/shell/url_scope.hpp"

namespace tq::shell {

struct PermissionEntry {
    /// Admits the program's own pages (no remote page is ever admitted).
    bool local = true;
    /// Glob patterns over window labels.
    std::vector<std::string> windows;
    /// The command scope this entry hands to the command (0: none).
    int scope = 0;
};

struct PermissionSet {
    std::map<std::string, std::vector<PermissionEntry>, std::less<>> commands;
    std::map<int, UrlScope> scopes;

    /// The texts of refusals: a key outside the set is "Command <key> not found" (as for an unknown
    /// command); a key that no entry admits for this caller is "<key> not allowed on window <label>".
    /// Success gives the scope numbers of the matching entries.
    tq::core::Result<std::vector<int>, std::string> check(std::string_view key, std::string_view window,
                                                          bool local_page) const;

    /// True when a URL is admitted by one of the scopes named.
    bool admits(const std::vector<int>& scope_ids, const ParsedUrl& url) const;
};

}  // namespace tq::shell
