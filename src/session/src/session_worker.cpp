/*
 * Runs a capture session on its own thread. Packets taken from the queue are decoded into
 * messages, which the game state turns into events, and the events worth showing are collected as
 * feed lines. Commands act on the same game state between packets, so that state is touched by one
 * thread and needs no lock here. Feed, snapshots and status go out by elapsed time, checked after
 * each take from the queue. A stop request or the loss of the last sender leads to the exit
 * sequence, whose summary reaches the handle through a shared outcome once the thread is joined.
 */
#include "tq/session/session_worker.hpp"

#include <algorithm>
#include <exception>
#include <system_error>

#include "tq/core/thread_name.hpp"
#include "tq/game/activity_line.hpp"

namespace tq::session {
namespace {

template <typename... Kinds>
bool holds_any(const game::GameEvent& event) {
    return (std::holds_alternative<Kinds>(event) || ...);
}

}  // namespace

// Kinds not listed are still applied to the game and counted as events; they just produce no feed
// line.
bool is_feed_kind(const game::GameEvent& event) {
    using namespace tq::game;
    return holds_any<Joined, Died, Harvested, FameGained, FameCreditsGained, SilverTaken, MightAndFavor,
                     InfamyGained, LootBag, LootChest, LootGrabbed, PartyJoined, PartyPlayerJoined,
                     PartyPlayerLeft, PartyDisbanded, Chat, MarketOrders, BuyOfferAnswered, BuyOrderAnswered,
                     SellOrderAnswered, SellToOrderAnswered, OrderModifyAnswered, OrderAbortAnswered,
                     JournalCompleted, JournalFull>(event);
}

SessionWorker::SessionWorker(std::unique_ptr<SessionGame> game, WorkerConfig config, FeedSink sink,
                             ZoneMemory zone, std::shared_ptr<std::atomic<std::uint64_t>> dropped,
                             WorkerClock clock)
    : game_(std::move(game)),
      config_(std::move(config)),
      sink_(std::move(sink)),
      zone_(std::move(zone)),
      dropped_(std::move(dropped)),
      clock_(std::move(clock)) {
    if (!config_.ids) config_.ids = data::ids();
    if (!config_.catalog) config_.catalog = data::catalog();
    // The collector exists only with both regions and an uploader configured, which is why
    // on_game_message may use config_.tqdp without a check of its own.
    if (config_.regions && config_.tqdp) collector_.emplace(config_.regions);
    // Both cadences count from construction, so the first feed and the first tick come one
    // interval later.
    flush_clock_ = tick_clock_ = clock_.monotonic();
}

void SessionWorker::handle_packet(const capture::CapturedPacket& packet) {
    ++packet_count_;
    last_packet_at_ = packet.at;
    if (config_.regions) {
        // A packet whose region is not recognized leaves the last known server in place.
        if (auto region = tqdp::server_region(*config_.regions, packet.connection))
            server_ = std::string(tqdp::region_name(*region));
    }
    // Read once per datagram, so all uploads found in it carry the same time.
    if (collector_) datagram_wall_ = clock_.wall();
    dirty_ = true;

    // The remembered zone is used only while the game knows none and only on the same link as when
    // it was saved. This comes before decoding, so that the messages of this very datagram already
    // meet a known zone.
    if (zone_.remembered && !game_->current_zone()) {
        auto key = zone_link_key(packet);
        if (key && *key == zone_.remembered->flow)
            game_->enter_remembered_zone(zone_.remembered->zone, packet.at);
    }
    // Taken after the remembered zone was entered: a zone that came from the record does not count
    // as new and is not saved again.
    bool had_zone = game_->current_zone().has_value();
    zone_changed_ = false;
    datagram_events_.clear();

    // The callback fills datagram_events_ and may set zone_changed_, so both were reset just
    // before.
    std::uint64_t encrypted = game_->decoder().feed_datagram(
        photon::PacketView{packet.connection, packet.payload, packet.at},
        [&](photon::PhotonMessage&& message) { on_game_message(std::move(message), packet); });

    // Only incoming datagrams can hold answers. The cap bounds the loop however many encrypted
    // messages one datagram reports.
    if (encrypted > 0 && packet.direction == capture::Direction::in) {
        for (std::uint64_t i = 0; i < std::min(encrypted, max_encrypted_marks); ++i)
            game_->mark_encrypted_answer(packet.at);
    }
    // Saves when the zone became known with this datagram or a Joined event came, even if a zone
    // was known before.
    if (!had_zone || zone_changed_) {
        if (auto zone = game_->current_zone()) save_remembered_zone(zone_, packet, *zone);
    }

    // Beyond the budget events still changed the game state; they only stay out of the feed.
    std::size_t kept = std::min(datagram_events_.size(), budget_);
    for (std::size_t i = 0; i < kept; ++i) {
        // The text is made before the event is moved into the feed item, as formatting needs the
        // event whole.
        std::string text =
            game::format_activity_line(datagram_events_[i], *config_.catalog, config_.settings.locale);
        pending_.push_back(FeedItem{std::move(datagram_events_[i]), std::move(text)});
    }
    budget_ -= kept;
    datagram_events_.clear();
}

void SessionWorker::on_game_message(photon::PhotonMessage&& message, const capture::CapturedPacket& packet) {
    MessageTallies& tallies = game_->tallies();
    ++tallies.messages;
    // The tap must see the message here, before it is moved into its named form.
    if (config_.tap) config_.tap(message, packet);
    game::NamedMessage named = game::name_message(*config_.ids, std::move(message), packet.at);
    if (!named.known) ++tallies.unnamed;
    std::optional<game::GameEvent> event = game_->apply_message(named);
    if (collector_) {
        // Runs whether or not the message gave an event, so it has to stay above the early return.
        if (auto upload = collector_->observe(named, packet.connection))
            tqdp::tqdp_enqueue(*config_.tqdp, std::move(*upload), datagram_wall_);
    }
    if (!event) return;
    ++tallies.events;
    // Tested before the move below, since Joined is a feed kind too and its event would be moved
    // away.
    if (std::holds_alternative<game::Joined>(*event)) zone_changed_ = true;
    if (is_feed_kind(*event)) datagram_events_.push_back(std::move(*event));
}

// Commands whose effect should show at once send a snapshot right here. The two settings commands
// send none, so their effect waits for the next one.
void SessionWorker::handle_command(SessionCommand& command) {
    std::uint64_t now = clock_.wall();
    std::visit(
        [&](auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, ResetScopeCommand>) {
                game_->reset_scope(c.scope, now);
                send_snapshot();
            } else if constexpr (std::is_same_v<C, SetKeepMeterCommand>) {
                game_->set_keep_meter(c.keep);
            } else if constexpr (std::is_same_v<C, SetPausedCommand>) {
                game_->set_paused(c.paused, now);
                send_snapshot();
            } else if constexpr (std::is_same_v<C, SetPvpSettingsCommand>) {
                game_->set_pvp_settings(c.manual_end, c.target);
            } else if constexpr (std::is_same_v<C, EndPvpFightCommand>) {
                // Without a fight to close nothing changed, so no snapshot is built.
                if (game_->close_pvp_fight(now)) send_snapshot();
            } else if constexpr (std::is_same_v<C, FightSequenceQuestion>) {
                c.reply.send(game_->fight_sequence(c.fight_id, c.after));
            } else if constexpr (std::is_same_v<C, SpecBoardQuestion>) {
                c.reply.send(game_->spec_board_reply());
            } else {
                // The last branch takes whatever kind is left, now the journal question. A new
                // command without a reply member fails to compile here and needs its own branch.
                c.reply.send(game_->journal_reply());
            }
        },
        command);
}

