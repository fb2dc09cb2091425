/*
 * Records harvests twice: as a bounded log of single events and as running totals by harvester and
 * item. The two have separate limits, so a total still counts harvests that have left the log.
 * subtract_harvest corrects a total but leaves the log as it was. The write methods turn both into
 * JSON, the log newest first and the totals in key order.
 */
#include "tq/game/store/harvest_log.hpp"

#include <algorithm>
#include <vector>

#include "tq/game/rows/item_rows.hpp"
#include "tq/game/saturating.hpp"

namespace tq::game {

void HarvestLog::record_harvest(HarvestRecord record) {
    // The name is copied here because the record itself is moved into the log further down.
    TotalKey key{record.harvester, record.item};
    if (totals_.size() >= max_totals && !totals_.contains(key)) {
        // Full: the smallest total (the first in key order among equals) gives way.
        auto smallest = std::min_element(totals_.begin(), totals_.end(), [](const auto& a, const auto& b) {
            return a.second.quantity < b.second.quantity;
        });
        totals_.erase(smallest);
    }
    HarvestTotalRecord& total = totals_[std::move(key)];
    // Guild and alliance follow the latest record, whereas `own` stays true once a record has set
    // it.
    total.harvester_guild = record.harvester_guild;
    total.harvester_alliance = record.harvester_alliance;
    total.own = total.own || record.own;
    total.actions = sat_add(total.actions, std::uint64_t{1});
    total.quantity = sat_add(total.quantity, record.quantity);

    record.seq = ++counter_;
    entries_.push_back(std::move(record));
    // The log drops its oldest entry; the total updated above is not reduced.
    if (entries_.size() > max_entries) entries_.pop_front();
}

// Lowers the quantity but not the number of actions, and an unknown harvester or item is ignored.
void HarvestLog::subtract_harvest(std::string_view harvester, std::int64_t item, std::int64_t quantity) {
    auto it = totals_.find(TotalKey{std::string(harvester), item});
    if (it == totals_.end()) return;
    const std::int64_t left = sat_sub(it->second.quantity, quantity);
    // Taking 15 from a total of 10 leaves 0. The row stays in the map even at zero.
    it->second.quantity = left < 1 ? 0 : left;
}

// counter_ is not reset, so sequence numbers go on rising and are not used again for later
// entries.
void HarvestLog::clear() {
    entries_.clear();
    totals_.clear();
}

void HarvestLog::write_log(core::JsonWriter& w, const data::Catalog& catalog, std::string_view locale,
                           std::size_t cap) const {
    w.begin_array();
    std::size_t written = 0;
    for (auto it = entries_.rbegin(); it != entries_.rend() && written < cap; ++it, ++written) {
        w.begin_object().field("seq", it->seq).field("at", it->at).field("harvester", it->harvester);
        w.key("harvesterGuild");
        write_optional_text(w, it->harvester_guild);
        w.key("harvesterAlliance");
        write_optional_text(w, it->harvester_alliance);
        w.field("own", it->own);
        write_item_identity(w, catalog, it->item, locale);
        w.field("quantity", it->quantity).end_object();
    }
    w.end_array();
}

// Writes at most `limit` rows but returns the sums and the row count over all totals, so a caller
// can tell how much was cut.
HarvestTotalsSum HarvestLog::write_totals(core::JsonWriter& w, const data::Catalog& catalog,
                                          std::string_view locale, std::size_t limit) const {
    using Entry = const std::pair<const TotalKey, HarvestTotalRecord>*;
    HarvestTotalsSum sum;
    std::vector<Entry> kept;
    kept.reserve(totals_.size());
    for (const auto& entry : totals_) {
        sum.actions = sat_add(sum.actions, entry.second.actions);
        sum.quantity = sat_add(sum.quantity, entry.second.quantity);
        // Pointers into the map avoid copying the records; they stay valid because nothing here
        // changes totals_.
        kept.push_back(&entry);
    }
    sum.rows = totals_.size();
    if (kept.size() > limit) {
        // Own rows come first whatever their size, then the larger quantities. With a limit of 2,
        // an own total of 5 and others of 9 and 7, the rows with 5 and 9 are kept.
        std::stable_sort(kept.begin(), kept.end(), [](Entry a, Entry b) {
            if (a->second.own != b->second.own) return a->second.own;
            return a->second.quantity > b->second.quantity;
        });
        kept.resize(limit);
        // The sort above only chose the rows; this one puts them back in key order, so the output
        // is ordered the same way whether or not rows were cut.
        std::sort(kept.begin(), kept.end(), [](Entry a, Entry b) { return a->first < b->first; });
    }
    w.begin_array();
    for (Entry entry : kept) {
        const auto& [key, total] = *entry;
        w.begin_object().field("harvester", key.first);
        w.key("harvesterGuild");
        write_optional_text(w, total.harvester_guild);
        w.key("harvesterAlliance");
        write_optional_text(w, total.harvester_alliance);
        w.field("own", total.own);
        write_item_identity(w, catalog, key.second, locale);
        w.field("actions", total.actions).field("quantity", total.quantity).end_object();
    }
    w.end_array();
    return sum;
}

}  // namespace tq::game
