/*
 * Adds up damage, healing and casts per source in the current zone, with caps on everything that
 * can grow. The record methods reach a source through entry and return true while it still needs
 * an identity, which remember_identity supplies. A source leaves in one of two ways: fold_source
 * adds its sums to overall, guild and alliance totals, and retire_sources moves the named ones
 * into retired_, where they merge by name across zones. spell_entries_ follows the number of
 * itemised spells and casts and must change with those maps.
 */
#include "tq/game/store/damage_meter.hpp"

#include <algorithm>
#include <vector>

#include "tq/game/saturating.hpp"

namespace tq::game {

std::uint64_t SourceStats::active_ms() const noexcept {
    return last_at >= first_at ? sat_add(carried_ms, last_at - first_at) : carried_ms;
}

// The newer span stays open in first_at and last_at, and the older one is closed into carried_ms,
// so the pause between them isn't counted. For an older span 1000 to 4000 with 500 carried and a
// newer one 10000 to 12000 with none, carried_ms is 3500 and active_ms gives 5500.
SourceStats combine_source_stats(const SourceStats& older, const SourceStats& newer) {
    SourceStats out = newer;
    out.damage = older.damage + newer.damage;
    out.healing = older.healing + newer.healing;
    out.healing_received = older.healing_received + newer.healing_received;
    // A name merged over many zones itemises no more spells than one source; the totals above stay exact.
    const auto room = [](const auto& map, std::int64_t spell) {
        return map.contains(spell) || map.size() < DamageMeter::max_spells_per_source;
    };
    out.spell_damage = older.spell_damage;
    for (const auto& [spell, value] : newer.spell_damage)
        if (room(out.spell_damage, spell)) out.spell_damage[spell] += value;
    out.casts = older.casts;
    for (const auto& [spell, count] : newer.casts) {
        if (!room(out.casts, spell)) continue;
        auto& c = out.casts[spell];
        c = sat_add(c, count);
    }
    out.carried_ms =
        sat_add(sat_add(sat_sub(older.last_at, older.first_at), older.carried_ms), newer.carried_ms);
    return out;
}

// Returns null when the meter is full and the id is new; known ids are still found. folded_before
// lets a source that comes back after folding add its sums again without counting as another row.
SourceStats* DamageMeter::entry(std::int64_t id) {
    auto it = sources_.find(id);
    if (it != sources_.end()) return &it->second;
    if (sources_.size() >= max_sources) return nullptr;
    return &sources_.emplace(id, SourceStats{.folded_before = was_folded(id)}).first->second;
}

bool DamageMeter::fold_source(std::int64_t id, std::optional<std::string_view> guild,
                              std::optional<std::string_view> alliance) {
    auto it = sources_.find(id);
    if (it == sources_.end()) return false;
    auto room = [](const auto& groups, std::optional<std::string_view> key) {
        // A missing key needs no room, and a group that already exists can still be added to at
        // the cap.
        return !key || groups.size() < max_folded_groups || groups.find(*key) != groups.end();
    };
    const bool counted = it->second.folded_before;
    // All limits are tested before anything is changed, so a false return leaves the source and
    // the sums as they were.
    if (!room(folded_.by_guild, guild) || !room(folded_.by_alliance, alliance) ||
        (!counted && folded_ids_.size() >= max_folded_ids))
        return false;
    const SourceStats& stats = it->second;
    auto add = [&](FoldedSums& sums) {
        sums.damage += stats.damage;
        sums.healing += stats.healing;
        if (!counted) ++sums.rows;
    };
    add(folded_.all);
    auto group = [&](auto& groups, std::optional<std::string_view> key) {
        if (!key) return;
        auto at = groups.find(*key);
        if (at == groups.end()) at = groups.emplace(std::string(*key), FoldedSums{}).first;
        add(at->second);
    };
    group(folded_.by_guild, guild);
    group(folded_.by_alliance, alliance);
    if (!counted) folded_ids_.push_back(id);
    // Comes last because stats refers into the entry erased here.
    drop_source(id);
    return true;
}

// folded_ids_ is a sorted prefix of folded_ids_sorted_ ids followed by those appended since, and
// is put in order only when asked. With 2, 7, 9 sorted and 5, 1 appended, the tail becomes 1, 5
// and the merge gives 1, 2, 5, 7, 9.
bool DamageMeter::was_folded(std::int64_t id) {
    if (folded_ids_sorted_ < folded_ids_.size()) {
        const auto middle = folded_ids_.begin() + static_cast<std::ptrdiff_t>(folded_ids_sorted_);
        std::sort(middle, folded_ids_.end());
        std::inplace_merge(folded_ids_.begin(), middle, folded_ids_.end());
        folded_ids_sorted_ = folded_ids_.size();
    }
    return std::binary_search(folded_ids_.begin(), folded_ids_.end(), id);
}

void DamageMeter::drop_source(std::int64_t id) {
    auto it = sources_.find(id);
    if (it == sources_.end()) return;
    // The map sizes have to be read before the erase; min stops the unsigned counter from
    // wrapping.
    spell_entries_ -= std::min(spell_entries_, it->second.spell_damage.size() + it->second.casts.size());
    sources_.erase(it);
    identities_.erase(id);
}

bool DamageMeter::record_action(std::uint64_t t, std::int64_t source, double delta,
                                std::optional<std::int64_t> spell) {
    SourceStats* s = entry(source);
    if (!s) return false;
    // A flag marks the first action, so a start time of 0 remains valid.
    if (!s->started) {
        s->started = true;
        s->first_at = t;
    }
    s->last_at = t;
    // A negative delta is damage; zero or more is healing, which isn't split by spell. Damage that
    // can't be itemised still counts in s->damage.
    if (delta < 0) {
        s->damage += -delta;
        if (auto it = s->spell_damage.find(spell.value_or(-1)); it != s->spell_damage.end()) {
            it->second += -delta;
        } else if (may_itemise(s->spell_damage.size())) {
            s->spell_damage.emplace(spell.value_or(-1), -delta);
            ++spell_entries_;
        }
    } else {
        s->healing += delta;
    }
    return !s->identified;
}

void DamageMeter::record_healing_received(std::int64_t target, double amount) {
    // Written as a negation so that NaN is turned away too. Healing received leaves first_at and
    // last_at alone, so it adds no active time.
    if (!(amount > 0)) return;
    if (SourceStats* s = entry(target)) s->healing_received += amount;
}

bool DamageMeter::record_meter_cast(std::int64_t caster, std::int64_t spell) {
    SourceStats* s = entry(caster);
    if (!s) return false;
    auto it = s->casts.find(spell);
    if (it != s->casts.end()) {
        it->second = sat_add(it->second, std::uint32_t{1});
    } else if (may_itemise(s->casts.size())) {
        s->casts.emplace(spell, 1);
        ++spell_entries_;
    }
    return !s->identified;
}

void DamageMeter::remember_identity(std::int64_t id, NamedSource identity) {
    auto it = sources_.find(id);
    // The first identity wins; later only name_meter_source can change its name.
    if (it == sources_.end() || it->second.identified) return;
    it->second.identified = true;
    identities_.emplace(id, std::move(identity));
}

void DamageMeter::name_meter_source(std::int64_t id, const std::string& name) {
    auto it = identities_.find(id);
    if (it != identities_.end()) it->second.name = name;
}

// Asks identify first and falls back on the stored identity; a source with neither is dropped. A
// name already retired keeps its id, while weapon, guild and alliance are taken from the latest
// sighting.
void DamageMeter::retire_sources(const std::function<std::optional<NamedSource>(std::int64_t)>& identify) {
    auto sources = std::move(sources_);
    auto identities = std::move(identities_);
    // A moved-from container has an unspecified state, so both are cleared explicitly.
    sources_.clear();
    identities_.clear();
    for (auto& [id, stats] : sources) {
        std::optional<NamedSource> who = identify(id);
        if (!who) {
            auto it = identities.find(id);
            if (it == identities.end()) continue;
            who = std::move(it->second);
        }
        auto it = retired_.find(who->name);
        if (it != retired_.end()) {
            it->second.stats = combine_source_stats(it->second.stats, stats);
        } else {
            next_retired_id_ = sat_add(next_retired_id_, std::uint64_t{1});
            // Synthetic ids count down from -1, so the third retired name gets -3. The limit case
            // avoids negating a number that doesn't fit the signed type.
            const std::int64_t synthetic = next_retired_id_ > static_cast<std::uint64_t>(INT64_MAX)
                                               ? INT64_MIN + 1
                                               : -static_cast<std::int64_t>(next_retired_id_);
            it = retired_.emplace(who->name, RetiredSource{.stats = std::move(stats), .id = synthetic}).first;
        }
        it->second.weapon = who->weapon;
        it->second.guild = who->guild;
        it->second.alliance = who->alliance;
    }
    if (retired_.size() > max_retired) {
        // Keep the 200 with the most damage; equal damage keeps name order.
        std::vector<decltype(retired_)::iterator> order;
        order.reserve(retired_.size());
        for (auto it = retired_.begin(); it != retired_.end(); ++it)
            order.push_back(it);
        std::stable_sort(order.begin(), order.end(), [](auto a, auto b) {
            return std::strong_order(a->second.stats.damage, b->second.stats.damage) > 0;
        });
        for (std::size_t i = max_retired; i < order.size(); ++i)
            retired_.erase(order[i]);
    }
    // No source is left to itemise; the retired names are bounded by their count and per-name allowance.
    spell_entries_ = 0;
    // Ids only hold within a zone; the folded figures stay.
    folded_ids_.clear();
    folded_ids_sorted_ = 0;
}

// Unlike retire_sources, this also resets the folded sums. next_retired_id_ keeps running, so
// synthetic ids aren't handed out again from -1.
void DamageMeter::clear() noexcept {
    sources_.clear();
    identities_.clear();
    retired_.clear();
    spell_entries_ = 0;
    folded_ = FoldedRows{};
    folded_ids_.clear();
    folded_ids_sorted_ = 0;
}

}  // namespace tq::game