void SessionWorker::send_snapshot() {
    // A snapshot nobody receives is not built: a long crowded session makes it the worker's largest cost.
    // A page that subscribes later asks for a full one.
    if (!sink_.has_channel()) return;
    std::string json;
    core::JsonWriter writer(json);
    game_->write_snapshot(writer);
    sink_.send(SnapshotMessage{std::move(json)});
}

void SessionWorker::send_status() {
    CaptureStatus status;
    // Fixed, since a status is sent only by a worker that is running.
    status.capturing = true;
    status.device = config_.device;
    status.last_packet_at = last_packet_at_;
    status.packets = packet_count_;
    status.dropped = lost_datagrams();
    // Loaded atomically from the shared capture state; without one the device counts as present.
    status.device_lost = config_.capture && config_.capture->device_lost.load();
    if (config_.tqdp && config_.tqdp->stats) status.tqdp = tqdp::tqdp_stats_snapshot(*config_.tqdp->stats);
    status.server = server_;
    sink_.send(status);
}

// Adds two separate losses: the counter shared with the session handle and the drops reported by
// the capture library. With 5 and 17 the result is 22, and a missing source counts as 0.
std::uint64_t SessionWorker::lost_datagrams() const {
    std::uint64_t queue = dropped_ ? dropped_->load() : 0;
    std::uint64_t kernel = config_.capture ? config_.capture->library_dropped.load() : 0;
    return queue + kernel;
}

