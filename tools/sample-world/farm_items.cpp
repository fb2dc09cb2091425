/*
 * Builds the farm side of the world's items: seeds, crops, animals with their products, meat and
 * mounts, fish and journals. `farm_items` creates an `Adder` that already knows the ids of the
 * given world, passes it through one function per data table, and takes the finished list out at
 * the end. Ids decide what is kept, so when two sources produce the same id the earlier one wins
 * and the order of the calls matters. `name_refined_families` is separate and edits items of the
 * world in place.
 */
#include <array>
#include <string_view>
#include <unordered_set>

#include "farm.hpp"
#include "farm_data.hpp"
#include "names.hpp"

namespace tq::sample_world {

namespace {

using namespace farm;

/// An id word as a display word: "MAMMOTH" -> "Mammoth".
std::string title_case(std::string_view word) {
    // The loop starts at 1, so the first letter stays as it is and an empty word stays empty. Only
    // ASCII capitals change.
    std::string out(word);
    for (std::size_t i = 1; i < out.size(); ++i)
        if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    return out;
}

// The tier must be at least 1, since `tier - 1` indexes the word list. The locale decides the
// order: the word goes after the noun, or before it with a space, or, when the word ends in a
// hyphen, directly against the noun.
std::string with_tier_word(std::size_t locale, std::string_view noun, std::uint8_t tier) {
    const auto& words = names::tier_words[locale];
    const std::string_view word = words.words[static_cast<std::size_t>(tier - 1)];
    if (words.after_noun) return std::string(noun) + " " + std::string(word);
    if (!word.empty() && word.back() == '-') return std::string(word) + std::string(noun);
    return std::string(word) + " " + std::string(noun);
}

class Adder {
  public:
    // Starting from the ids already in the world keeps `add` from producing a second item for any
    // of them.
    explicit Adder(const World& world) {
        for (const auto& slot : world.items)
            if (slot) ids_.insert(slot->id);
    }

    /// One item at one tier; `value` and `weight` are those of tier 1 and double (value) or grow (weight)
    /// with the tier. An empty French name leaves the item unnamed in French.
    void add(std::string_view category, std::string_view subcategory, std::string_view base,
             std::uint8_t tier, double value, double weight, std::string_view en, std::string_view fr,
             std::string_view subcategory2 = {}) {
        Item item;
        item.base = std::string(base);
        item.id.push_back('T');  // appended: GCC 12 warns falsely (-Wrestrict) on "T" + std::to_string(...)
        item.id.append(std::to_string(tier)).append("_").append(item.base);
        // Inserting and testing are one step. A known id returns here, before anything is stored,
        // so the earlier item keeps its values and names.
        if (!ids_.insert(item.id).second) return;
        item.tier = tier;
        item.category = std::string(category);
        item.subcategory = std::string(subcategory);
        item.subcategory2 = std::string(subcategory2);
        // At tier 4 the value is multiplied by 8 and the weight by 1.5, so 80 becomes 640 and 6
        // becomes 9. Tier 1 keeps the value but already weighs 1.125 times the given weight. Tier
        // 0 would make the shift count negative.
        item.item_value = value * static_cast<double>(1u << (tier - 1));
        item.weight = weight * (1.0 + static_cast<double>(tier) / 8);
        for (std::size_t l = 0; l < locales.size(); ++l) {
            // Locales other than French all get the English noun, each with its own tier word.
            const std::string_view name = l == locale_fr ? fr : en;
            if (!name.empty()) item.names[l] = with_tier_word(l, name, tier);
        }
        items_.push_back(std::move(item));
    }

    // Moves the list out while the ids stay behind, so call it once, after the last `add`.
    std::vector<Item> take() { return std::move(items_); }

