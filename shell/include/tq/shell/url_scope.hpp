#pragma once
// URL scopes of the HTTP client and the opener. A pattern is a URL whose "*" matches any run of characters,
// but only inside its own component: the scheme, the host and the path are matched one by one, so a pattern
// for one host never admits another ("https://a.example/*" does not match "https://a.example.evil/"), and
// a URL with user information never matches. The path is matched as the server may read it: dot segments
// spelled with "%2e" or "\" are resolved first, so none of them leads out of a scope.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tq/shell/url.hpp"

namespace tq::shell {

/// The path as the server may read it: a WHATWG URL parser takes "\" for "/" and "%2e" (any case) for
/// ".", and a server that decodes before routing does the same, so the dot segments these spell are resolved
/// here as WHATWG resolves "." and "..". Nothing when the path holds an encoded "/" or "\" ("%2f", "%5c"),
/// which such a server would split at too. The scopes match this path, never the one as written.
std::optional<std::string> resolved_path(std::string_view path);

/// `*` matches any run of characters (including none); everything else matches itself.
bool glob_match(std::string_view pattern, std::string_view text) noexcept;

class UrlPattern {
  public:
    /// Nothing when the pattern is not a URL with a scheme and a host.
    static std::optional<UrlPattern> compile(std::string_view pattern);
    bool matches(const ParsedUrl& url) const;
    const std::string& text() const noexcept { return text_; }

  private:
    std::string text_, scheme_, host_, port_, path_;
};

/// An allow list and a deny list; a URL is admitted when an allow pattern matches and no deny pattern does.
struct UrlScope {
    std::vector<UrlPattern> allow;
    std::vector<UrlPattern> deny;
    bool admits(const ParsedUrl& url) const;
};

}  // namespace tq::shell
