// The documents enter the image through the assembler's .incbin, so the build neither turns megabytes of
// JSON into C++ source nor copies them at start-up. TQ_DATA_DIR names the folder the build generated them
// into; the object is rebuilt when a document changes (the build lists them as its dependencies).

#include "embedded.hpp"

#include <cstddef>

#ifndef TQ_DATA_DIR
#error "TQ_DATA_DIR must name the folder holding the generated documents"
#endif

// One read-only blob per document with a begin label and a 64-bit size beside it.
#define TQ_EMBED(symbol, file)                               \
    __asm__(".pushsection .rodata." #symbol                  \
            ", \"a\", @progbits\n"                           \
            ".balign 16\n"                                   \
            ".globl " #symbol "_begin\n" #symbol             \
            "_begin:\n"                                      \
            ".incbin \"" TQ_DATA_DIR "/" file "\"\n" #symbol \
            "_end:\n"                                        \
            ".balign 8\n"                                    \
            ".globl " #symbol "_size\n" #symbol              \
            "_size:\n"                                       \
            ".quad " #symbol "_end - " #symbol               \
            "_begin\n"                                       \
            ".popsection\n")

TQ_EMBED(tq_embedded_ids, "ids.json");
TQ_EMBED(tq_embedded_catalog, "catalog.json");
TQ_EMBED(tq_embedded_zone_deaths, "zone-deaths.json");
TQ_EMBED(tq_embedded_consumables, "consumables.json");

extern "C" {
extern const char tq_embedded_ids_begin[];
extern const unsigned long long tq_embedded_ids_size;
extern const char tq_embedded_catalog_begin[];
extern const unsigned long long tq_embedded_catalog_size;
extern const char tq_embedded_zone_deaths_begin[];
extern const unsigned long long tq_embedded_zone_deaths_size;
extern const char tq_embedded_consumables_begin[];
extern const unsigned long long tq_embedded_consumables_size;
}

namespace tq::data::embedded {

std::string_view ids_json() noexcept {
    return {tq_embedded_ids_begin, static_cast<std::size_t>(tq_embedded_ids_size)};
}
std::string_view catalog_json() noexcept {
    return {tq_embedded_catalog_begin, static_cast<std::size_t>(tq_embedded_catalog_size)};
}
std::string_view zone_deaths_json() noexcept {
    return {tq_embedded_zone_deaths_begin, static_cast<std::size_t>(tq_embedded_zone_deaths_size)};
}
std::string_view consumables_json() noexcept {
    return {tq_embedded_consumables_begin, static_cast<std::size_t>(tq_embedded_consumables_size)};
}

}  // namespace tq::data::embedded
