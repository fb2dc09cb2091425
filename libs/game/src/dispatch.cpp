// The one place where a classified event changes the game state: the session clock, the idle rules,
// name learning and the route of each kind to the stores that own its data.

#include <algorithm>

#include "tq/game/game_state.hpp"
#include "tq/game/saturating.hpp"

namespace tq::game {

namespace {

// Joins several lambdas into one object with all their call operators. `std::visit` then picks the
// lambda by the event's type, and the generic one at the end of the list takes what no other
// lambda names.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// A player announced under exactly this text counts as unnamed and gets a placeholder from
// `placeholder_name`.
constexpr std::string_view anonymous_name = "PA";

// Has to recognise the form `placeholder_name` builds; if the two drift apart, `learn_name` no
// longer replaces placeholders. "PA#17" matches, plain "PA" does not. The size test also keeps the
// read of the third character in bounds.
bool is_placeholder_name(std::string_view name) {
    return name.size() > 2 && name.starts_with("PA") && name[2] == '#';
}

std::string placeholder_name(std::int64_t id) {
    return "PA#" + std::to_string(id);
}

// The result is a view into the argument and must not outlive it. The range from tab to carriage
// return also covers line feed, vertical tab and form feed.
std::string_view trim_ascii(std::string_view s) {
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

}  // namespace

// The order matters. Fights that ran idle are closed first, so an event after a long gap does not
// join the old fight. Names are learned before the route, so its handlers already see them. The
// gains are settled last, which collects the spans queued by the closings and by the route.
void GameState::dispatch_event(const GameEvent& event) {
    const std::uint64_t t = event_at(event);
    if (!first_at_) first_at_ = t;
    // The session clock does not run backwards: an event with an earlier time than the last one
    // leaves it where it is.
    last_at_ = std::max(last_at_, t);
    fights.close_if_idle(t);
    pvp.close_if_idle(t, pvp_hold());
    learn_names(event);
    route(event);
    settle_gains();
}

// ---- name learning ------------------------------------------------------------------------------------

void GameState::learn_names(const GameEvent& event) {
    // Only these three kinds are read for names. The pause is not checked, so names are learned
    // while paused as well.
    if (const auto* knocked = std::get_if<KnockedDown>(&event)) {
        if (knocked->victim) learn_name(knocked->victim_id, *knocked->victim);
        if (knocked->knocker_id && knocked->knocker) learn_name(*knocked->knocker_id, *knocked->knocker);
    } else if (const auto* killed = std::get_if<PlayerKilled>(&event)) {
        if (killed->victim) learn_name(killed->victim_id, *killed->victim);
    } else if (const auto* died = std::get_if<Died>(&event)) {
        learn_name(died->victim_id, died->victim);
        if (died->killer_id && died->killer) learn_name(*died->killer_id, *died->killer);
    }
}

// Gives a player known only by a placeholder the real name and carries it into the stores that
// filed data under the placeholder. It is a one-time step: afterwards the record no longer holds a
// placeholder and later calls return early.
void GameState::learn_name(std::int64_t id, const std::string& name) {
    if (name == anonymous_name) return;
    const std::string_view trimmed = trim_ascii(name);
    // Blank names and names with "_" or "@" are not taken as a player's real name.
    if (trimmed.empty() || trimmed.find_first_of("_@") != std::string_view::npos) return;
    EntityInSight* entity = entities.find(id);
    // An id without a record, a mob, or a player who already has a real name is left unchanged.
    if (!entity || !entity->is_player() || !entity->name || !is_placeholder_name(*entity->name)) return;
    // The old name is taken out while the new one goes in, because the stores below find their
    // entries by the placeholder.
    std::string old = std::exchange(*entity->name, name);
    players_seen.note_player(name, entity->guild, entity->alliance);
    // Every store that keeps the placeholder takes the real name.
    pvp.rename_pvp_player(old, name);
    loot_log.replace_looter(old, name);
    players_seen.move_equipment_name(old, name);
    damage_meter.name_meter_source(id, name);
    open_world_meter.name_meter_source(id, name);
    // The open fight keeps its own note of each target's identity, which would otherwise still
    // show the placeholder in the summary.
    if (auto& fight = fights.current()) {
        auto it = fight->target_info.find(id);
        if (it != fight->target_info.end())
            if (auto* player = std::get_if<PlayerTarget>(&it->second)) player->name = name;
    }
}

// ---- routes -----------------------------------------------------------------------------------------

void GameState::route(const GameEvent& event) {
    // Handlers that need the time use this one value, so all changes out of one event carry the
    // same time.
    const std::uint64_t t = event_at(event);
    // Trade events go to the trade store alone and never reach the handlers below.
    if (is_trade_event(event)) {
        trades.observe_trade_event(event, location_);
        return;
    }
    std::visit(
        Overloaded{
            [&](const Joined& e) {
                market_requests.set_market_player(e.name);
                journal.on_joined(e.name);
                spec.on_joined(e.name);
                apply_joined(e);
                own_guild = e.guild;
                own_alliance = e.alliance;
                // An event without a total keeps the last known one; the same rule holds for the
                // other totals in this function.
                if (e.fame_credits_total) stats.fame_credits_total = e.fame_credits_total;
            },
            [&](const ClusterMapAsked& e) { enter_zone(e.zone, t); },
            [&](const ZoneChangeStarted&) {
                entities.begin_zone_change();
                farm.start_zone_change();
            },
            [&](const PlayerSeen& e) { see_player(e); },
            [&](const EquipmentChanged& e) { apply_equipment_change(e.id, e.weapon, e.equipment); },
            [&](const MobSeen& e) { entities.see_mob(e.id, e.type_id); },
            [&](const Left& e) { entities.mark_gone(e.id); },
            [&](const Respawned& e) {
                // Other players' respawns must not clear the own death.
                if (!is_own(e.id)) return;
                own_dead = false;
                deaths.note_respawn();
            },
            [&](const HealthChanged& e) {
                // While paused, health changes are dropped before they reach the fights or the
                // meters.
                if (paused_) return;
                apply_health_change(CombatChange{e.source, e.spell, t, e.target, e.delta, e.health});
            },
            [&](const HealthChanges& e) {
                if (paused_) return;
                // One event can carry several changes for one target. They are applied one by one
                // in their order, all with the event's time.
                for (const auto& c : e.changes)
                    apply_health_change(CombatChange{c.source, c.spell, t, e.target, c.delta, c.health});
            },
            [&](const Cast& e) {
                if (paused_) return;
                note_cast(e.caster, e.spell);
                track_cast(t, e.caster, e.spell);
            },
            [&](const KnockedDown& e) {
                if (paused_ || !is_own(e.victim_id)) return;
                // Being knocked down by the duel partner is not recorded. Without a known knocker
                // the pair cannot be tested and the knockdown counts.
                if (e.knocker_id && duels.is_duel_pair(e.victim_id, *e.knocker_id)) return;
                deaths.record_knockdown(t, location_view(), own_equipment, false, carried_harvest(),
                                        carried_loot);
            },
            [&](const PlayerKilled& e) {
                if (!paused_) record_player_kill(e);
            },
            [&](const Died& e) { record_death(e, !paused_); },
            [&](const FameGained& e) {
                // During a pause the gain is not counted, but the character's absolute total is
                // still taken over, so it is right once counting resumes. Fame credits below
                // follow the same rule.
                if (!paused_)
                    apply_fame(e);
                else if (e.total)
                    stats.fame_total = e.total;
            },
            [&](const FameCreditsGained& e) {
                if (!paused_) {
                    stats.fame_credits_gained += e.gained;
                    if (auto& fight = fights.current()) fight->fame_credits += e.gained;
                    activity_store.credit_fame_credits(current_activity(), active_duration(), e.gained);
                }
                if (e.total) stats.fame_credits_total = e.total;
            },
            [&](const SilverTaken& e) {
                if (paused_ || !is_own(e.player)) return;
                stats.silver_gained += e.amount;
                activity_store.credit_silver(current_activity(), active_duration(), e.amount);
            },
            [&](const MightAndFavor& e) {
                // The call is made during a pause too, with the first argument telling the store
                // whether the session is counting.
                standing.record_might_and_favor(!paused_, e.category, e.might, e.favor, e.favor_total);
            },
            [&](const StandingGained& e) {
                standing.record_standing(!paused_, e.faction, e.gained, e.total);
            },
            [&](const DuelStarted& e) { duels.start_duel(e.a, e.b); },
            [&](const DuelEnded& e) { duels.end_duel(e.id); },
            [&](const Harvested& e) {
                if (!paused_) apply_harvest(e);
            },
            [&](const CraftFinished& e) { apply_craft(e); },
            [&](const ItemStack& e) { apply_item_stack(e); },
            [&](const EquipmentItem& e) { apply_equipment_item(e); },
            [&](const HarvestRequested& e) { farm.record_harvest_request(e); },
            [&](const HarvestAnswered& e) { farm.record_harvest_answer(e); },
            [&](const IslandEntered& e) { farm.record_island_level(e); },
            [&](const InfamyGained& e) {
                if (paused_ || !is_own(e.player)) return;
                // The same total a second time means the same gain was reported again. Two events
                // with a total of 500 and a gain of 20 add 20 once. An event without a total
                // cannot be compared and is counted.
                if (e.total && stats.infamy_total && *e.total == *stats.infamy_total) return;
                if (e.total) stats.infamy_total = e.total;
                stats.infamy_gained += e.gained;
            },
            [&](const LootBag& e) {
                // The bag itself is registered even while paused, so it can still be opened later;
                // only the note for the deaths is left out.
                loot.see_loot_bag(e);
                if (!paused_) deaths.note_loot_bag(t, e.owner, e.position);
            },
            [&](const LootChest& e) { loot.see_loot_chest(e); },
            [&](const ContainerOpened& e) { loot.open_container(e); },
            [&](const ContainerClosed& e) { loot.close_container(e); },
            [&](const ItemPut& e) { apply_item_put(e); },
            [&](const ContainerContent& e) { apply_container_content(e); },
            [&](const TakeAllRequested& e) { loot.take_all(e); },
            [&](const LootGrabbed& e) {
                if (!paused_) apply_loot_grab(e);
            },
            [&](const PartyJoined& e) { party.party_joined(e.members); },
            [&](const PartyPlayerJoined& e) { party.party_player_joined(e.member); },
            [&](const PartyPlayerLeft& e) { party.party_player_left(e.guid, own_name()); },
            [&](const PartyDisbanded&) { party.party_disbanded(); },
            [&](const JournalClaimable& e) { journal.record_journal_claimable(e); },
            [&](const JournalState& e) { journal.record_journal_state(e, own_name()); },
            [&](const JournalTracked& e) { journal.record_journal_tracked(e); },
            [&](const JournalCompleted& e) { journal.record_journal_completed(e); },
            [&](const SpecBoard& e) {
                // A board without a player id, or of another player, is stored with no name.
                const bool mine = e.player_id && is_own(*e.player_id);
                spec.store_spec_board(e, mine ? own_name() : std::nullopt);
            },
            [&](const Chat& e) { chat.add_chat_line(e); },
            [&](const MarketOrders& e) { apply_market_orders(e); },
            [&](const MailInfos& e) { apply_mail_infos(e); },
            [&](const MailRead& e) { apply_mail_read(e); },
            [&](const BuildingSeen& e) { farm.record_building(e, location_view(), own_name()); },
            [&](const IslandsListed& e) { farm.record_islands_listed(e, own_name()); },
            [&](const FarmableSeen& e) { farm.record_farmable(e, location_view(), own_name()); },
            [&](const JournalFull& e) {
                // Until the own name is known the owner test is skipped and the journal is
                // credited; afterwards only the own one counts.
                if (paused_ || (own_name() && !is_own(e.player))) return;
                activity_store.credit_full_journal(e.item, instanced_);
            },
            [&](const Festivities& e) { festivities = e; },
            // Every other kind changes nothing.
            [&](const auto&) {},
        },
        event);
}

// Settles which name the player's record gets: the announced one, an earlier real one, or a
// placeholder. The record and the equipment are then stored under it.
void GameState::see_player(const PlayerSeen& e) {
    std::string display;
    if (e.name != anonymous_name) {
        players_seen.note_player(e.name, e.guild, e.alliance);
        display = e.name;
    } else {
        // An id reused in a new zone must not inherit the name of the earlier object.
        const bool reused = entities.zone_change_ids() && !entities.announced_since_zone_change(e.id);
        // An unnamed player keeps the real name learned earlier, provided the id was not reused
        // and the old record is a player's. Otherwise id 42 is shown as "PA#42" until `learn_name`
        // finds a better one.
        const EntityInSight* earlier = entities.find(e.id);
        if (!reused && earlier && earlier->is_player() && earlier->name &&
            !is_placeholder_name(*earlier->name))
            display = *earlier->name;
        else
            display = placeholder_name(e.id);
    }
    entities.insert(e.id, EntityInSight{.kind = EntityKind::player,
                                        .weapon = e.weapon,
                                        .guild = e.guild,
                                        .alliance = e.alliance,
                                        .name = std::move(display)});
    // Equipment is filed under the name the record now has, which may be a placeholder.
    // `learn_name` later moves it to the real name.
    const std::optional<std::string> name = entity_name(e.id);
    players_seen.record_equipment_by_name(name ? *name : e.name, e.equipment);
}

// Books one fame gain in the session, the open fight and the activity store, and decides whether
// it came from gathering.
void GameState::apply_fame(const FameGained& e) {
    // Fame for an id that is neither the own one nor in the entity records is taken as the own
    // character's. For an id with a record the own character stays as it is, and the gain is still
    // counted below.
    if (!is_own(e.player) && !entities.find(e.player)) {
        // The own character came back under a new id.
        if (own) {
            zone_reset();
            own->id = e.player;
        } else {
            // The name stays empty here, so `own_name` gives nothing until a name is known.
            own = OwnCharacter{e.player, {}};
        }
    }
    // Compared with the total after pairing to see whether this gain went to gathering.
    const double gather_before = stats.gather_fame;
    stats.fame_gained += e.gained;
    if (e.total) stats.fame_total = e.total;
    bool paired = false;
    // A gain within 200 ms of the harvest mark belongs to that harvest: a mark at 10000 pairs with
    // fame at 10150, but not with fame at 10250. The saturating difference is zero when the mark
    // is the later of the two, so that pairs as well.
    if (stats.harvest_mark && sat_sub(e.at, *stats.harvest_mark) <= 200) {
        stats.gather_fame += e.gained;
        // Clearing the mark makes one harvest claim one gain; the next gain needs a new mark.
        stats.harvest_mark.reset();
        stats.pending_fame.reset();
        paired = true;
    } else {
        // There is one slot, so a newer unpaired gain replaces the one waiting in it.
        stats.pending_fame = SessionStats::Gain{e.at, e.gained};
    }
    // The oldest entry goes first, which keeps the list at its limit however long the session
    // runs.
    if (stats.recent_fame.size() >= ActivityStore::max_recent_gains) stats.recent_fame.pop_front();
    stats.recent_fame.push_back(SessionStats::RecentFame{e.at, e.gained, paired});
    if (auto& fight = fights.current()) fight->fame += e.gained;
    const bool gather = stats.gather_fame > gather_before;
    // A gathering gain is booked as gathering even during a fight or in an instance; other gains
    // follow the current activity.
    const std::uint8_t kind = gather ? activity::gathering : current_activity();
    activity_store.add_fame(e.at, e.gained, gather, kind, active_duration());
}

}  // namespace tq::game
