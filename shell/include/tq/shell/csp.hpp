#pragma once
// The content security policy header of an HTML answer: the configured directives in their order, with the
// served file's script hashes added to every directive that may be extended (script-src here; style-src is
// left exactly as configured).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tq::shell {

struct CspDirective {
    std::string name;
    std::string sources;
};

struct CspPolicy {
    std::vector<CspDirective> directives;
    /// Directives that go out exactly as configured.
    std::vector<std::string> dangerous_disable_modification;
};

/// "name sources; name sources ...", with `script_hashes` appended to script-src unless it is left as
/// configured.
std::string build_csp_header(const CspPolicy& policy, const std::vector<std::string_view>& script_hashes);

}  // namespace tq::shell
