#pragma once
// The invented world of Tolvane Online that every data file of the program is written from: the native
// side's embedded documents and the page's game-data tables. One model, so that every id the native side
// reports resolves on the page.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tq::sample_world {

/// The fifteen locales of item names, in the order the page lists them.
inline constexpr std::array<std::string_view, 15> locales{
    "EN-US", "FR-FR", "DE-DE", "ES-ES", "IT-IT", "RU-RU", "PL-PL", "PT-BR",
    "ZH-CN", "ZH-TW", "JA-JP", "KO-KR", "TR-TR", "AR-SA", "ID-ID",
};
inline constexpr std::size_t locale_en = 0;
inline constexpr std::size_t locale_fr = 1;

/// The fifteen shop categories.
inline constexpr std::array<std::string_view, 15> shop_categories{
    "weapons",     "armors",    "head",     "shoes",     "offhands", "capes",     "bags",  "mounts",
    "consumables", "gathering", "crafting", "artefacts", "farming",  "furniture", "other",
};

struct Item {
    /// Unique name: "T4_MAIN_SWORD", "T4_MAIN_SWORD@1"; items without a tier have no "T{n}_" prefix.
    std::string id;
    /// The family's base id without tier and enchantment ("MAIN_SWORD").
    std::string base;
    /// 0 when the id carries no tier.
    std::uint8_t tier = 0;
    /// Whether the tier is known (written as a number, else null).
    bool has_tier = true;
    std::uint8_t enchant = 0;
    /// One of `shop_categories`, and a subcategory of it.
    std::string category;
    std::string subcategory;
    /// The second shop subcategory when it differs from the first (empty: the same).
    std::string subcategory2;
    std::optional<double> item_value;
    double weight = 0;
    /// 5 for items that come in qualities, else 1.
    std::uint8_t max_quality = 1;
    /// Display names by locale (index into `locales`); an empty text means no name in that locale, and an
    /// item without any name is shown by its id.
    std::array<std::string, locales.size()> names;
};

struct Spell {
    /// Unique name; ids may repeat across entries, as the game's own list does.
    std::string id;
    std::optional<std::string> category;
};

struct Mob {
    std::string id;
    std::uint8_t tier = 1;
    double hitpoints = 0;
};

/// What a death costs: the words of the death rules.
enum class Outcome : std::uint8_t { none, full, inventory };

struct ClusterType {
    std::string name;
    /// Free description of the kind of place ("city", "openpvp-red", "dungeon" ...).
    std::string archetype;
    bool dungeon = false;
    bool lethal = false;
    bool lethal_entry = false;
    Outcome outcome = Outcome::none;
    bool bank = false;
};

struct Zone {
    /// Cluster id: "1000", "1000-HellDen", "TNL-001", "ARENA-01" and the like.
    std::string id;
    std::string cluster_type;
    /// Display name when the zone is a map of the catalog.
    std::optional<std::string> map_name;
    /// The map's tier, 0 for places without one (cities, instances).
    std::uint8_t tier = 0;
};

/// The death rule of an instanced place, by its location marker ("@ISLAND@").
struct InstanceRule {
    std::string marker;
    Outcome safe = Outcome::none;
    Outcome lethal = Outcome::none;
    bool bank = false;
};

/// A buff or effect (a spell id) and the items that grant it, first the one the program shows.
struct Consumable {
    std::string effect;
    std::vector<std::string> items;
};

struct World {
    std::uint64_t seed = 0;
    /// Provenance line of the id tables.
    std::string ids_source;
    /// Fixed time stamp of the catalog, so that one seed always gives the same bytes.
    std::string generated_at;
    /// Event and operation names by code; an empty text is a code without a name.
    std::vector<std::string> events;
    std::vector<std::string> operations;
    /// Position = the game's item index; position 0 holds no item.
    std::vector<std::optional<Item>> items;
    std::vector<Spell> spells;
    std::vector<Mob> mobs;
    std::vector<ClusterType> cluster_types;
    std::vector<Zone> zones;
    std::vector<InstanceRule> instances;
    InstanceRule other_instance;
    std::vector<Consumable> consumables;
};

/// How big a world to make.
struct WorldSize {
    std::size_t items = 0;  ///< list length, position 0 included
    std::size_t spells = 0;
    std::size_t mobs = 0;
    std::size_t numbered_maps = 0;  ///< maps with four-digit cluster ids
    std::size_t lettered_maps = 0;  ///< maps with ids such as "TNL-001"
    std::size_t zones = 0;          ///< all cluster ids, the maps' included
    std::size_t cluster_types = 0;
    std::size_t events = 0;      ///< codes 1 .. events
    std::size_t operations = 0;  ///< codes 0 .. operations - 1
    /// Artifacts of each aspect per fragment family (10 warrior, 9 hunter, 9 mage at most).
    std::size_t artifacts_per_aspect = 0;
    /// Room kept at the end of the item list for the gear the page's fixed lists name (0: none).
    std::size_t listed_gear = 0;
};

/// The world the program embeds: a few hundred items and every kind of place.
WorldSize sample_size();
/// The world with the counts of the game's own files, for benchmarks.
WorldSize full_size();

/// An item's display names in every locale: the English name with each locale's tier word, the French
/// one in French (none when it is empty).
std::array<std::string, locales.size()> tiered_names(std::string_view en, std::string_view fr,
                                                     std::uint8_t tier);

/// Builds the world; the same size and seed always give the same world.
World build_world(const WorldSize& size, std::uint64_t seed);

}  // namespace tq::sample_world