void add_lost_datagrams(SessionSummary& summary, std::uint64_t dropped) {
    // The summary's record is the game's; the loss is the capture's, so it is added to the record's end.
    const std::string count = std::to_string(dropped);
    // Inserts the member just before the closing brace, and leaves the text alone if it does not
    // end in the expected form. With a loss of 3, {"version":4} becomes {"version":4,"dropped":3}.
    auto add = [](std::string& json, std::string_view before_end, const std::string& member) {
        std::size_t end = json.rfind('}');
        if (end == std::string::npos || end <= before_end.size() ||
            json.compare(end - before_end.size(), before_end.size(), before_end) != 0)
            return;
        std::size_t at = end - before_end.size();
        if (json[at - 1] == '{') return;  // no member to follow; the game's record always has some
        json.insert(at, member);
    };
    add(summary.compact_json, "", ",\"dropped\":" + count);
    // The line break before the closing brace belongs to the pattern, so the new member lands on
    // its own line and the brace stays on the next.
    add(summary.indented_json, "\n", ",\n  \"dropped\": " + count);
}

// Must be called regularly, also when no input arrives, because nothing else sends the feed or
// ticks the game.
void SessionWorker::check_cadences() {
    auto now = clock_.monotonic();
    if (now - flush_clock_ >= feed_interval) {
        // The exchange leaves pending_ empty and ready for the next interval.
        if (!pending_.empty()) sink_.send(FeedMessage{std::exchange(pending_, {})});
        flush_clock_ = now;
    }
    if (now - tick_clock_ >= tick_interval) {
        std::uint64_t wall = clock_.wall();
        // Taken into variables first: inside the condition below, a true value on the left would
        // skip the game's tick or leave the request standing.
        bool wanted = sink_.take_snapshot_wanted();
        bool changed = game_->tick(wall);
        budget_ = feed_budget_per_tick;
        // dirty_ stands for a packet since the last tick. An idle session therefore sends no
        // snapshot unless one is asked for or the tick itself changed something.
        if (wanted || changed || dirty_) send_snapshot();
        dirty_ = false;
        send_status();
        // Read again after the work, so a slow snapshot is followed by a full interval and not by
        // another tick at once.
        tick_clock_ = clock_.monotonic();
    }
}

