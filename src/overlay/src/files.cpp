// The page sources enter the image through the assembler's .incbin, so the bytes served are exactly those
// of the files in the page's static folder. TQ_OVERLAY_WEB_DIR names that folder; the object is rebuilt
// when a file changes (the build lists them as its dependencies).

#include "tq/overlay/files.hpp"

#include <array>
#include <cstddef>

#include "tq/core/embed.hpp"

#ifndef TQ_OVERLAY_WEB_DIR
#error "TQ_OVERLAY_WEB_DIR must name the overlay's folder among the page's static files"
#endif

TQ_EMBED_FILE(tq_overlay_page, TQ_OVERLAY_WEB_DIR "/index.html");
TQ_EMBED_FILE(tq_overlay_script, TQ_OVERLAY_WEB_DIR "/overlay.js");
TQ_EMBED_FILE(tq_overlay_font, TQ_OVERLAY_WEB_DIR "/fonts/geist-latin.woff2");
TQ_EMBED_FILE(tq_overlay_mono_font, TQ_OVERLAY_WEB_DIR "/fonts/geist-mono-latin.woff2");

extern "C" {
extern const char tq_overlay_page_begin[];
extern const unsigned long long tq_overlay_page_size;
extern const char tq_overlay_script_begin[];
extern const unsigned long long tq_overlay_script_size;
extern const char tq_overlay_font_begin[];
extern const unsigned long long tq_overlay_font_size;
extern const char tq_overlay_mono_font_begin[];
extern const unsigned long long tq_overlay_mono_font_size;
}

namespace tq::overlay {

namespace {

std::string_view blob(const char* begin, unsigned long long size) noexcept {
    return {begin, static_cast<std::size_t>(size)};
}

const std::array<OverlayFile, 5>& files() noexcept {
    static const std::array<OverlayFile, 5> table{{
        {"/overlay", "text/html; charset=utf-8", blob(tq_overlay_page_begin, tq_overlay_page_size), true},
        {"/overlay/", "text/html; charset=utf-8", blob(tq_overlay_page_begin, tq_overlay_page_size), true},
        {"/overlay/overlay.js", "text/javascript; charset=utf-8",
         blob(tq_overlay_script_begin, tq_overlay_script_size), false},
        {"/overlay/fonts/geist-latin.woff2", "font/woff2", blob(tq_overlay_font_begin, tq_overlay_font_size),
         false},
        {"/overlay/fonts/geist-mono-latin.woff2", "font/woff2",
         blob(tq_overlay_mono_font_begin, tq_overlay_mono_font_size), false},
    }};
    return table;
}

}  // namespace

std::span<const OverlayFile> overlay_files() noexcept {
    return files();
}

const OverlayFile* find_overlay_file(std::string_view path) noexcept {
    for (const OverlayFile& file : files()) {
        if (file.route == path) return &file;
    }
    return nullptr;
}

}  // namespace tq::overlay
