// Feeds any bytes to the readers of the four documents (the strict JSON reader under them is shared with
// readers of network input), then runs the look-ups on whatever parsed.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tq/data/catalog.hpp"
#include "tq/data/consumables.hpp"
#include "tq/data/ids.hpp"
#include "tq/data/zones.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto c = tq::data::parse_catalog(text); c.ok()) {
        const auto& catalog = **c;
        for (std::int64_t i = -1; i <= static_cast<std::int64_t>(catalog.items().size()); ++i) {
            if (auto name = catalog.item_name(i, "FR-FR"); name && !name->empty()) {
                (void)catalog.item_index_by_name(*name);
            }
        }
        (void)catalog.mob_by_type(INT64_MAX);
        (void)catalog.map_info(text.substr(0, 8));
    }
    if (auto ids = tq::data::parse_ids(text); ids.ok()) {
        (void)(*ids)->event_name(1);
        (void)(*ids)->operation_name(INT64_MIN);
    }
    if (auto z = tq::data::parse_zone_deaths(text); z.ok()) {
        for (const auto& [id, type] : (*z)->zones()) (void)(*z)->death_rule(id, type, true);
        (void)(*z)->instance_flag(text.substr(0, 16));
    }
    if (auto k = tq::data::parse_consumables(text); k.ok()) {
        for (const auto& [effect, items] : (*k)->table()) (void)(*k)->consumable_item(effect);
    }
    return 0;
}
