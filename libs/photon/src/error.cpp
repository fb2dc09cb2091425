/*
 * Turns an error into text by copying its kind's pattern and putting the error's own numbers or
 * reason in place of the `{}` marks, left to right.
 */
#include "tq/photon/error.hpp"

namespace tq::photon {

std::string photon_error_text(const PhotonError& error) {
    // The kind's numeric value is the index, so the table has to follow the enum's order.
    std::string_view pattern = photon_error_texts[static_cast<std::size_t>(error.kind())].text;
    std::string fills[2];
    switch (error.kind()) {
        case PhotonErrorKind::Truncated:
            fills[0] = std::to_string(error.needed());
            fills[1] = std::to_string(error.available());
            break;
        case PhotonErrorKind::UnreadPayload:
            fills[0] = std::to_string(error.bytes());
            break;
        case PhotonErrorKind::TypeCodeNotImplemented:
            fills[0] = std::to_string(error.code());
            break;
        case PhotonErrorKind::InvalidFragment:
            fills[0] = std::string(fragment_reason_text(error.reason()));
            break;
        default:
            break;
    }
    std::string text;
    std::size_t next_fill = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Two fills at most: a third mark or a lone brace is copied as it stands.
        if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && next_fill < 2) {
            text += fills[next_fill++];
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

}  // namespace tq::photon
