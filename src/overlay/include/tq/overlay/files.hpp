#pragma once
// The overlay's files as built into the program, byte for byte as the page sources hold them.

#include <span>
#include <string_view>

namespace tq::overlay {

struct OverlayFile {
    std::string_view route;
    std::string_view content_type;
    std::string_view bytes;
    /// The link token is needed to fetch it.
    bool needs_token;
};

/// The routes the server answers with a file: the page at "/overlay" and "/overlay/", its script and the
/// two fonts.
std::span<const OverlayFile> overlay_files() noexcept;

/// The file of `path` (compared exactly), or null.
const OverlayFile* find_overlay_file(std::string_view path) noexcept;

}  // namespace tq::overlay
