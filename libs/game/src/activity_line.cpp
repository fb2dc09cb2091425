/*
 * Turns one typed game event into one line of English text. format_activity_line passes the event
 * variant to std::visit with a LineWriter, whose call operators each take one event kind, so the
 * kind alone picks the wording and nothing is remembered between calls. Label helpers look up
 * items, mobs, spells and zones in the catalog and fall back to the id as received when it has no
 * entry. Only item names are looked up by locale; the words around them are fixed. Floating-point
 * amounts go through plain_zero before they are formatted.
 */
#include "tq/game/activity_line.hpp"

#include <fmt/format.h>

namespace tq::game {

namespace {

// Three characters outside ASCII, spelled as their UTF-8 bytes.
constexpr std::string_view times = "\xc3\x97";         // U+00D7 multiplication sign
constexpr std::string_view arrow = "\xe2\x86\x92";     // U+2192 rightwards arrow
constexpr std::string_view ellipsis = "\xe2\x80\xa6";  // U+2026 horizontal ellipsis

// The decimal forms show a sign only for negative values and "+" for zero, so the zero that the game may
// send as -0.0 is written as 0.
double plain_zero(double x) {
    // -0.0 compares equal to 0, so both zeros leave as +0.0. Other values pass unchanged, and so
    // does NaN, which equals nothing.
    return x == 0 ? 0.0 : x;
}

// Serves the answers whose line is one word plus the outcome. Answers with a full sentence for
// each outcome choose between two literals themselves.
std::string_view done_or_refused(bool success) {
    return success ? "done" : "refused";
}

// The view points into the optional's own string, so it must be used while the event is alive; the
// callers here format it at once. Only an absent name becomes "?"; a present but empty one stays
// empty.
std::string_view or_question(const std::optional<std::string>& text) {
    return text ? std::string_view(*text) : std::string_view("?");
}

// The visitor needs an overload that accepts each alternative of GameEvent, so a new event kind
// does not compile until it can be written here. It holds only a reference and a view, which makes
// it cheap to build for every line.
class LineWriter {
  public:
    LineWriter(const data::Catalog& catalog, std::string_view locale) : catalog_(catalog), locale_(locale) {}

    // The name is copied into a string of its own. An index the catalog cannot name, say 1234,
    // becomes "item #1234", so the line still identifies the item.
    std::string item_label(std::int64_t index) const {
        if (auto name = catalog_.item_name(index, locale_)) return std::string(*name);
        return fmt::format("item #{}", index);
    }

    // An absent index is not a failed lookup: the grab came without an item id, so there is no
    // number to show.
    std::string grabbed_item_label(const std::optional<std::int64_t>& index) const {
        return index ? item_label(*index) : std::string("an item");
    }

    // The type id plus the catalog's offset, checked for overflow; the fallback shows the id as received.
    std::string mob_label(std::int64_t type_id) const {
        // The entry's id text is returned, not a localized name, so mob lines read the same in
        // every locale.
        if (const auto* mob = catalog_.mob_by_type(type_id)) return mob->id;
        return fmt::format("mob #{}", type_id);
    }

    // Like mob_label, this shows the catalog's id text whatever the locale is, and the number when
    // the catalog has no such spell.
    std::string spell_label(std::int64_t index) const {
        if (const auto* spell = catalog_.spell(index)) return spell->id;
        return fmt::format("spell #{}", index);
    }

    // A health change may come without a source; "?" then keeps the left side of the arrow filled.
    static std::string source_label(const std::optional<std::int64_t>& id) {
        return id ? fmt::format("#{}", *id) : std::string("?");
    }

    // An unknown zone is shown as its bare id, without a prefix such as "item #". Joined may carry
    // an empty zone, which leaves the end of its line blank if the catalog has no entry for it.
    std::string zone_label(const std::string& zone) const {
        if (const auto* map = catalog_.map_info(zone)) return map->name;
        return zone;
    }

    // ---- one overload per kind -------------------------------------------------------------------