// The order matters: waiting feed lines go first, then the game is finished, and only then are the
// last snapshot and the summary taken, so both show the finished state.
SessionSummary SessionWorker::exit_sequence() {
    if (!pending_.empty()) sink_.send(FeedMessage{std::exchange(pending_, {})});
    // No upload follows: the uploader may take what is queued and end.
    if (config_.tqdp) config_.tqdp->sender.close();
    game_->finish();
    send_snapshot();
    SessionSummary summary = game_->activity_summary();
    add_lost_datagrams(summary, lost_datagrams());
    return summary;
}

SessionSummary session_worker_loop(SessionWorker& worker, const SessionReceiver& receiver) {
    for (;;) {
        std::optional<SessionInput> item;
        // The wait is no longer than the feed interval, so the cadences are checked even when no
        // packet comes.
        auto taken =
            receiver.take(std::chrono::duration_cast<std::chrono::milliseconds>(feed_interval), item);
        if (taken == SessionReceiver::Take::ended) break;
        if (taken == SessionReceiver::Take::item) {
            // The queue keeps its order, so inputs sent before the stop have been handled by now;
            // those behind it are dropped with the receiver.
            if (std::holds_alternative<StopRequest>(*item)) break;
            if (auto* packet = std::get_if<capture::CapturedPacket>(&*item)) {
                worker.handle_packet(*packet);
            } else {
                worker.handle_command(std::get<SessionCommand>(*item));
            }
        }
        worker.check_cadences();
    }
    return worker.exit_sequence();
}

SessionHandle::~SessionHandle() {
    // Destroying a joinable std::thread would terminate the program, so an unstopped session is
    // stopped here and its summary discarded.
    if (thread_ && thread_->joinable()) (void)stop();
}

core::Result<SessionSummary, core::CommandError> SessionHandle::stop() {
    // A worker that is gone already is no error here; its end is what the join finds.
    (void)sender_.send(StopRequest{});
    if (!thread_ || !thread_->joinable())
        return core::err(core::CommandError::sentence("Session already stopped"));
    thread_->join();
    thread_.reset();
    // Read only after the join, which makes the worker's last write visible to this thread.
    if (!outcome_->summary)
        return core::err(core::CommandError::sentence("The session worker crashed: its summary is lost."));
    return std::move(*outcome_->summary);
}

core::Result<SessionHandle, core::CommandError> spawn_session_worker(GameFactory factory, WorkerConfig config,
                                                                     FeedSink sink, ZoneMemory zone,
                                                                     WorkerClock clock, std::size_t max_items,
                                                                     std::size_t max_bytes) {
    auto [sender, receiver] = make_session_queue(max_items, max_bytes);
    auto dropped = std::make_shared<std::atomic<std::uint64_t>>(0);
    // Made before the thread so that the body can share its outcome. If the start fails, the
    // handle has no thread and its destructor has nothing to stop.
    SessionHandle handle(std::move(sender), dropped);
    auto body = [factory = std::move(factory), config = std::move(config), sink = std::move(sink),
                 zone = std::move(zone), clock = std::move(clock), receiver = std::move(receiver), dropped,
                 outcome = handle.outcome_]() mutable {
        core::name_this_thread("session");
        // A fault ends the worker without a summary; the stop reports it, nothing crosses the thread.
        try {
            // The game is built on the worker's own thread. The settings are read before config is
            // moved into the worker on the next line.
            auto game = factory(config.settings);
            SessionWorker worker(std::move(game), std::move(config), std::move(sink), std::move(zone),
                                 dropped, std::move(clock));
            outcome->summary = session_worker_loop(worker, receiver);
        } catch (const std::exception&) {
            outcome->summary.reset();
        }
        // The receiver goes when the thread ends: senders then see the session as gone.
    };
    try {
        handle.thread_ = std::make_unique<std::thread>(std::move(body));
    } catch (const std::system_error& e) {
        return core::err(core::CommandError::of(core::ErrorCode::InternalError,
                                                "Cannot start session thread: " + std::string(e.what())));
    }
    return handle;
}

}  // namespace tq::session
