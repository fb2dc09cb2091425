// The page sources enter the image through the assembler's .incbin, so the bytes served are exactly those
// of the files in the page's static folder. TQ_OVERLAY_WEB_DIR names that folder; the object is rebuilt
// when a file changes (the build lists them as its dependencies).

#include "tq/overlay/files.hpp"

#include <array>
#include <cstddef>

#ifndef TQ_OVERLAY_WEB_DIR
#error "TQ_OVERLAY_WEB_DIR must name the overlay's folder among the page's static files"
#endif

// One read-only blob per file with a begin label and a 64-bit size beside it.
#define TQ_OVERLAY_EMBED(symbol, file)                              \
    __asm__(".pushsection .rodata." #symbol                         \
            ", \"a\", @progbits\n"                                  \
            ".balign 16\n"                                          \
            ".globl " #symbol "_begin\n" #symbol                    \
            "_begin:\n"                                             \
            ".incbin \"" TQ_OVERLAY_WEB_DIR "/" file "\"\n" #symbol \
            "_end:\n"                                               \
            ".balign 8\n"                                           \
            ".globl " #symbol "_size\n" #symbol                     \
            "_size:\n"                                              \
            ".quad " #symbol "_end - " #symbol                      \
            "_begin\n"                                              \
            ".popsection\n")

TQ_OVERLAY_EMBED(tq_overlay_page, "index.html");
TQ_OVERLAY_EMBED(tq_overlay_script, "overlay.js");
TQ_OVERLAY_EMBED(tq_overlay_font, "fonts/geist-latin.woff2");
TQ_OVERLAY_EMBED(tq_overlay_mono_font, "fonts/geist-mono-latin.woff2");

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
