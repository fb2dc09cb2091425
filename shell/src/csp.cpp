/*
 * Writes a content security policy as one header value, directives joined by "; " in the policy's
 * order.
 */
#include "tq/shell/csp.hpp"

#include <algorithm>

namespace tq::shell {

std::string build_csp_header(const CspPolicy& policy, const std::vector<std::string_view>& script_hashes) {
    std::string header;
    for (const auto& d : policy.directives) {
        if (!header.empty()) header += "; ";
        header += d.name;
        if (!d.sources.empty()) header += " " + d.sources;
        const auto& keep = policy.dangerous_disable_modification;
        // Only script-src takes the hashes, and not when the policy lists it as not to be
        // modified.
        bool extend = d.name == "script-src" && std::find(keep.begin(), keep.end(), d.name) == keep.end();
        if (extend) {
            for (auto hash : script_hashes) {
                header += ' ';
                header += hash;
            }
        }
    }
    return header;
}

}  // namespace tq::shell
