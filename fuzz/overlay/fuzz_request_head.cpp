// The overlay server's request-head reader on arbitrary bytes: the end of the head must be found the same
// way whether the bytes arrive whole or in pieces, and what is read must lie inside the head.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "tq/overlay/request_head.hpp"

namespace {

bool inside(std::string_view part, std::string_view whole) {
    return part.empty() ||
           (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the size of the pieces, as reads of a connection would deliver them.
    const std::size_t piece = 1 + data[0] % 64;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (bytes.size() > tq::overlay::max_request_head) bytes = bytes.substr(0, tq::overlay::max_request_head);

    std::size_t scanned = 0;
    const auto whole = tq::overlay::find_head_end(bytes, scanned);
    std::size_t scanned_in_pieces = 0;
    std::optional<std::size_t> in_pieces;
    for (std::size_t got = 0; !in_pieces && got < bytes.size();) {
        got = std::min(bytes.size(), got + piece);
        in_pieces = tq::overlay::find_head_end(bytes.substr(0, got), scanned_in_pieces);
    }
    if (whole != in_pieces) std::abort();
    if (!whole) return 0;
    if (*whole > bytes.size()) std::abort();

    const std::string_view head = bytes.substr(0, *whole);
    const auto parsed = tq::overlay::parse_request_head(head);
    if (!parsed) return 0;
    if (!inside(parsed->method, head) || !inside(parsed->path, head)) std::abort();
    if (parsed->token && !inside(*parsed->token, head)) std::abort();
    if (parsed->host && !inside(*parsed->host, head)) std::abort();
    if (parsed->method.find(' ') != std::string_view::npos) std::abort();
    return 0;
}
