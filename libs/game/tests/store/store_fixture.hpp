#pragma once
// A small catalog and a JSON helper shared by the store tests.

#include <functional>
#include <string>

#include "tq/core/json_writer.hpp"
#include "tq/data/catalog.hpp"

namespace tq::game::testing {

inline data::ItemInfo test_item(std::string id, std::vector<std::pair<std::string, std::string>> names,
                                std::optional<std::uint8_t> tier = std::nullopt, std::uint8_t enchant = 0) {
    data::ItemInfo info;
    info.id = std::move(id);
    for (auto& [locale, name] : names)
        info.names.entries.emplace_back(std::move(locale), std::move(name));
    info.tier = tier;
    info.enchant = enchant;
    return info;
}

/// Items: 0 none, 1 T4_BAG "Bag"/"Sac", 2 T4_BAG@2 "Bag .2", 3 T5_WOOD (no names), 4 none.
/// Spells: 0 FIREBALL, 1 none, 2 POTION_HEAL, 3 FIREBALL, 4 POTION_HEAL_EFFECT, 5 FOOD_, 6 FOOD_STEW.
/// Maps: "0001" Forest, "home-1" Hearth.
inline const data::Catalog& store_catalog() {
    static const data::Catalog instance([] {
        data::CatalogData d;
        d.items = {std::nullopt, test_item("T4_BAG", {{"EN-US", "Bag"}, {"FR-FR", "Sac"}}, 4),
                   test_item("T4_BAG@2", {{"EN-US", "Bag .2"}}, 4, 2), test_item("T5_WOOD", {}, 5),
                   std::nullopt};
        d.spells = {
            data::SpellInfo{"FIREBALL", std::nullopt},           std::nullopt,
            data::SpellInfo{"POTION_HEAL", std::nullopt},        data::SpellInfo{"FIREBALL", std::nullopt},
            data::SpellInfo{"POTION_HEAL_EFFECT", std::nullopt}, data::SpellInfo{"FOOD_", std::nullopt},
            data::SpellInfo{"FOOD_STEW", std::nullopt}};
        d.maps = {{"0001", data::MapInfo{"Forest", std::string("OPENPVP")}},
                  {"home-1", data::MapInfo{"Hearth", std::nullopt}}};
        return d;
    }());
    return instance;
}

/// The compact JSON that `write` produces.
inline std::string json_of(const std::function<void(core::JsonWriter&)>& write) {
    std::string out;
    core::JsonWriter w(out);
    write(w);
    return out;
}

}  // namespace tq::game::testing
