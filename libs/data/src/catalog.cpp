/*
 * Turns the catalog document into a Catalog and answers lookups in it. The Record specialisations
 * pair JSON keys with struct members for json::read; parse_catalog fills a CatalogData that way
 * and moves it into a shared Catalog, and catalog() does this for the embedded text on first use.
 * Lookups by number go through entry_at, which turns bad positions and empty entries into nullptr.
 * The lookup by item id uses a hash index that is built under a lock when first needed.
 */
#include "tq/data/catalog.hpp"

#include "embedded.hpp"
#include "tq/data/document_slot.hpp"

namespace json = tq::core::json;
using namespace tq::data;

template <>
struct json::Record<CatalogMeta> {
    static constexpr std::string_view name = "CatalogMeta";
    // The strings are the keys of the document and the member pointers tie them to the struct, so
    // renaming a member leaves the format alone while changing a string does not.
    static auto fields() {
        return std::array{
            field<&CatalogMeta::version>("version", required),
            field<&CatalogMeta::generated_at>("generatedAt", optional),
            field<&CatalogMeta::sources>("sources", optional),
            field<&CatalogMeta::locales>("locales", optional),
            field<&CatalogMeta::mob_index_offset>("mobIndexOffset", optional),
            field<&CatalogMeta::notes>("notes", optional),
        };
    }
};

template <>
struct json::Record<ItemInfo> {
    static constexpr std::string_view name = "ItemInfo";
    static auto fields() {
        return std::array{
            field<&ItemInfo::id>("id", required),
            field<&ItemInfo::names>("names", optional),
            field<&ItemInfo::tier>("tier", optional),
            field<&ItemInfo::enchant>("enchant", optional),
            field<&ItemInfo::category>("category", optional),
            field<&ItemInfo::subcategory>("subcategory", optional),
            field<&ItemInfo::item_value>("itemValue", optional),
        };
    }
};

template <>
struct json::Record<SpellInfo> {
    static constexpr std::string_view name = "SpellInfo";
    static auto fields() {
        return std::array{field<&SpellInfo::id>("id", required),
                          field<&SpellInfo::category>("category", optional)};
    }
};

template <>
struct json::Record<MobInfo> {
    static constexpr std::string_view name = "MobInfo";
    static auto fields() {
        return std::array{field<&MobInfo::id>("id", required), field<&MobInfo::tier>("tier", optional),
                          field<&MobInfo::hitpoints>("hitpoints", optional)};
    }
};

template <>
struct json::Record<MapInfo> {
    static constexpr std::string_view name = "MapInfo";
    static auto fields() {
        return std::array{field<&MapInfo::name>("name", required), field<&MapInfo::kind>("kind", optional)};
    }
};

// This specialisation and those above must stand before parse_catalog, whose call of json::read
// uses them: C++ allows no explicit specialisation after a use that would instantiate the
// template.
template <>
struct json::Record<CatalogData> {
    static constexpr std::string_view name = "Catalog";
    static auto fields() {
        return std::array{
            field<&CatalogData::meta>("meta", required),     field<&CatalogData::items>("items", optional),
            field<&CatalogData::spells>("spells", optional), field<&CatalogData::mobs>("mobs", optional),
            field<&CatalogData::maps>("maps", optional),
        };
    }
};

namespace tq::data {

namespace {

template <typename T>
const T* entry_at(const std::vector<std::optional<T>>& list, std::int64_t index) noexcept {
    // With three entries, 0 to 2 pass, while -1 and 3 give nullptr. Negatives are gone before the
    // cast, which keeps the comparison with size() unsigned on both sides.
    if (index < 0 || static_cast<std::uint64_t>(index) >= list.size()) return nullptr;
    const auto& entry = list[static_cast<std::size_t>(index)];
    return entry ? &*entry : nullptr;
}

}  // namespace

// The pointer leads into data_, so it is good only while the Catalog lives; a caller must keep its
// shared_ptr for as long as it uses the entry.
const ItemInfo* Catalog::item(std::int64_t index) const noexcept {
    return entry_at(data_.items, index);
}

const SpellInfo* Catalog::spell(std::int64_t index) const noexcept {
    return entry_at(data_.spells, index);
}

const MobInfo* Catalog::mob_by_type(std::int64_t type_id) const noexcept {
    std::int64_t index = 0;
    // Plain signed addition would be undefined on overflow, so a sum beyond 64 bits counts as no
    // mob. With an offset of -15, type 20 reads position 5, and type 10 gives -5, which entry_at
    // rejects.
    if (__builtin_add_overflow(type_id, data_.meta.mob_index_offset, &index)) return nullptr;
    return entry_at(data_.mobs, index);
}

std::optional<std::string_view> Catalog::item_name(std::int64_t index,
                                                   std::string_view locale) const noexcept {
    const ItemInfo* info = item(index);
    if (!info) return std::nullopt;
    if (const std::string* name = info->names.find(locale)) return *name;
    if (const std::string* name = info->names.find(fallback_locale)) return *name;
    return info->id;
}

const MapInfo* Catalog::map_info(std::string_view cluster_id) const noexcept {
    auto it = data_.maps.find(cluster_id);
    return it == data_.maps.end() ? nullptr : &it->second;
}

const Catalog::NameIndex& Catalog::name_index() const {
    // Pairs with the release store below: a thread that reads true here also sees the finished
    // map, and needs no lock.
    if (index_built_.load(std::memory_order_acquire)) return name_index_;
    std::lock_guard lock(index_guard_);
    // Another thread may have built the index while this one waited for the lock. A relaxed read
    // is enough, since the mutex already orders the two.
    if (!index_built_.load(std::memory_order_relaxed)) {
        // Built aside and published whole: a build cut short leaves the index unbuilt for the next call.
        NameIndex index;
        index.reserve(data_.items.size());
        for (std::size_t i = 0; i < data_.items.size(); ++i) {
            // Empty entries are skipped but still counted, so i stays the game's item index. An id
            // found at both 4 and 9 ends up as 9.
            if (data_.items[i]) index.insert_or_assign(data_.items[i]->id, static_cast<std::int64_t>(i));
        }
        name_index_ = std::move(index);
        // Has to follow the move: set any earlier, the flag would let readers into a map still
        // being filled. Nothing writes the map after this, which is what makes reading it without
        // the lock sound.
        index_built_.store(true, std::memory_order_release);
    }
    return name_index_;
}

std::optional<std::int64_t> Catalog::item_index_by_name(std::string_view unique_name) const {
    const NameIndex& index = name_index();
    // TextHash and equal_to are transparent, so the view is looked up without making a
    // std::string.
    auto it = index.find(unique_name);
    if (it == index.end()) return std::nullopt;
    return it->second;
}

tq::core::Result<std::shared_ptr<const Catalog>, std::string> parse_catalog(std::string_view text) {
    CatalogData data;
    auto read = json::read(text, data);
    if (!read.ok()) return tq::core::err("Invalid catalog: " + read.error());
    return std::shared_ptr<const Catalog>(std::make_shared<Catalog>(std::move(data)));
}

std::shared_ptr<const Catalog> catalog() {
    // Never destroyed: references held by threads still running at exit stay valid.
    static auto* slot =
        new DocumentSlot<Catalog>("embedded catalog.json is valid", embedded::catalog_json(), &parse_catalog);
    // The parse happens in this call, not when the slot is made. The language guards the making of
    // the static, and the slot itself settles races over the parse.
    return slot->get();
}

}  // namespace tq::data
