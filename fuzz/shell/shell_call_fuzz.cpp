// What reaches the shell from outside the program: call texts of the page, hand-overs of a second start.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tq/shell/protocol.hpp"
#include "tq/shell/single_instance.hpp"
#include "tq/shell/url_scope.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto call = tq::shell::parse_call(text);
    if (call)
        (void)tq::shell::reply_ok(call->id, "null");
    else if (call.error().id)
        (void)tq::shell::reply_error(*call.error().id, call.error().error);
    (void)tq::shell::parse_hand_over(std::string(text));
    (void)tq::shell::base64_decode(text);
    if (auto url = tq::shell::parse_url(text)) {
        if (auto pattern = tq::shell::UrlPattern::compile("https://*.example.com/api/*"))
            (void)pattern->matches(*url);
    }
    return 0;
}
