// The documents enter the image through the assembler's .incbin, so the build neither turns megabytes of
// JSON into C++ source nor copies them at start-up. TQ_DATA_DIR names the folder the build generated them
// into; the object is rebuilt when a document changes (the build lists them as its dependencies).

#include "embedded.hpp"

#include <cstddef>

#include "tq/core/embed.hpp"

#ifndef TQ_DATA_DIR
#error "TQ_DATA_DIR must name the folder holding the generated documents"
#endif

TQ_EMBED_FILE(tq_embedded_ids, TQ_DATA_DIR "/ids.json");
TQ_EMBED_FILE(tq_embedded_catalog, TQ_DATA_DIR "/catalog.json");
TQ_EMBED_FILE(tq_embedded_zone_deaths, TQ_DATA_DIR "/zone-deaths.json");
TQ_EMBED_FILE(tq_embedded_consumables, TQ_DATA_DIR "/consumables.json");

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