  private:
    std::vector<Item> items_;
    std::unordered_set<std::string> ids_;
};

void add_plants(Adder& add) {
    for (const Plant& p : plants) {
        // A plant has a single tier, shared by its seed and its product. `write_seeds` in the
        // tables builds the same two ids again, so the spelling must match there.
        add.add("farming", "seeds", "FARM_" + std::string(p.base) + "_SEED", p.tier, 4, 0.1, p.seed_en,
                p.seed_fr);
        add.add("farming", p.herb ? "herbs" : "produce", p.base, p.tier, p.herb ? 3 : 2, 0.2, p.en, p.fr);
    }
}

/// French words of the grown animals, their meat and their mounts.
struct AdultWords {
    std::string_view species;
    std::string_view grown;  ///< "Cheval adulte"
    std::string_view meat;   ///< "Viande d'oie"; empty where the animal gives none
    std::string_view mount;  ///< "Cerf de selle"; empty where it is no mount
};
constexpr std::array<AdultWords, 17> adult_words{{
    {"RABBIT", "Lapin adulte", "Viande de lapin", ""},
    {"DUCK", "Canard adulte", "Viande de canard", ""},
    {"CHICKEN", "Poule adulte", "Viande de poulet", ""},
    {"GOAT", "Chèvre adulte", "Viande de chèvre", ""},
    {"GOOSE", "Oie adulte", "Viande d'oie", ""},
    {"SHEEP", "Mouton adulte", "Viande de mouton", ""},
    {"PIG", "Cochon adulte", "Viande de porc", ""},
    {"COW", "Vache adulte", "Viande de bœuf", ""},
    {"HORSE", "Cheval adulte", "", "Cheval de selle"},
    {"OX", "Bœuf adulte", "", "Bœuf de transport"},
    {"STAG", "Cerf adulte", "", "Cerf de selle"},
    {"ELK", "Élan adulte", "", "Élan de selle"},
    {"MAMMOTH", "Mammouth adulte", "", "Mammouth de selle"},
    {"WOLF", "Loup adulte", "", "Loup de selle"},
    {"BOAR", "Sanglier adulte", "", "Sanglier de selle"},
    {"BEAR", "Ours adulte", "", "Ours de selle"},
    {"LYNX", "Lynx adulte", "", "Lynx de selle"},
}};

// Returns a reference into static storage, so it stays valid. An unknown species gets empty words,
// which `add` takes as "no French name" instead of failing.
const AdultWords& adult_words_of(std::string_view species) {
    static constexpr AdultWords none{};
    for (const auto& w : adult_words)
        if (w.species == species) return w;
    return none;
}

void add_animals(Adder& add) {
    for (const Species& s : species) {
        const std::string name = title_case(s.species);
        const AdultWords& fr = adult_words_of(s.species);
        // Pasture and kennel animals are the ones that end as mounts. They double the base value
        // of young and grown animals, and of the four kinds only they add a `MOUNT_` item.
        const bool mount = s.kind == Kind::pasture || s.kind == Kind::kennel;
        for (std::uint8_t t = s.min_tier; t <= s.max_tier; ++t) {
            const std::string young = "FARM_" + std::string(s.species);
            add.add("farming", "animals", young + "_BABY", t, mount ? 40 : 20, 1.5, s.en, s.fr);
            add.add("farming", "animals", young + "_GROWN", t, mount ? 80 : 40, 6, "Grown " + name, fr.grown);
            if (s.kind == Kind::product)
                add.add("farming", "animalproducts", s.product, t, 3, 0.2, s.product_en, s.product_fr);
            // The species word serves both id and name: PIG would give `MEAT_PIG` and "Pig Meat",
            // with the tier prefix and tier word added later by `add`.
            if (s.kind == Kind::meat)
                add.add("farming", "meat", "MEAT_" + std::string(s.species), t, 4, 0.3, name + " Meat",
                        fr.meat);
            if (mount)
                add.add("mounts", "riding", "MOUNT_" + std::string(s.species), t, 120, 20, "Riding " + name,
                        fr.mount);
        }
    }
}

void add_fish(Adder& add) {
    // The group becomes the second subcategory and also sets the price: at tier 3 a rare fish is
    // worth 6 * 4 = 24, another 2 * 4 = 8.
    for (const Fish& f : fish)
        for (std::uint8_t t = f.min_tier; t <= f.max_tier; ++t)
            add.add("gathering", "fish", f.base, t, f.group == "rare" ? 6 : 2, 0.3, f.en, f.fr, f.group);
}

void add_journals(Adder& add) {
    for (const JournalKind& k : journal_kinds) {
        const std::string base = "JOURNAL_" + std::string(k.kind);
        for (std::uint8_t t = journal_min_tier; t <= journal_max_tier; ++t) {
            const double value = 2.5;  // halves against the tier-1 doubling: 5 silver of value at tier 2
            add.add("other", "journals", base + "_EMPTY", t, value, 0.1,
                    std::string(k.en) + " Journal (Empty)", "Journal " + std::string(k.fr) + " (vide)");
            // A full journal is worth four times its empty one at the same tier, so 20 against 5
            // at tier 2.
            add.add("other", "journals", base + "_FULL", t, value * 4, 0.5,
                    std::string(k.en) + " Journal (Full)", "Journal " + std::string(k.fr) + " (plein)");
        }
    }
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> refined_families{{
    {"METALBAR", "metalbars"},
    {"PLANKS", "planks"},
    {"STONEBLOCK", "stoneblock"},
    {"CLOTH", "cloth"},
    {"LEATHER", "leather"},
}};

}  // namespace

// Matches the whole base name, so a refined resource outside the five families keeps the second
// subcategory it had. Empty slots are skipped.
void name_refined_families(World& world) {
    for (auto& slot : world.items) {
        if (!slot || slot->subcategory != "refinedresources") continue;
        for (const auto& [base, family] : refined_families)
            if (slot->base == base) slot->subcategory2 = std::string(family);
    }
}

std::vector<Item> farm_items(const World& world) {
    // The world is only read here. The new items reach it when the caller adds them.
    Adder add(world);
    add_plants(add);
    add_animals(add);
    add_fish(add);
    add_journals(add);
    return add.take();
}

}  // namespace tq::sample_world
