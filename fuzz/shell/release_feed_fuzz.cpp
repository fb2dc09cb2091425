// The release feed and signature texts that the updater downloads.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/origin.hpp"
#include "app/release_feed.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)tq::app::parse_release_feed(text, "linux-x86_64");
    (void)tq::app::verify_minisign("data", text, text);
    (void)tq::app::check_origin(text);
    return 0;
}