    std::string operator()(const Joined& e) const {
        return fmt::format("{} entered {}", e.name, zone_label(e.zone));
    }
    std::string operator()(const ClusterMapAsked& e) const {
        return fmt::format("Map of {} asked", zone_label(e.zone));
    }
    std::string operator()(const ZoneChangeStarted&) const { return "Zone change started"; }
    // The brackets depend only on whether the optional is set, so an empty guild name must arrive
    // as none or the line would show "[]". The classifier reads the guild with read_nonempty_name
    // for this event.
    std::string operator()(const PlayerSeen& e) const {
        if (e.guild) return fmt::format("{} [{}] in sight", e.name, *e.guild);
        return fmt::format("{} in sight", e.name);
    }
    // Events that carry only an object id are shown as "#id", because the writer sees the catalog
    // but not the entities in sight.
    std::string operator()(const EquipmentChanged& e) const {
        return fmt::format("#{} changed equipment", e.id);
    }
    std::string operator()(const MobSeen& e) const { return fmt::format("{} spawned", mob_label(e.type_id)); }
    std::string operator()(const Left& e) const { return fmt::format("#{} left", e.id); }
    std::string operator()(const Respawned& e) const { return fmt::format("#{} respawned", e.id); }
    // The "+" in the format forces a sign on gains as well. A delta of -153.6 ends the line with
    // "-154 HP", 20 gives "+20 HP", and -0.0 gives "+0 HP" by way of plain_zero.
    std::string operator()(const HealthChanged& e) const {
        return fmt::format("{} {} #{}: {:+.0f} HP", source_label(e.source), arrow, e.target,
                           plain_zero(e.delta));
    }
    // A bundle is reported by its number of changes; the deltas are not summed.
    std::string operator()(const HealthChanges& e) const {
        return fmt::format("#{}: {} health changes", e.target, e.changes.size());
    }
    std::string operator()(const Cast& e) const {
        return fmt::format("#{} casts {}", e.caster, spell_label(e.spell));
    }
    std::string operator()(const KnockedDown& e) const {
        if (e.knocker) return fmt::format("{} was knocked down by {}", or_question(e.victim), *e.knocker);
        return fmt::format("{} was knocked down", or_question(e.victim));
    }
    // The killer appears by id and the victim by name. When the message had no readable fame the
    // classifier stored 0, so the line then ends in "(0 fame)".
    std::string operator()(const PlayerKilled& e) const {
        return fmt::format("#{} killed {} ({:.0f} fame)", e.killer_id, or_question(e.victim),
                           plain_zero(e.fame));
    }
    std::string operator()(const Died& e) const {
        // A killer with the same name as the victim counts as no killer, so both cases read "X
        // died". The names are compared byte for byte.
        if (e.killer && *e.killer != e.victim) return fmt::format("{} was killed by {}", e.victim, *e.killer);
        return fmt::format("{} died", e.victim);
    }
    std::string operator()(const Harvested& e) const {
        return fmt::format("Harvested {}", item_label(e.item));
    }
    std::string operator()(const CraftFinished& e) const {
        return fmt::format("Crafted {} item(s)", e.items);
    }
    std::string operator()(const ItemStack& e) const {
        return fmt::format("{} {}{} in inventory", item_label(e.item), times, e.quantity);
    }
    std::string operator()(const EquipmentItem& e) const {
        return fmt::format("{} seen", item_label(e.item));
    }
    // The plus sign is plain text here, not made by the format, so without plain_zero a gain of
    // -0.0 would read "Fame +-0.0".
    std::string operator()(const FameGained& e) const {
        return fmt::format("Fame +{:.1f}", plain_zero(e.gained));
    }
    std::string operator()(const FameCreditsGained& e) const {
        return fmt::format("Fame credits +{:.1f}", plain_zero(e.gained));
    }
    std::string operator()(const SilverTaken& e) const {
        return fmt::format("Silver +{:.0f}", plain_zero(e.amount));
    }
    std::string operator()(const MightAndFavor& e) const {
        return fmt::format("Might +{:.1f}, Favor +{:.1f}", plain_zero(e.might), plain_zero(e.favor));
    }
    std::string operator()(const StandingGained& e) const {
        return fmt::format("+{:.2f} standing (faction {})", plain_zero(e.gained), e.faction);
    }
    std::string operator()(const DuelStarted& e) const { return fmt::format("Duel #{} vs #{}", e.a, e.b); }
    std::string operator()(const DuelEnded& e) const { return fmt::format("Duel of #{} ended", e.id); }
    std::string operator()(const HarvestRequested& e) const {
        return fmt::format("Harvest of #{} asked", e.id);
    }
    std::string operator()(const HarvestAnswered& e) const {
        return fmt::format("Harvest {}", done_or_refused(e.success));
    }
    // The zone is printed as received, without the catalog lookup that Joined gets from
    // zone_label.
    std::string operator()(const IslandEntered& e) const {
        return fmt::format("Island {} of level {} entered", e.zone, e.level);
    }
    std::string operator()(const InfamyGained& e) const {
        return fmt::format("Infamy +{:.0f}", plain_zero(e.gained));
    }
    // The classifier stores an empty owner when the bag's owner cannot be read, so empty means
    // unknown here.
    std::string operator()(const LootBag& e) const {
        if (!e.owner.empty()) return fmt::format("Loot bag of {}", e.owner);
        return "Loot bag dropped";
    }
    std::string operator()(const LootChest& e) const { return fmt::format("Loot chest {}", e.name); }
    std::string operator()(const ContainerOpened& e) const {
        return fmt::format("Container #{} opened", e.object_id);
    }
    std::string operator()(const ContainerClosed&) const { return "Container closed"; }
    std::string operator()(const ItemPut& e) const { return fmt::format("Item #{} moved", e.item); }
    std::string operator()(const ContainerContent& e) const {
        return fmt::format("Container of {} slot(s)", e.items.size());
    }
    std::string operator()(const TakeAllRequested& e) const {
        return fmt::format("Take all: {} item(s)", e.items.size());
    }
    // For silver the quantity is the amount itself and the item is not looked at. For items the
    // quantity is also a double, so "{:.0f}" prints 3.0 as "3".
    std::string operator()(const LootGrabbed& e) const {
        if (e.silver) return fmt::format("{} looted {:.0f} silver", e.looter, plain_zero(e.quantity));
        return fmt::format("{} looted {} {}{:.0f}", e.looter, grabbed_item_label(e.item), times,
                           plain_zero(e.quantity));
    }
    std::string operator()(const PartyJoined& e) const {
        return fmt::format("Joined a party of {}", e.members.size());
    }
    std::string operator()(const PartyPlayerJoined& e) const {
        return fmt::format("{} joined the party", e.member.name);
    }
    std::string operator()(const PartyPlayerLeft&) const { return "A player left the party"; }
    std::string operator()(const PartyDisbanded&) const { return "Party disbanded"; }
    std::string operator()(const Chat& e) const { return fmt::format("{}: {}", e.sender, e.text); }
    std::string operator()(const MarketOrders& e) const {
        // The emptiness test must come first, since orders[0] does not exist on an empty page. The
        // view borrows from the event, which outlives the format call.
        std::string_view first =
            e.orders.empty() ? std::string_view("?") : std::string_view(e.orders[0].item);
        return fmt::format("Market page: {} order(s), {}{}", e.orders.size(), first, ellipsis);
    }
    std::string operator()(const MailInfos& e) const {
        return fmt::format("{} mail(s) listed", e.mails.size());
    }
    std::string operator()(const MailRead& e) const { return fmt::format("Mail #{} opened", e.mail_id); }
    std::string operator()(const FinishedAuctions& e) const {
        return fmt::format("{} finished order(s) listed", e.auctions.size());
    }
    std::string operator()(const BuyOfferRequested& e) const {
        return fmt::format("Buy {} from offer #{}", e.quantity, e.offer_id);
    }
    std::string operator()(const BuyOfferAnswered& e) const {
        return fmt::format("Buy {}", done_or_refused(e.success));
    }
    // Ten of an item 42 that the catalog does not know, at 1500 each, end in "at 1500", with "item
    // #42" as the label. The price is per unit; no total is worked out.
    std::string operator()(const BuyOrderRequested& e) const {
        return fmt::format("Buy order: {} {}{} at {:.0f}", item_label(e.item), times, e.quantity,
                           plain_zero(e.unit_price));
    }
    std::string operator()(const BuyOrderAnswered& e) const {
        return e.success ? "Buy order placed" : "Buy order refused";
    }
    // The classifier fills in no item for this request, so quantity and unit price are all the
    // line can show.
    std::string operator()(const SellOrderRequested& e) const {
        return fmt::format("Sell order: {}{} at {:.0f}", times, e.quantity, plain_zero(e.unit_price));
    }
    std::string operator()(const SellOrderAnswered& e) const {
        return e.success ? "Sell order placed" : "Sell order refused";
    }
    std::string operator()(const SellToOrderRequested& e) const {
        return fmt::format("Sell {} to order #{}", e.quantity, e.order_id);
    }
    std::string operator()(const SellToOrderAnswered& e) const {
        return fmt::format("Sell {}", done_or_refused(e.success));
    }
    std::string operator()(const OwnOrders& e) const {
        return fmt::format("{} open order(s) listed", e.orders.size());
    }
    // Only the new price is shown, although the classifier also requires a quantity for this
    // request.
    std::string operator()(const OrderModifyRequested& e) const {
        return fmt::format("Order #{} changed to {:.0f}", e.order_id, plain_zero(e.unit_price));
    }
    std::string operator()(const OrderModifyAnswered& e) const {
        return e.success ? "Order changed" : "Order change refused";
    }
    std::string operator()(const OrderAbortRequested& e) const {
        return fmt::format("Cancel order #{}", e.order_id);
    }
    std::string operator()(const OrderAbortAnswered& e) const {
        return e.success ? "Order cancelled" : "Order cancel refused";
    }
    std::string operator()(const BuildingSeen& e) const {
        return fmt::format("Building #{} ({}) in sight", e.id, e.item);
    }
    std::string operator()(const IslandsListed& e) const {
        return fmt::format("{} islands listed", e.islands.size());
    }
    std::string operator()(const SpecBoard& e) const {
        return fmt::format("Destiny Board: {} nodes, {} completed", e.levels.size(), e.completed.size());
    }
    std::string operator()(const JournalState& e) const {
        return fmt::format("Tolvane Journal: {} completed, {} under way", e.completed.size(),
                           e.progress.size());
    }
    std::string operator()(const JournalCompleted& e) const {
        return fmt::format("Journal entry completed: {}", e.entry);
    }
    std::string operator()(const JournalTracked& e) const {
        return fmt::format("Journal: {} tracked entries", e.progress.size());
    }
    std::string operator()(const JournalClaimable& e) const {
        return fmt::format("Journal: {} rewards to claim", e.count);
    }
    std::string operator()(const JournalFull& e) const {
        return fmt::format("Journal full (item {}) for #{}", e.item, e.player);
    }
    // The separator goes before each name except the first, so none trails at the end. An empty
    // list leaves just the heading.
    std::string operator()(const Festivities& e) const {
        std::string line = "Festivities: ";
        for (std::size_t i = 0; i < e.events.size(); ++i) {
            if (i > 0) line += ", ";
            line += e.events[i].name;
        }
        return line;
    }
    // planted_at is printed as the stored number, not converted to a date.
    std::string operator()(const FarmableSeen& e) const {
        return fmt::format("Farmable #{} planted at {}", e.id, e.planted_at);
    }

  private:
    // Neither the catalog nor the locale text is owned; both must stay alive while the writer is
    // in use.
    const data::Catalog& catalog_;
    std::string_view locale_;
};

}  // namespace

// The writer is a temporary that lasts until the visit is done, and the returned string owns its
// bytes, so nothing keeps pointing at the event, catalog or locale. An event variant left without
// a value makes std::visit throw std::bad_variant_access.
std::string format_activity_line(const GameEvent& event, const data::Catalog& catalog,
                                 std::string_view locale) {
    return std::visit(LineWriter(catalog, locale), event);
}

}  // namespace tq::game
