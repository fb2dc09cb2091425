#pragma once
// A damage meter: damage, healing done and received and casts per object id in the current zone, the
// identities of those ids remembered on first sight, and the numbers of earlier zones folded by player
// name (object ids only hold within a zone) when the meter is kept across zones.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tq::game {

struct SourceStats {
    double damage = 0;
    double healing = 0;
    double healing_received = 0;
    // Beside the sums, as a snapshot reads these of every row.
    /// The id's earlier numbers were folded: its row is already counted among the folded rows.
    bool folded_before = false;
    /// The meter holds the identity of this id (kept beside the numbers, so that a hit needs no second
    /// look-up to know).
    bool identified = false;
    std::uint64_t first_at = 0;
    std::uint64_t last_at = 0;
    /// Active time brought in from merged numbers of earlier zones.
    std::uint64_t carried_ms = 0;
    /// Damage per spell id; -1 for hits without a spell.
    std::map<std::int64_t, double> spell_damage;
    std::map<std::int64_t, std::uint32_t> casts;
    bool started = false;

    /// The milliseconds the dps divides by (before the one-second floor).
    std::uint64_t active_ms() const noexcept;
};

/// Older numbers merged with newer ones: sums add, times are the newer ones', the older active time is
/// carried.
SourceStats combine_source_stats(const SourceStats& older, const SourceStats& newer);

/// Who a source was: the form the meter remembers for a zone change.
struct NamedSource {
    std::string name;
    std::optional<std::int64_t> weapon;
    std::optional<std::string> guild;
    std::optional<std::string> alliance;
    SourceStats stats;
    std::int64_t id = 0;
};

/// Numbers of a player name carried over from earlier zones.
struct RetiredSource {
    std::optional<std::int64_t> weapon;
    std::optional<std::string> guild;
    std::optional<std::string> alliance;
    SourceStats stats;
    /// A synthetic negative id: -1 for the first name retired, -2 for the next.
    std::int64_t id = 0;
};

/// Sums over meter rows.
struct FoldedSums {
    double damage = 0;
    double healing = 0;
    std::uint64_t rows = 0;
};

/// The rows folded out of a meter: a passer-by not seen for a while and far below the rows a snapshot
/// lists is kept only as figures, over all rows and by guild and by alliance, so that every total stays
/// exact while the meter's memory stays bounded in a crowd.
struct FoldedRows {
    FoldedSums all;
    std::map<std::string, FoldedSums, std::less<>> by_guild;
    std::map<std::string, FoldedSums, std::less<>> by_alliance;
};

class DamageMeter {
  public:
    static constexpr std::size_t max_sources = 10000;
    static constexpr std::size_t max_retired = 200;
    /// Spells (and cast spells) counted per source; the damage of further spells counts in its total only.
    static constexpr std::size_t max_spells_per_source = 256;
    /// Spell and cast entries itemised over all the current sources (about 1 MB); past it a source's new
    /// spells count in its totals only, so that thousands of sources cannot each fill their own allowance.
    static constexpr std::size_t max_spell_entries = 20000;
    /// Guilds and alliances the folded rows are summed by; a row of a further one stays unfolded.
    static constexpr std::size_t max_folded_groups = 2000;
    /// Ids whose rows were folded, remembered so that a returning id is not counted twice (within a zone).
    static constexpr std::size_t max_folded_ids = 100000;

    /// One health change caused by `source`: damage when `delta` < 0, else healing. True when the source
    /// has numbers and no identity yet (`remember_identity` would keep one).
    bool record_action(std::uint64_t t, std::int64_t source, double delta, std::optional<std::int64_t> spell);
    void record_healing_received(std::int64_t target, double amount);
    /// A cast by `caster`; true as `record_action` says.
    bool record_meter_cast(std::int64_t caster, std::int64_t spell);
    /// Keeps `identity` for `id` when the id has numbers and no identity yet.
    void remember_identity(std::int64_t id, NamedSource identity);
    void name_meter_source(std::int64_t id, const std::string& name);
    /// The fold of a zone change with the meter kept: every source with a name (`identify` first, else
    /// the remembered identity) moves into `retired`, merged by name; the rest is dropped.
    void retire_sources(const std::function<std::optional<NamedSource>(std::int64_t)>& identify);
    /// Folds the row of `id` (a named player whose row is `guild` and `alliance`) into the folded rows
    /// and forgets its numbers and identity; false when the row's group or id cannot be held.
    bool fold_source(std::int64_t id, std::optional<std::string_view> guild,
                     std::optional<std::string_view> alliance);
    /// Forgets the numbers of `id`, which make no row.
    void drop_source(std::int64_t id);
    void clear() noexcept;

    const std::pmr::unordered_map<std::int64_t, SourceStats>& sources() const noexcept { return sources_; }
    const std::unordered_map<std::int64_t, NamedSource>& identities() const noexcept { return identities_; }
    const std::map<std::string, RetiredSource, std::less<>>& retired() const noexcept { return retired_; }
    const FoldedRows& folded() const noexcept { return folded_; }
    /// Spell and cast entries itemised over the current sources.
    std::size_t spell_entries() const noexcept { return spell_entries_; }

  private:
    SourceStats* entry(std::int64_t id);
    bool may_itemise(std::size_t held) const noexcept {
        return held < max_spells_per_source && spell_entries_ < max_spell_entries;
    }

    /// The sources' nodes come from a pool of their own: every snapshot walks all the rows of a crowd, and
    /// nodes side by side make that walk far cheaper than nodes spread over the whole heap.
    std::pmr::unsynchronized_pool_resource source_nodes_;
    std::pmr::unordered_map<std::int64_t, SourceStats> sources_{&source_nodes_};
    std::unordered_map<std::int64_t, NamedSource> identities_;
    std::map<std::string, RetiredSource, std::less<>> retired_;
    std::uint64_t next_retired_id_ = 0;
    std::size_t spell_entries_ = 0;
    FoldedRows folded_;
    /// The row of `id` is among the folded rows.
    bool was_folded(std::int64_t id);
    /// Eight bytes an id rather than a hash node, as they come by the thousand. The first
    /// `folded_ids_sorted_` are in ascending order; the ids folded since are sorted and merged in when
    /// next looked up, so that a fold costs the few new ids and one merge rather than a sort of all.
    std::vector<std::int64_t> folded_ids_;
    std::size_t folded_ids_sorted_ = 0;
};

}  // namespace tq::game
