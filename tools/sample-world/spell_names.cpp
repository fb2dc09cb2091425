/*
 * Gives each spell of the world a display name in one locale. spell_names tries three sources in
 * order: the item of a consumable whose effect is the spell, the fixed arena names, then a name
 * composed from the school and action in the id. A spell that none of them can name keeps an empty
 * string there, and spell_names_table drops it when writing the JSON. Item names follow the
 * requested locale, while the other two sources know only French and English.
 */
#include "spell_names.hpp"

#include <array>
#include <string_view>
#include <unordered_map>

#include "tq/core/json_writer.hpp"

namespace tq::sample_world {

namespace {

struct Words {
    std::string_view id;
    std::string_view en;
    /// French, as it stands after "de": lower case, so that "d'" can take its place before a vowel.
    std::string_view fr;
};

// No id here contains an underscore, so at most one school can match the start of a spell id. The
// same word may also be an action, as SHIELD, CURSE and ROOT are.
constexpr std::array<Words, 32> schools{{
    {"SWORD", "Sword", "épée"},
    {"AXE", "Axe", "hache"},
    {"MACE", "Mace", "masse"},
    {"HAMMER", "Hammer", "marteau"},
    {"SPEAR", "Spear", "lance"},
    {"DAGGER", "Dagger", "dague"},
    {"BOW", "Bow", "arc"},
    {"CROSSBOW", "Crossbow", "arbalète"},
    {"FIRE", "Fire", "feu"},
    {"FROST", "Frost", "givre"},
    {"ARCANE", "Arcane", "arcanes"},
    {"HOLY", "Holy", "lumière"},
    {"NATURE", "Nature", "nature"},
    {"CURSE", "Cursed", "malédiction"},
    {"QSTAFF", "Quarterstaff", "bâton"},
    {"SHIELD", "Shield", "bouclier"},
    {"PLATE", "Plate", "plaque"},
    {"LEATHER", "Leather", "cuir"},
    {"CLOTH", "Cloth", "tissu"},
    {"CAPE", "Cape", "cape"},
    {"MOUNT", "Mount", "monture"},
    {"BOOK", "Tome", "grimoire"},
    {"TORCH", "Torch", "torche"},
    {"MOB", "Beast", "bête"},
    {"BOSS", "Warlord", "seigneur"},
    {"TRAP", "Trap", "piège"},
    {"TOTEM", "Totem", "totem"},
    {"AURA", "Aura", "aura"},
    {"SUMMON", "Summoner's", "invocateur"},
    {"ROOT", "Thorn", "épines"},
    {"VOID", "Void", "néant"},
    {"STORM", "Storm", "tempête"},
}};

/// Actions: French starts the name with the action ("Frappe de feu").
constexpr std::array<Words, 32> actions{{
    {"STRIKE", "Strike", "Frappe"},     {"SLASH", "Slash", "Entaille"},
    {"CLEAVE", "Cleave", "Fendoir"},    {"SMASH", "Smash", "Fracas"},
    {"THRUST", "Thrust", "Estoc"},      {"SHOT", "Shot", "Tir"},
    {"VOLLEY", "Volley", "Salve"},      {"BOLT", "Bolt", "Trait"},
    {"NOVA", "Nova", "Nova"},           {"BLAST", "Blast", "Déflagration"},
    {"HEAL", "Mending", "Soin"},        {"SHIELD", "Ward", "Égide"},
    {"DASH", "Dash", "Élan"},           {"LEAP", "Leap", "Bond"},
    {"STUN", "Stun", "Étourdissement"}, {"ROOT", "Snare", "Entrave"},
    {"SLOW", "Slow", "Ralentissement"}, {"SILENCE", "Silence", "Silence"},
    {"PURGE", "Purge", "Purge"},        {"BLESSING", "Blessing", "Bénédiction"},
    {"CURSE", "Hex", "Maléfice"},       {"DRAIN", "Drain", "Drain"},
    {"FLAME", "Flame", "Flamme"},       {"CHILL", "Chill", "Frisson"},
    {"SPIKE", "Spike", "Pointe"},       {"WAVE", "Wave", "Vague"},
    {"CHARGE", "Charge", "Charge"},     {"ROAR", "Roar", "Rugissement"},
    {"BLINK", "Blink", "Éclipse"},      {"GUARD", "Guard", "Garde"},
    {"RUSH", "Rush", "Assaut"},         {"BURST", "Burst", "Éclat"},
}};

// Matched by the whole id. Unlike in the tables above, the French text here is the complete name
// and is used as it stands.
constexpr std::array<Words, 8> arena{{
    {"ARENA_FLAG_CAPTURE", "Flag Capture", "Capture du drapeau"},
    {"ARENA_HEALING_SHRINE", "Healing Shrine", "Autel de soin"},
    {"ARENA_SPEED_SHRINE", "Speed Shrine", "Autel de vitesse"},
    {"ARENA_DAMAGE_SHRINE", "Damage Shrine", "Autel de puissance"},
    {"ARENA_RESPAWN_WARD", "Respawn Ward", "Garde de résurrection"},
    {"ARENA_CRYSTAL_GUARD", "Crystal Guard", "Garde du cristal"},
    {"ARENA_BANNER_AURA", "Banner Aura", "Aura de la bannière"},
    {"ARENA_SUDDEN_DEATH", "Sudden Death", "Mort subite"},
}};

// The result points into a constant table and stays valid; null means that the id is not listed.
template <std::size_t N>
const Words* find(const std::array<Words, N>& table, std::string_view id) {
    for (const auto& w : table)
        if (w.id == id) return &w;
    return nullptr;
}

bool starts_with_vowel(std::string_view fr) {
    // Accented letters take more than one byte in UTF-8, so the vowels are compared as strings,
    // not characters. "h" is absent, which gives "de hache" but "d'épée".
    static constexpr std::array<std::string_view, 9> vowels{"a", "e", "i", "o", "u", "é", "è", "ê", "â"};
    for (const auto v : vowels)
        if (fr.substr(0, v.size()) == v) return true;
    return false;
}

/// "SWORD_CHARGE" and its tiered copies "SWORD_CHARGE_T4": the school's and action's words.
std::string combat_name(std::string_view id, bool french) {
    // Cuts the last "_T" only when digits alone follow: "SWORD_CHARGE_T4" becomes "SWORD_CHARGE",
    // while "SWORD_THRUST" stays whole. The size check demands at least one digit, since an empty
    // rest would also pass the search for a non-digit.
    if (const auto t = id.rfind("_T"); t != std::string_view::npos && t + 2 < id.size() &&
                                       id.find_first_not_of("0123456789", t + 2) == std::string_view::npos)
        id = id.substr(0, t);
    for (const auto& school : schools) {
        // Requires the school, an underscore and at least one more character. The length test
        // comes first so that the index in the last condition stays in range.
        if (id.size() <= school.id.size() + 1 || id.substr(0, school.id.size()) != school.id ||
            id[school.id.size()] != '_')
            continue;
        // All that is left must be one action, so an extra word between school and action leaves
        // the spell without a name.
        const Words* action = find(actions, id.substr(school.id.size() + 1));
        if (!action) continue;
        if (!french) return std::string(school.en) + " " + std::string(action->en);
        // "SWORD_STRIKE" becomes "Frappe d'épée" and "FIRE_STRIKE" becomes "Frappe de feu"; in
        // English they are "Sword Strike" and "Fire Strike".
        return std::string(action->fr) + (starts_with_vowel(school.fr) ? " d'" : " de ") +
               std::string(school.fr);
    }
    return {};
}

}  // namespace

std::map<std::string, std::string> spell_names(const World& world, std::size_t locale) {
    const bool french = locale == locale_fr;
    // Both indexes hold views and pointers into the world, which is only read here, so they stay
    // valid until the function returns.
    std::unordered_map<std::string_view, const Item*> items;
    for (const auto& slot : world.items)
        if (slot) items.emplace(slot->id, &*slot);
    // When several consumables share an effect, emplace keeps the first one.
    std::unordered_map<std::string_view, const Consumable*> buffs;
    for (const auto& c : world.consumables)
        buffs.emplace(c.effect, &c);

    std::map<std::string, std::string> out;
    for (const auto& spell : world.spells) {
        if (out.count(spell.id)) continue;
        std::string name;
        // A spell found here never falls through to the arena or combat names, even if none of the
        // consumable's items yields a name.
        if (const auto buff = buffs.find(spell.id); buff != buffs.end()) {
            for (const auto& id : buff->second->items) {
                const auto it = items.find(id);
                if (it == items.end()) continue;
                const auto& names = it->second->names;
                // Falls back to the English name for this item; if that is empty too, the loop
                // moves on to the next item. The locale must be a valid index into the names.
                name = !names[locale].empty() ? names[locale] : names[locale_en];
                if (!name.empty()) break;
            }
        } else if (const Words* words = find(arena, spell.id)) {
            name = french ? words->fr : words->en;
        } else {
            name = combat_name(spell.id, french);
        }
        // Unnamed spells are stored as well, so a caller can tell which ids lack a name.
        out.emplace(spell.id, std::move(name));
    }
    return out;
}

// The map is sorted by id, so the fields come out in the same order however the world lists its
// spells.
std::string spell_names_table(const World& world, std::size_t locale) {
    std::string out;
    tq::core::JsonWriter w(out);
    w.begin_object();
    for (const auto& [id, name] : spell_names(world, locale))
        if (!name.empty()) w.field(id, name);
    w.end_object();
    return out;
}

}  // namespace tq::sample_world
