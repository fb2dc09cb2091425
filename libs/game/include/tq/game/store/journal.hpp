#pragma once
// The own character's game journal: completed entries, entries in progress, steps and claimed rewards,
// and the number of rewards waiting to be claimed.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tq/core/json_writer.hpp"
#include "tq/game/game_event.hpp"

namespace tq::game {

struct JournalRecord {
    std::string player;
    std::uint64_t seen_at = 0;
    std::uint64_t updated_at = 0;
    std::set<std::string, std::less<>> completed;
    std::map<std::string, std::uint64_t, std::less<>> progress;
    std::set<std::string, std::less<>> steps;
    std::set<std::string, std::less<>> claimed;
};

/// The answer of `capture_journal`; every list in ascending byte order of the names.
struct JournalReply {
    std::string player;
    std::vector<std::string> completed;
    std::vector<std::pair<std::string, std::uint64_t>> progress;
    std::vector<std::string> steps;
    std::vector<std::string> claimed;
    std::uint64_t seen_at = 0;
    std::uint64_t updated_at = 0;
};

/// {seenAt, updatedAt, player, completed, progress, steps, claimed}; progress as [name, value] pairs.
void write_journal_reply(core::JsonWriter& writer, const JournalReply& reply);

class JournalStore {
  public:
    /// The game's journal has a few hundred entries; a stream that names endless new ones stops here.
    static constexpr std::size_t max_entries = 10000;

    /// Replaces the journal, unless the own name is known and the journal is another character's.
    void record_journal_state(const JournalState& event, std::optional<std::string_view> own_name);
    void record_journal_tracked(const JournalTracked& event);
    void record_journal_completed(const JournalCompleted& event);
    void record_journal_claimable(const JournalClaimable& event) { claimable_ = event.count; }
    /// A character joined: the journal of another character (letter case aside) is dropped.
    void on_joined(std::string_view name);

    std::optional<JournalReply> journal_reply() const;
    const std::optional<JournalRecord>& journal() const noexcept { return journal_; }
    std::optional<std::uint32_t> claimable() const noexcept { return claimable_; }

    /// The snapshot's `journal`: {seenAt, updatedAt, player, completed (count), claimable}, or null.
    void write_view(core::JsonWriter& writer) const;

  private:
    std::optional<JournalRecord> journal_;
    std::optional<std::uint32_t> claimable_;
};

}  // namespace tq::game
