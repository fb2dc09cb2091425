#pragma once
// The item catalog: items, spells, mobs and maps, by the game's own numeric indexes and cluster ids.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tq/core/result.hpp"
#include "tq/core/strict_json.hpp"

namespace tq::data {

/// The locale every lookup falls back to.
inline constexpr std::string_view fallback_locale = "EN-US";

struct CatalogMeta {
    std::uint32_t version = 0;
    std::string generated_at;
    std::map<std::string, std::string, std::less<>> sources;
    std::vector<std::string> locales;
    /// Added to the game's mob type number to find the mob's position in `mobs`.
    std::int64_t mob_index_offset = 0;
    std::vector<std::string> notes;
};

struct ItemInfo {
    /// The game's unique item name; enchanted variants end in "@" and the level.
    std::string id;
    /// Display names by locale key, in file order (a repeated key reads as its later value).
    tq::core::json::Members<std::string> names;
    std::optional<std::uint8_t> tier;
    std::uint8_t enchant = 0;
    std::optional<std::string> category;
    std::optional<std::string> subcategory;
    std::optional<double> item_value;
};

struct SpellInfo {
    std::string id;
    std::optional<std::string> category;
};

struct MobInfo {
    std::string id;
    std::optional<std::uint8_t> tier;
    std::optional<double> hitpoints;
};

struct MapInfo {
    std::string name;
    /// The map's cluster type (a cluster type of the zone death rules).
    std::optional<std::string> kind;
};

/// The catalog document as read, before it becomes a `Catalog`.
struct CatalogData {
    CatalogMeta meta;
    std::vector<std::optional<ItemInfo>> items;
    std::vector<std::optional<SpellInfo>> spells;
    std::vector<std::optional<MobInfo>> mobs;
    std::map<std::string, MapInfo, std::less<>> maps;
};

/// The parsed catalog. Immutable apart from the item name index, which the first name search builds.
/// Every lookup may run on any thread; none allocates (the one-time index build apart).
class Catalog {
  public:
    explicit Catalog(CatalogData data) : data_(std::move(data)) {}
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    const CatalogMeta& meta() const noexcept { return data_.meta; }
    /// Position = the game's item index; entry 0 holds no item.
    const std::vector<std::optional<ItemInfo>>& items() const noexcept { return data_.items; }
    /// Position = the game's spell index.
    const std::vector<std::optional<SpellInfo>>& spells() const noexcept { return data_.spells; }
    /// Position = the game's mob type number plus `meta().mob_index_offset`.
    const std::vector<std::optional<MobInfo>>& mobs() const noexcept { return data_.mobs; }
    const std::map<std::string, MapInfo, std::less<>>& maps() const noexcept { return data_.maps; }

    /// The item's display name for `locale`, else its "EN-US" name, else its id. Nothing for a negative
    /// index, one past the list or an empty entry. Locale keys match exactly.
    std::optional<std::string_view> item_name(std::int64_t index, std::string_view locale) const noexcept;

    /// The item entry at `index`, or nullptr when there is none.
    const ItemInfo* item(std::int64_t index) const noexcept;
    /// The spell entry at `index`, or nullptr.
    const SpellInfo* spell(std::int64_t index) const noexcept;
    /// The mob of the game's mob type number (the offset applied), or nullptr.
    const MobInfo* mob_by_type(std::int64_t type_id) const noexcept;

    /// The map stored under exactly `cluster_id`, or nullptr.
    const MapInfo* map_info(std::string_view cluster_id) const noexcept;

    /// The index of the item whose id is exactly `unique_name` (the last one when ids repeat), or
    /// nothing. The first call from any thread builds the index; racing first calls wait for that build.
    std::optional<std::int64_t> item_index_by_name(std::string_view unique_name) const;

  private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    using NameIndex = std::unordered_map<std::string, std::int64_t, TextHash, std::equal_to<>>;

    const NameIndex& name_index() const;

    CatalogData data_;
    mutable std::atomic<bool> index_built_{false};
    mutable std::mutex index_guard_;
    mutable NameIndex name_index_;
};

/// Reads a catalog document. The error is "Invalid catalog: " and the reader's description.
tq::core::Result<std::shared_ptr<const Catalog>, std::string> parse_catalog(std::string_view text);

/// The embedded catalog, parsed on first use and shared. Throws EmbeddedDataError (document_slot.hpp)
/// when the embedded document is broken.
std::shared_ptr<const Catalog> catalog();

}  // namespace tq::data
