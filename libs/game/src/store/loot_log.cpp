/*
 * Keeps a bounded log of loot, numbers each accepted record and writes the log as JSON, newest
 * first. A pickup that is reported twice, once from the player's own container and once not, is
 * logged only once.
 */
#include "tq/game/store/loot_log.hpp"

#include "tq/game/rows/item_rows.hpp"

namespace tq::game {

bool LootLog::is_repeat(const LootRecord& record) const {
    if (record.silver) return false;
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        // The absolute difference is taken because the times are unsigned and a record may be
        // older than the entry it is compared with.
        const std::uint64_t gap = it->at > record.at ? it->at - record.at : record.at - it->at;
        // The scan ends at the first entry outside the window, which counts on entries being
        // roughly in time order.
        if (gap > repeat_window_ms) return false;
        // The container flags must differ: two equal pickups reported the same way are both kept
        // as separate loot.
        if (!it->silver && it->from_own_container != record.from_own_container &&
            it->looter == record.looter && it->item == record.item && it->quantity == record.quantity) {
            return true;
        }
    }
    return false;
}

std::optional<LootRecord> LootLog::push_loot(LootRecord record) {
    if (is_repeat(record)) return std::nullopt;
    // Numbered only after the repeat check, so a rejected record uses up no number.
    record.seq = ++counter_;
    entries_.push_back(record);
    if (entries_.size() > max_entries) entries_.pop_front();
    return record;
}

void LootLog::replace_looter(std::string_view old_name, std::string_view new_name) {
    for (auto& entry : entries_) {
        // Later repeat checks compare against the new name, so records pushed from then on must
        // carry it too.
        if (entry.looter == old_name) entry.looter = std::string(new_name);
    }
}

void write_loot_log_row(core::JsonWriter& w, const LootRecord& record, const data::Catalog& catalog,
                        std::string_view locale, const LooterIdentity& identity) {
    w.begin_object().field("seq", record.seq).field("at", record.at).field("looter", record.looter);
    w.key("looterGuild");
    write_optional_text(w, identity.guild);
    w.key("looterAlliance");
    write_optional_text(w, identity.alliance);
    w.field("from", record.from);
    w.key("itemId");
    if (record.item && !record.silver) {
        write_optional_text(w, item_id_text(catalog, *record.item));
        w.field("name", item_display_name(catalog, *record.item, locale));
    } else {
        w.null();
        w.field("name", std::string_view());
    }
    w.field("quantity", record.quantity).field("silver", record.silver);
    w.key("zone");
    write_optional_text(w, record.zone);
    w.end_object();
}

void LootLog::write_log(core::JsonWriter& w, const data::Catalog& catalog, std::string_view locale,
                        const LooterLookup& identity, std::size_t cap) const {
    w.begin_array();
    std::size_t written = 0;
    // The cap counts from the newest entry; an empty lookup function gives rows without guild or
    // alliance.
    for (auto it = entries_.rbegin(); it != entries_.rend() && written < cap; ++it, ++written) {
        write_loot_log_row(w, *it, catalog, locale, identity ? identity(it->looter) : LooterIdentity{});
    }
    w.end_array();
}

}  // namespace tq::game
