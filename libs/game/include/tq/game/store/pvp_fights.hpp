#pragma once
// Player-versus-player fights: the open fight and the 100 most recent finished ones, each with its
// participants, fame, the loot won and lost, and a numbered log of what happened in it. The caller (the
// game state) resolves players into references and passes the settings; the tracker keeps the records.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tq/data/catalog.hpp"
#include "tq/game/session_controls.hpp"
#include "tq/game/store/activity.hpp"

namespace tq::core {
class JsonWriter;
}

namespace tq::game {

enum class FightEnd : std::uint8_t { idle = 0, died = 1, manual = 2, paused = 3 };
std::string_view fight_end_text(FightEnd end) noexcept;

/// A player as the PvP rules see it.
struct PvpRef {
    std::optional<std::int64_t> weapon;
    std::string name;
    std::optional<std::string> guild;
    std::optional<std::string> alliance;
    /// On the own side under the PvP target setting.
    bool ally = false;
    /// The own character.
    bool me = false;
};

struct PvpParticipant {
    std::optional<std::int64_t> weapon;
    std::string name;
    std::optional<std::string> guild;
    std::optional<std::string> alliance;
    double damage_done = 0;
    double damage_taken = 0;
    double healing_done = 0;
    double healing_taken = 0;
    std::map<std::int64_t, double> spell_damage;
    std::map<std::int64_t, double> spell_healing;
    std::map<std::int64_t, std::uint32_t> casts;
    std::uint64_t first_at = 0;
    std::uint64_t last_at = 0;
    std::uint32_t kills = 0;
    std::uint32_t assists = 0;
    std::uint32_t deaths = 0;
    bool ally = false;
    bool me = false;
};

enum class PvpEventKind : std::uint8_t { damage = 0, heal = 1, cast = 2, death = 3 };
std::string_view pvp_event_kind_text(PvpEventKind kind) noexcept;

/// A player name shared by every log event that names it.
using SharedName = std::shared_ptr<const std::string>;

struct PvpEvent {
    std::uint64_t seq = 0;
    std::uint64_t at = 0;
    PvpEventKind kind = PvpEventKind::damage;
    SharedName source;
    SharedName target;
    std::optional<std::int64_t> spell;
    double amount = 0;
};

/// The numbered events of one fight; the oldest go when it is full, and the numbers run on.
class PvpEventLog {
  public:
    static constexpr std::size_t max_events = 5000;
    /// Names shared per fight; a fight of more distinct names than this allocates the rest per event.
    static constexpr std::size_t max_shared_names = 1024;

    void append(std::uint64_t t, PvpEventKind kind, std::optional<std::string_view> source,
                std::optional<std::string_view> target, std::optional<std::int64_t> spell, double amount);
    void rename(std::string_view old_name, std::string_view new_name);

    const std::deque<PvpEvent>& events() const noexcept { return events_; }
    std::uint64_t dropped() const noexcept { return dropped_; }
    std::size_t shared_names() const noexcept { return names_.size(); }

  private:
    SharedName share(std::string_view name);

    std::deque<PvpEvent> events_;
    std::uint64_t dropped_ = 0;
    std::unordered_map<std::string_view, SharedName> names_;
};

/// An item won or lost in a fight.
struct PvpItem {
    std::optional<std::int64_t> item;
    /// The player on the other side of the transfer.
    std::string counterpart;
    std::uint64_t t = 0;
    double quantity = 0;
    bool silver = false;
};

struct PvpFightRecord {
    std::uint64_t id = 0;
    std::uint64_t started_at = 0;
    std::uint64_t last_at = 0;
    std::optional<std::uint64_t> ended_at;
    std::optional<FightEnd> end;
    std::optional<std::string> zone;
    bool duel = false;
    double fame = 0;
    std::map<std::string, PvpParticipant, std::less<>> participants;
    PvpEventLog log;
    std::vector<PvpItem> gained;
    std::vector<PvpItem> lost;

