/*
 * Builds fight records from damage, heals, casts and deaths between players, with totals per
 * participant and a bounded event log per fight. At most one fight is open, in current_; damage or
 * a touch opens it, and finish_pvp_fight moves it to finished_ and notes the own player's time as
 * a span. Quiet fights are closed when a later event or call checks the clock, not by a timer.
 * Renames reach open and finished fights alike. A reader follows a log through find_fight_sequence
 * by passing the last sequence number it has.
 */
#include "tq/game/store/pvp_fights.hpp"

#include <algorithm>
#include <unordered_set>

#include "tq/core/json_writer.hpp"
#include "tq/game/rows/spell_rows.hpp"
#include "tq/game/saturating.hpp"
#include "tq/game/zone_kind.hpp"

namespace tq::game {

// The switch has no default, so compilers can warn about an enumerator without a text. The return
// after it covers values outside the enumeration.
std::string_view fight_end_text(FightEnd end) noexcept {
    switch (end) {
        case FightEnd::idle:
            return "idle";
        case FightEnd::died:
            return "died";
        case FightEnd::manual:
            return "manual";
        case FightEnd::paused:
            return "paused";
    }
    return "idle";
}

std::string_view pvp_event_kind_text(PvpEventKind kind) noexcept {
    switch (kind) {
        case PvpEventKind::damage:
            return "damage";
        case PvpEventKind::heal:
            return "heal";
        case PvpEventKind::cast:
            return "cast";
        case PvpEventKind::death:
            return "death";
    }
    return "damage";
}

// ---- the log ----------------------------------------------------------------------------------------

SharedName PvpEventLog::share(std::string_view name) {
    // Events with the same name share one heap string. The map key is a view into the string its
    // own value holds, so the two must be added and erased together. Once max_shared_names is
    // reached, a new name gets a string of its own for each call, which is why names are compared
    // by text and not by pointer.
    auto it = names_.find(name);
    if (it != names_.end()) return it->second;
    auto shared = std::make_shared<const std::string>(name);
    if (names_.size() < max_shared_names) names_.emplace(std::string_view(*shared), shared);
    return shared;
}

void PvpEventLog::append(std::uint64_t t, PvpEventKind kind, std::optional<std::string_view> source,
                         std::optional<std::string_view> target, std::optional<std::int64_t> spell,
                         double amount) {
    // The oldest event makes room, and dropped_ counts it so that numbering carries on.
    if (events_.size() >= max_events) {
        events_.pop_front();
        dropped_ = sat_add(dropped_, std::uint64_t{1});
    }
    PvpEvent e;
    // The number is worked out after the eviction and before the push. With 3 events dropped and
    // 10 held, the held ones are 4 to 13 and the next is 14. The event at index i therefore has
    // number dropped_ + i + 1, which find_fight_sequence relies on to skip ahead without
    // searching.
    e.seq = sat_add(sat_add(dropped_, static_cast<std::uint64_t>(events_.size())), std::uint64_t{1});
    e.at = t;
    e.kind = kind;
    if (source) e.source = share(*source);
    if (target) e.target = share(*target);
    e.spell = spell;
    e.amount = amount;
    events_.push_back(std::move(e));
}

void PvpEventLog::rename(std::string_view old_name, std::string_view new_name) {
    // A log that does not mention the old name is left alone, so the new name takes no place in
    // the table of shared names.
    bool seen = false;
    for (const auto& e : events_)
        if ((e.source && *e.source == old_name) || (e.target && *e.target == old_name)) {
            seen = true;
            break;
        }
    if (!seen) return;
    // The shared entry of the old name goes first: its key views the old text.
    if (auto it = names_.find(old_name); it != names_.end()) names_.erase(it);
    SharedName renamed = share(new_name);
    // Each event owns a share of its name, so the old text lives on after its map entry is erased,
    // until the last event is switched over here.
    for (auto& e : events_) {
        if (e.source && *e.source == old_name) e.source = renamed;
        if (e.target && *e.target == old_name) e.target = renamed;
    }
}

// ---- fight records ----------------------------------------------------------------------------------

PvpParticipant* PvpFightRecord::participant(std::string_view name) {
    auto it = participants.find(name);
    return it == participants.end() ? nullptr : &it->second;
}

const PvpParticipant* PvpFightRecord::participant(std::string_view name) const {
    auto it = participants.find(name);
    return it == participants.end() ? nullptr : &it->second;
}

// Tells whether the own player took part. Spans, items and own_death_ends_pvp_fight all depend on
// this answer, and it is null for a fight among others.
const PvpParticipant* PvpFightRecord::me() const {
    for (const auto& [name, p] : participants)
        if (p.me) return &p;
    return nullptr;
}

// ---- the tracker ------------------------------------------------------------------------------------

void PvpFightTracker::open_fight(std::uint64_t t, std::optional<std::string_view> location, bool duel) {
    // Replaces whatever is in current_ without finishing it, so callers close an open fight first.
    // The id counter is not reset by discard_fights, which keeps later fights from reusing the ids
    // of discarded ones.
    next_fight_id_ = sat_add(next_fight_id_, std::uint64_t{1});
    current_.emplace();
    current_->id = next_fight_id_;
    current_->started_at = t;
    current_->last_at = t;
    if (location) current_->zone = std::string(*location);
    current_->duel = duel;
}

// Finds the participant or adds one, and gives null when the fight is full and the name is new, so
// callers must test the result. For a known participant the latest known weapon wins and the ally
// flag can only turn on; guild, alliance and the me flag keep what the first sighting brought.
PvpParticipant* PvpFightTracker::pvp_participant(PvpFightRecord& fight, const PvpRef& ref, std::uint64_t t) {
    PvpParticipant* p = fight.participant(ref.name);
    if (!p) {
        if (fight.participants.size() >= max_participants) return nullptr;
        PvpParticipant fresh;
        fresh.weapon = ref.weapon;
        fresh.name = ref.name;
        fresh.guild = ref.guild;
        fresh.alliance = ref.alliance;
        fresh.first_at = t;
        fresh.last_at = t;
        fresh.ally = ref.ally;
        fresh.me = ref.me;
        p = &fight.participants.emplace(ref.name, std::move(fresh)).first->second;
    }
    p->last_at = t;
    if (ref.weapon) p->weapon = ref.weapon;
    p->ally = p->ally || ref.ally;
    return p;
}

bool PvpFightTracker::finish_pvp_fight(FightEnd reason, std::uint64_t t) {
    if (!current_) return false;
    // Moving out of the optional leaves it engaged, so the reset is what marks that no fight is
    // open.
    PvpFightRecord fight = std::move(*current_);
    current_.reset();
    // An idle fight ended at its last activity, not when the silence was noticed; other reasons
    // use t, but not earlier than that activity. With last_at 50000 and t 95000, idle ends the
    // fight at 50000 and manual at 95000.
    fight.ended_at = reason == FightEnd::idle ? fight.last_at : std::max(fight.last_at, t);
    fight.end = reason;
    // Only a fight with the own player gives a span, and it runs from that player's first to last
    // activity, which can be shorter than the fight.
    if (const PvpParticipant* me = fight.me()) {
        spans_.push_back(CombatSpan{me->first_at, me->last_at,
                                    fight.duel ? CombatSpan::duel : CombatSpan::pvp_fight,
                                    fight.zone ? is_instanced_zone(*fight.zone) : false});
    }
    finished_.push_back(std::move(fight));
    if (finished_.size() > max_finished) finished_.pop_front();
    return true;
}

bool PvpFightTracker::close_if_idle(std::uint64_t t, bool hold) {
    // A quiet time of exactly idle_ms still keeps the fight open. The subtraction stops at zero,
    // so an event older than the last activity cannot close it, and hold suspends the check
    // altogether.
    if (hold || !current_ || sat_sub(t, current_->last_at) <= idle_ms) return false;
    return finish_pvp_fight(FightEnd::idle, t);
}

void PvpFightTracker::record_pvp_health_change(std::uint64_t t, const PvpRef& source, const PvpRef& target,
                                               double amount, std::int64_t spell,
                                               std::optional<std::string_view> location, bool duel,
                                               bool hold) {
    // A negative amount is damage and opens or extends a fight. Zero or more is treated as
    // healing, which can only join a fight that is already open and does not move its last
    // activity, so healing alone lets the fight go idle.
    if (arena_spells.contains(spell)) return;
    if (amount < 0) {
        const double d = -amount;
        // The order matters: a stale fight is closed first, then one whose duel flag differs, and
        // only then is a new one opened. Duel and other hits thus do not share a record. Both
        // closings use idle, so the old fight ends at its last activity and not at this hit. The
        // hold flag stops the first closing but not the second.
        close_if_idle(t, hold);
        if (current_ && current_->duel != duel) finish_pvp_fight(FightEnd::idle, t);
        if (!current_) open_fight(t, location, duel);
        PvpFightRecord& f = *current_;
        // An out-of-order hit never moves the fight's last activity backwards.
        f.last_at = std::max(f.last_at, t);
        // In a full fight a new name gets no totals, yet the hit is logged below and still counts
        // for the other side.
        if (PvpParticipant* s = pvp_participant(f, source, t)) {
            s->damage_done += d;
            s->spell_damage[spell] += d;
        }
        if (PvpParticipant* p = pvp_participant(f, target, t)) p->damage_taken += d;
        f.log.append(t, PvpEventKind::damage, source.name, target.name, spell, d);
        return;
    }
    if (!current_) return;
    PvpFightRecord& f = *current_;
    PvpParticipant* healer = nullptr;
    // A healer who is not yet in the fight joins only as an ally. The healed player is not added
    // by a heal at all.
    if (f.participant(source.name) || source.ally) healer = pvp_participant(f, source, t);
    if (healer) {
        healer->healing_done += amount;
        healer->spell_healing[spell] += amount;
    }
    // Looked up after the healer may have been added, so an ally whose first act is a heal on
    // themselves is credited with both healing done and healing taken.
    PvpParticipant* healed = f.participant(target.name);
    if (healed) healed->healing_taken += amount;
    if (healer || healed) f.log.append(t, PvpEventKind::heal, source.name, target.name, spell, amount);
}

void PvpFightTracker::record_pvp_cast(std::uint64_t t, const PvpRef& caster, std::int64_t spell) {
    if (arena_spells.contains(spell) || !current_) return;
    // A cast counts only for someone already in the open fight. It neither opens a fight nor moves
    // its last activity.
    PvpParticipant* p = current_->participant(caster.name);
    if (!p) return;
    auto& count = p->casts[spell];
    count = sat_add(count, std::uint32_t{1});
    current_->log.append(t, PvpEventKind::cast, caster.name, std::nullopt, spell, 0);
}

void PvpFightTracker::touch_pvp_fight(std::uint64_t t, std::optional<std::string_view> location,
                                      std::initializer_list<const PvpRef*> refs, bool hold) {
    close_if_idle(t, hold);
    // A touch belongs to a fight that is not a duel, so an open duel is closed first, whatever
    // hold says. Afterwards a fight is open in every case, which the loop below needs.
    if (current_ && current_->duel) finish_pvp_fight(FightEnd::idle, t);
    if (!current_)
        open_fight(t, location, false);
    else
        current_->last_at = std::max(current_->last_at, t);
    for (const PvpRef* ref : refs)
        if (ref) pvp_participant(*current_, *ref, t);
}

bool PvpFightTracker::record_pvp_death(std::uint64_t t, const PvpRef& victim, const PvpRef* killer,
                                       bool target_everyone, bool hold) {
    // Records a death in the open fight. A true result means the own player died and hold is not
    // set; the fight itself stays open here, and closing it is left to the caller.
    if (!current_ || current_->participants.empty()) return false;
    PvpFightRecord& f = *current_;
    const bool victim_in = f.participant(victim.name) != nullptr;
    // At least one of victim and killer must already take part, or the death belongs to some other
    // fight.
    if (!victim_in && (!killer || !f.participant(killer->name))) return false;
    // Credit means the death may earn a kill and assists. A killer on the victim's own side earns
    // none unless target_everyone is set, while a death without a killer can still give assists.
    const bool credit = target_everyone || !killer || killer->ally != victim.ally;
    if (!credit && !victim_in) return false;
    // In a duel, or with death_free_zone set, kills and deaths are not counted, but assists and
    // the log entry still are.
    const bool counted_zone = !death_free_zone && !f.duel;
    // Adds the victim if only the killer was known. It is null in a full fight, so the side is
    // then read from the reference below.
    PvpParticipant* dead = pvp_participant(f, victim, t);
    if (dead && counted_zone) dead->deaths = sat_add(dead->deaths, std::uint32_t{1});
    // A player who caused their own death gets no kill.
    if (killer && credit && killer->name != victim.name && counted_zone) {
        if (PvpParticipant* k = pvp_participant(f, *killer, t))
            k->kills = sat_add(k->kills, std::uint32_t{1});
    }
    if (credit) {
        // Assists: the players of the other side who hit the victim, or healed its enemies, lately.
        const bool victim_ally = dead ? dead->ally : victim.ally;
        // Near the start of the clock this stops at zero and does not wrap. With t at 60000 and a
        // window of, say, 10000, events from 50000 on are looked at.
        const std::uint64_t since = sat_sub(t, assist_window_ms);
        // Makes sure each helper gets one assist per death, however many hits or heals they
        // landed. The views point at names owned by the log, so the log must not change during the
        // walk; the death is appended only afterwards.
        std::unordered_set<std::string_view> counted;
        const auto& events = f.log.events();
        // Walks from the newest event backwards and stops at the first one outside the window, so
        // a long log costs little.
        for (auto it = events.rbegin(); it != events.rend() && it->at >= since; ++it) {
            if (it->kind == PvpEventKind::cast || it->kind == PvpEventKind::death || !it->source) continue;
            bool candidate = false;
            // A hit qualifies when it struck the victim. A heal qualifies when it went to another
            // participant on the side opposite the victim; healing oneself does not.
            if (it->kind == PvpEventKind::damage) {
                candidate = it->target && *it->target == victim.name;
            } else if (it->target && *it->source != *it->target) {
                const PvpParticipant* healed = f.participant(*it->target);
                candidate = healed && healed->ally != victim_ally;
            }
            if (!candidate) continue;
            const std::string_view who = *it->source;
            // The killer already has the kill, and the victim cannot assist in their own death.
            if (who == victim.name || (killer && who == killer->name) || counted.contains(who)) continue;
            PvpParticipant* p = f.participant(who);
            // The helper must still be a known participant and stand on the other side from the
            // victim.
            if (!p || p->ally == victim_ally) continue;
            counted.insert(who);
            p->assists = sat_add(p->assists, std::uint32_t{1});
        }
    }
    f.log.append(t, PvpEventKind::death,
                 killer ? std::optional<std::string_view>(killer->name) : std::nullopt, victim.name,
                 std::nullopt, 0);
    return !hold && victim.me;
}

bool PvpFightTracker::own_death_ends_pvp_fight(bool hold) const {
    // Needs the own player to be a participant already; a fight that was only watched does not end
    // this way.
    return !hold && current_ && current_->me() != nullptr;
}

void PvpFightTracker::record_pvp_item(bool gained, PvpItem item) {
    if (item.counterpart.find_first_of("@_") != std::string::npos) return;
    PvpFightRecord* fight = nullptr;
    if (current_) {
        // An open fight takes the item at once. Otherwise only the most recent finished fight is
        // considered, and only up to loot_window_ms after its end; an item timed before that end
        // counts as zero time after it.
        fight = &*current_;
    } else if (!finished_.empty()) {
        PvpFightRecord& last = finished_.back();
        if (last.ended_at && sat_sub(item.t, *last.ended_at) <= loot_window_ms) fight = &last;
    }
    // Items are kept only for fights of the own player, and a full list ignores further ones.
    if (!fight || !fight->me()) return;
    auto& list = gained ? fight->gained : fight->lost;
    if (list.size() >= max_items) return;
    list.push_back(std::move(item));
}

namespace {

// Folds one participant into another when a rename shows both were the same player. What the kept
// entry already knows about weapon, guild and alliance wins, and gaps are filled from the other.
// Totals and counters are added up, and the me flag survives from either side, so
// PvpFightRecord::me still finds the own player.
void merge_participant(PvpParticipant& into, PvpParticipant&& from) {
    if (!into.weapon) into.weapon = from.weapon;
    if (!into.guild) into.guild = std::move(from.guild);
    if (!into.alliance) into.alliance = std::move(from.alliance);
    into.ally = into.ally || from.ally;
    into.me = into.me || from.me;
    into.damage_done += from.damage_done;
    into.damage_taken += from.damage_taken;
    into.healing_done += from.healing_done;
    into.healing_taken += from.healing_taken;
    into.kills = sat_add(into.kills, from.kills);
    into.assists = sat_add(into.assists, from.assists);
    into.deaths = sat_add(into.deaths, from.deaths);
    for (const auto& [spell, v] : from.spell_damage)
        into.spell_damage[spell] += v;
    for (const auto& [spell, v] : from.spell_healing)
        into.spell_healing[spell] += v;
    for (const auto& [spell, n] : from.casts) {
        auto& c = into.casts[spell];
        c = sat_add(c, n);
    }
}

void rename_in_fight(PvpFightRecord& fight, std::string_view old_name, std::string_view new_name) {
    // The map key and the name field must change together. If the new name is already present, the
    // two entries are merged: 300 damage under the old name and 200 under the new one become 500
    // under the new one.
    if (auto it = fight.participants.find(old_name); it != fight.participants.end()) {
        auto node = fight.participants.extract(it);
        PvpParticipant moved = std::move(node.mapped());
        if (PvpParticipant* kept = fight.participant(new_name)) {
            merge_participant(*kept, std::move(moved));
        } else {
            moved.name = std::string(new_name);
            fight.participants.emplace(std::string(new_name), std::move(moved));
        }
    }
    // Done even when the old name is no participant, because the log and the item lists can
    // mention people who have no entry.
    fight.log.rename(old_name, new_name);
    for (auto* list : {&fight.gained, &fight.lost})
        for (auto& item : *list)
            if (item.counterpart == old_name) item.counterpart = std::string(new_name);
}

}  // namespace

void PvpFightTracker::rename_pvp_player(std::string_view old_name, std::string_view new_name) {
    if (old_name == new_name) return;
    if (current_) rename_in_fight(*current_, old_name, new_name);
    for (auto& fight : finished_)
        rename_in_fight(fight, old_name, new_name);
}

// The open fight is dropped without being finished, so it gives no span. Spans noted earlier stay.
void PvpFightTracker::discard_fights() {
    current_.reset();
    finished_.clear();
}

std::optional<FightSequenceReply> PvpFightTracker::find_fight_sequence(const data::Catalog& catalog,
                                                                       std::uint64_t fight_id,
                                                                       std::uint64_t after) const {
    // An unknown id gives nullopt, while a known fight without newer events gives a reply with an
    // empty list, so the caller can tell the two apart.
    const PvpFightRecord* fight = nullptr;
    if (current_ && current_->id == fight_id) {
        fight = &*current_;
    } else {
        for (auto it = finished_.rbegin(); it != finished_.rend(); ++it)
            if (it->id == fight_id) {
                fight = &*it;
                break;
            }
    }
    if (!fight) return std::nullopt;
    FightSequenceReply reply;
    reply.fight_id = fight->id;
    reply.dropped = fight->log.dropped();
    const auto& events = fight->log.events();
    // Numbers are consecutive from dropped + 1, so the difference is the index of the first event
    // to send. With 100 dropped and after at 130, 30 events are skipped and the first sent is
    // number 131. With after at 40 nothing is skipped, and the dropped count in the reply shows
    // the reader that events are gone.
    const std::uint64_t skip = sat_sub(after, fight->log.dropped());
    if (skip >= events.size()) return reply;
    // Labels are built once per spell in this call, since the same few spells tend to repeat
    // across events and in the search below.
    std::unordered_map<std::int64_t, std::string> names;
    auto name_of = [&](std::int64_t spell) -> const std::string& {
        auto it = names.find(spell);
        if (it == names.end()) it = names.emplace(spell, spell_row_label(catalog, spell)).first;
        return it->second;
    };
    reply.events.reserve(events.size() - skip);
    for (auto it = events.begin() + static_cast<std::ptrdiff_t>(skip); it != events.end(); ++it) {
        PvpEventRow row{.seq = it->seq, .at = it->at, .kind = it->kind, .amount = it->amount};
        if (it->source) row.source = *it->source;
        if (it->target) row.target = *it->target;
        if (it->spell) {
            PvpSpellRef ref{*it->spell, name_of(*it->spell)};
            // The participant's own first spell of that name stands for every spell of the name.
            if (const PvpParticipant* p = it->source ? fight->participant(*it->source) : nullptr) {
                // Heals are matched against healing spells, and every other kind, casts included,
                // against damage spells. If spells 11 and 12 carry the same label and 11 comes up
                // first among the participant's, an event of 12 is sent with id 11. Without a
                // match the event keeps its own id.
                const auto& spells = it->kind == PvpEventKind::heal ? p->spell_healing : p->spell_damage;
                for (const auto& [id, value] : spells)
                    if (name_of(id) == ref.name) {
                        ref.id = id;
                        break;
                    }
            }
            row.spell = std::move(ref);
        }
        reply.events.push_back(std::move(row));
    }
    return reply;
}

void write_fight_sequence(core::JsonWriter& w, const FightSequenceReply& reply) {
    w.begin_object()
        .field("fightId", reply.fight_id)
        .field("dropped", reply.dropped)
        .key("events")
        .begin_array();
    // A missing source, target or spell is written as null, so each row has the same fields.
    for (const auto& e : reply.events) {
        w.begin_object().field("seq", e.seq).field("at", e.at).field("kind", pvp_event_kind_text(e.kind));
        w.key("source");
        e.source ? w.string(*e.source) : w.null();
        w.key("target");
        e.target ? w.string(*e.target) : w.null();
        w.key("spell");
        if (e.spell)
            w.begin_object().field("id", e.spell->id).field("name", e.spell->name).end_object();
        else
            w.null();
        w.field("amount", e.amount).end_object();
    }
    w.end_array().end_object();
}

}  // namespace tq::game
