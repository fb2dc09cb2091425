/*
 * Holds one player's journal and writes it out as JSON. A full state replaces whatever is held;
 * tracked and completed events then amend it in place and are ignored while nothing is held. An
 * entry never sits in both the completed set and the progress map, as completion wins. Joining
 * under another name drops the journal. Output is either a full reply, built first and then
 * written, or a short view taken straight from the store.
 */
#include "tq/game/store/journal.hpp"

#include "tq/game/text_match.hpp"

namespace tq::game {

void JournalStore::record_journal_state(const JournalState& event, std::optional<std::string_view> own_name) {
    // With own_name given, a state for another player is ignored; without it, a state for any
    // player is accepted.
    if (own_name && !ascii_iequals(event.player, *own_name)) return;
    JournalRecord record;
    record.player = event.player;
    record.seen_at = event.at;
    record.updated_at = event.at;
    auto fill = [](auto& set, const std::vector<std::string>& names) {
        for (const auto& name : names) {
            // Tested before the insert, so a long list keeps its first max_entries distinct names
            // and drops the rest.
            if (set.size() >= max_entries) break;
            set.insert(name);
        }
    };
    fill(record.completed, event.completed);
    fill(record.steps, event.steps);
    fill(record.claimed, event.claimed);
    for (const auto& [name, value] : event.progress) {
        // Relies on completed being filled above; moving this loop earlier would let finished
        // entries into progress.
        if (record.completed.contains(name)) continue;
        if (record.progress.size() < max_entries || record.progress.contains(name)) {
            record.progress.insert_or_assign(name, value);
        }
    }
    // The record is built aside and put in place whole, so nothing of the former journal is left
    // behind.
    journal_ = std::move(record);
}

void JournalStore::record_journal_tracked(const JournalTracked& event) {
    if (!journal_) return;
    for (const auto& [name, value] : event.progress) {
        // Zero is taken as no news: a held value of 5 stays 5 when 0 arrives.
        if (value == 0 || journal_->completed.contains(name)) continue;
        if (journal_->progress.size() >= max_entries && !journal_->progress.contains(name)) continue;
        auto [it, inserted] = journal_->progress.try_emplace(name, value);
        // A repeat of the held value leaves updated_at alone, so that time marks the last real
        // change.
        if (inserted || it->second != value) {
            it->second = value;
            journal_->updated_at = event.at;
        }
    }
}

void JournalStore::record_journal_completed(const JournalCompleted& event) {
    if (!journal_) return;
    // Done before the size check below, so a finished entry leaves progress even when the
    // completed set is full.
    if (auto it = journal_->progress.find(event.entry); it != journal_->progress.end())
        journal_->progress.erase(it);
    if (journal_->completed.size() >= max_entries && !journal_->completed.contains(event.entry)) return;
    if (journal_->completed.insert(event.entry).second) journal_->updated_at = event.at;
}

void JournalStore::on_joined(std::string_view name) {
    // The comparison ignores ASCII letter case, so joining again under the same name keeps the
    // journal.
    if (journal_ && !ascii_iequals(journal_->player, name)) {
        journal_.reset();
        claimable_.reset();
    }
}

std::optional<JournalReply> JournalStore::journal_reply() const {
    if (!journal_) return std::nullopt;
    JournalReply reply;
    reply.player = journal_->player;
    reply.completed.assign(journal_->completed.begin(), journal_->completed.end());
    reply.progress.assign(journal_->progress.begin(), journal_->progress.end());
    reply.steps.assign(journal_->steps.begin(), journal_->steps.end());
    reply.claimed.assign(journal_->claimed.begin(), journal_->claimed.end());
    reply.seen_at = journal_->seen_at;
    reply.updated_at = journal_->updated_at;
    return reply;
}

void write_journal_reply(core::JsonWriter& w, const JournalReply& reply) {
    auto texts = [&](std::string_view key, const std::vector<std::string>& list) {
        w.key(key).begin_array();
        for (const auto& text : list)
            w.string(text);
        w.end_array();
    };
    w.begin_object()
        .field("seenAt", reply.seen_at)
        .field("updatedAt", reply.updated_at)
        .field("player", reply.player);
    texts("completed", reply.completed);
    w.key("progress").begin_array();
    for (const auto& [name, value] : reply.progress)
        w.begin_array().string(name).number(value).end_array();
    w.end_array();
    texts("steps", reply.steps);
    texts("claimed", reply.claimed);
    w.end_object();
}

void JournalStore::write_view(core::JsonWriter& w) const {
    if (!journal_) {
        w.null();
        return;
    }
    // Only the number of completed entries goes into this view; the lists themselves are in the
    // full reply.
    w.begin_object()
        .field("seenAt", journal_->seen_at)
        .field("updatedAt", journal_->updated_at)
        .field("player", journal_->player)
        .field("completed", static_cast<std::uint64_t>(journal_->completed.size()));
    w.key("claimable");
    if (claimable_) {
        w.number(*claimable_);
    } else {
        w.null();
    }
    w.end_object();
}

}  // namespace tq::game