    PvpParticipant* participant(std::string_view name);
    const PvpParticipant* participant(std::string_view name) const;
    /// The own character's participant, the first in name order.
    const PvpParticipant* me() const;
};

struct PvpSpellRef {
    std::int64_t id = 0;
    std::string name;
};

struct PvpEventRow {
    std::uint64_t seq = 0;
    std::uint64_t at = 0;
    PvpEventKind kind = PvpEventKind::damage;
    std::optional<std::string> source;
    std::optional<std::string> target;
    std::optional<PvpSpellRef> spell;
    double amount = 0;
};

struct FightSequenceReply {
    std::vector<PvpEventRow> events;
    std::uint64_t fight_id = 0;
    std::uint64_t dropped = 0;
};

/// {"fightId","dropped","events":[{"seq","at","kind","source","target","spell","amount"}]}
void write_fight_sequence(core::JsonWriter& w, const FightSequenceReply& reply);

class PvpFightTracker {
  public:
    static constexpr std::size_t max_finished = 100;
    static constexpr std::size_t max_participants = 500;
    static constexpr std::size_t max_items = 300;
    /// A fight idle for more than this is over.
    static constexpr std::uint64_t idle_ms = 120000;
    /// A finished fight still takes loot for this long while no other fight is open.
    static constexpr std::uint64_t loot_window_ms = 300000;
    static constexpr std::uint64_t assist_window_ms = 10000;

    /// Ends the open fight; false when none was open.
    bool finish_pvp_fight(FightEnd reason, std::uint64_t t);
    /// Ends the open fight with reason idle when it has been idle more than 120000 ms at `t`, unless
    /// `hold` (manual end or arena). True when it ended one.
    bool close_if_idle(std::uint64_t t, bool hold);
    void record_pvp_health_change(std::uint64_t t, const PvpRef& source, const PvpRef& target, double amount,
                                  std::int64_t spell, std::optional<std::string_view> location, bool duel,
                                  bool hold);
    void record_pvp_cast(std::uint64_t t, const PvpRef& caster, std::int64_t spell);
    void touch_pvp_fight(std::uint64_t t, std::optional<std::string_view> location,
                         std::initializer_list<const PvpRef*> refs, bool hold);
    /// Deaths, kills and assists of a death in the open fight; true when the fight must end (the own
    /// character died and `hold` is off).
    bool record_pvp_death(std::uint64_t t, const PvpRef& victim, const PvpRef* killer, bool target_everyone,
                          bool hold);
    bool own_death_ends_pvp_fight(bool hold) const;
    /// Adds an item won or lost to the open fight (or the last one, shortly after it ended).
    void record_pvp_item(bool gained, PvpItem item);
    void rename_pvp_player(std::string_view old_name, std::string_view new_name);
    /// Ends the open fight (manual) and forgets every fight; the caller settles the spans first.
    void discard_fights();

    std::optional<FightSequenceReply> find_fight_sequence(const data::Catalog& catalog,
                                                          std::uint64_t fight_id, std::uint64_t after) const;

    const std::optional<PvpFightRecord>& current() const noexcept { return current_; }
    std::optional<PvpFightRecord>& current() noexcept { return current_; }
    const std::deque<PvpFightRecord>& finished() const noexcept { return finished_; }
    std::vector<CombatSpan> take_queued_spans() { return std::exchange(spans_, {}); }
    std::uint64_t next_fight_id() const noexcept { return next_fight_id_; }

    /// Catalog spell indexes of arena spells: their hits, heals and casts are not PvP.
    std::unordered_set<std::int64_t> arena_spells;
    /// The last death's location costs nothing (deaths and kills there are not counted).
    bool death_free_zone = false;

  private:
    void open_fight(std::uint64_t t, std::optional<std::string_view> location, bool duel);
    PvpParticipant* pvp_participant(PvpFightRecord& fight, const PvpRef& ref, std::uint64_t t);

    std::optional<PvpFightRecord> current_;
    std::deque<PvpFightRecord> finished_;
    std::vector<CombatSpan> spans_;
    std::uint64_t next_fight_id_ = 0;
};

}  // namespace tq::game
