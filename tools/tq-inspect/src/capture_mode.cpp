/*
 * Runs a live capture without a page and prints decoded messages as lines, then a closing line
 * with the counters. Packets go from the capture device through a forwarder to the session worker,
 * whose tap writes the message lines. The worker's game object is one of two `SessionGame` kinds,
 * chosen by the snapshot option; when asked for its summary it copies its results into a shared
 * `DecoderReport`. `run_capture` therefore has to stop the capture and then the session before it
 * reads that report.
 */
#include "capture_mode.hpp"

#include <csignal>
#include <mutex>
#include <thread>

#include "events_hook.hpp"
#include "message_tap.hpp"
#include "tq/data/catalog.hpp"
#include "tq/data/ids.hpp"
#include "tq/game/classifier.hpp"
#include "tq/session/capture_thread.hpp"
#include "tq/session/game_state_session.hpp"
#include "tq/session/session_worker.hpp"

namespace tq::inspect {
namespace {

// The only state the signal handler shares with the waiting loop. `volatile std::sig_atomic_t` is
// a type that a handler may write and the interrupted code may read.
volatile std::sig_atomic_t stop_requested = 0;

// Only sets the flag, because very little is allowed inside a signal handler; the stopping and
// printing happen in `run_capture` once its loop sees the flag.
extern "C" void on_stop_signal(int) {
    stop_requested = 1;
}

/// What the decoder knew when the worker ended, for the closing line; with --snapshot also the last
/// snapshot and the summary.
struct DecoderReport {
    // Held by the game objects while they fill in the fields below; `run_capture` reads them after
    // it has stopped the session.
    std::mutex mutex;
    tq::photon::DecoderCounters counters;
    std::optional<std::string> last_error;
    // Stays empty in a decoder-only run, and that is how `run_capture` knows to leave out the
    // snapshot and summary lines.
    std::optional<std::string> snapshot;
    // JSON text that goes into the output as it is, without quoting. It is filled together with
    // `snapshot`.
    std::string summary;
};

/// The game state of a headless run: the decoder, the worker's tallies and the classifier, nothing more.
class DecoderOnlyGame final : public tq::session::SessionGame {
  public:
    explicit DecoderOnlyGame(std::shared_ptr<DecoderReport> report) : report_(std::move(report)) {}

    tq::photon::PhotonDecoder& decoder() override { return decoder_; }
    tq::session::MessageTallies& tallies() override { return tallies_; }
    // Classifies each message by itself and keeps nothing from it, so the event lines work without
    // any game state behind them.
    std::optional<tq::game::GameEvent> apply_message(const tq::game::NamedMessage& message) override {
        return tq::game::classify_message(message);
    }
    // From here on the state-keeping calls do nothing and the queries answer "nothing" or
    // "unchanged", since this game has no zone, fight or journal to report.
    std::optional<std::string> current_zone() const override { return std::nullopt; }
    void enter_remembered_zone(std::string_view, std::uint64_t) override {}
    void mark_encrypted_answer(std::uint64_t) override {}
    bool tick(std::uint64_t) override { return false; }
    void set_paused(bool, std::uint64_t) override {}
    void reset_scope(tq::session::ResetScope, std::uint64_t) override {}
    bool close_pvp_fight(std::uint64_t) override { return false; }
    void set_keep_meter(bool) override {}
    void set_pvp_settings(bool, tq::session::PvpTarget) override {}
    std::optional<std::string> fight_sequence(std::uint64_t, std::uint64_t) override { return std::nullopt; }
    std::optional<std::string> spec_board_reply() override { return std::nullopt; }
    std::optional<std::string> journal_reply() override { return std::nullopt; }
    void finish() override {}
    void write_snapshot(tq::core::JsonWriter& json) override {
        json.begin_object().key("decoder");
        tq::game::write_decoder_stats(json, tq::session::decoder_stats(decoder_, tallies_));
        json.end_object();
    }
    // The returned summary is empty; the call matters for its side effect, as it is the moment
    // when the decoder's counters and last error are saved for the closing line.
    tq::session::SessionSummary activity_summary() override {
        std::lock_guard lock(report_->mutex);
        report_->counters = decoder_.counters();
        report_->last_error = decoder_.last_error_text();
        return {};
    }

  private:
    std::shared_ptr<DecoderReport> report_;
    tq::photon::PhotonDecoder decoder_;
    tq::session::MessageTallies tallies_;
};

/// The program's game state, reporting at the run's end what the closing lines need.
class ReportedGame final : public tq::session::SessionGame {
  public:
    // `settings` go straight to the wrapped game, and the calls below pass through to it; only
    // `activity_summary` adds something.
    ReportedGame(std::shared_ptr<DecoderReport> report, const tq::session::GameSettings& settings)
        : report_(std::move(report)), game_(settings) {}

    tq::photon::PhotonDecoder& decoder() override { return game_.decoder(); }
    tq::session::MessageTallies& tallies() override { return game_.tallies(); }
    std::optional<tq::game::GameEvent> apply_message(const tq::game::NamedMessage& message) override {
        return game_.apply_message(message);
    }
    std::optional<std::string> current_zone() const override { return game_.current_zone(); }
    void enter_remembered_zone(std::string_view zone, std::uint64_t at) override {
        game_.enter_remembered_zone(zone, at);
    }
    void mark_encrypted_answer(std::uint64_t at) override { game_.mark_encrypted_answer(at); }
    bool tick(std::uint64_t now) override { return game_.tick(now); }
    void set_paused(bool paused, std::uint64_t now) override { game_.set_paused(paused, now); }
    void reset_scope(tq::session::ResetScope scope, std::uint64_t now) override {
        game_.reset_scope(scope, now);
    }
    bool close_pvp_fight(std::uint64_t now) override { return game_.close_pvp_fight(now); }
    void set_keep_meter(bool keep) override { game_.set_keep_meter(keep); }
    void set_pvp_settings(bool manual_end, tq::session::PvpTarget target) override {
        game_.set_pvp_settings(manual_end, target);
    }
    std::optional<std::string> fight_sequence(std::uint64_t id, std::uint64_t after) override {
        return game_.fight_sequence(id, after);
    }
    std::optional<std::string> spec_board_reply() override { return game_.spec_board_reply(); }
    std::optional<std::string> journal_reply() override { return game_.journal_reply(); }
    void finish() override { game_.finish(); }
    void write_snapshot(tq::core::JsonWriter& json) override { game_.write_snapshot(json); }
    tq::session::SessionSummary activity_summary() override {
        // The worker asks for the summary last, after the final snapshot: what the stop prints.
        tq::session::SessionSummary summary = game_.activity_summary();
        // The snapshot is written into a local text before the lock is taken, so the mutex is held
        // only for the copying.
        std::string snapshot;
        tq::core::JsonWriter json(snapshot);
        game_.write_snapshot(json);
        std::lock_guard lock(report_->mutex);
        report_->counters = game_.decoder().counters();
        report_->last_error = game_.decoder().last_error_text();
        report_->snapshot = std::move(snapshot);
        // Copied rather than moved, because the same summary is still returned to the worker.
        report_->summary = summary.compact_json;
        return summary;
    }

  private:
    std::shared_ptr<DecoderReport> report_;
    tq::session::GameStateSession game_;
};

// Builds one line of the form {"counters":{"packets":12, ...
// ,"libraryDropped":0},"lastError":null}. The first five counters come from the decoder's report,
// the last three from the arguments.
std::string closing_line(const DecoderReport& report, std::uint64_t captured, std::uint64_t dropped,
                         std::uint64_t library_dropped) {
    std::string line;
    tq::core::JsonWriter json(line);
    json.begin_object().key("counters").begin_object();
    json.field("packets", report.counters.packets)
        .field("encrypted", report.counters.encrypted)
        .field("encryptedResponses", report.counters.encrypted_responses)
        .field("errors", report.counters.errors)
        .field("messages", report.counters.messages)
        .field("captured", captured)
        .field("dropped", dropped)
        .field("libraryDropped", library_dropped);
    // Closes only the inner counters object, so that "lastError" becomes its neighbour in the
    // outer one.
    json.end_object().key("lastError");
    if (report.last_error) {
        json.string(*report.last_error);
    } else {
        // The key is written even without an error, so readers find the same fields in each
        // closing line.
        json.null();
    }
    json.end_object();
    return line + '\n';
}

}  // namespace

// Returns 0 when the argument is not a capture option, 1 when it was taken and -1 when it is
// wrong. On success `i` rests on the option's value: for "--seconds 30" with `i` at 3, it ends at
// 4 and `seconds` is 30, so the caller's loop only has to step on by one.
int parse_capture_option(int argc, char** argv, int& i, CaptureOptions& options) {
    std::string_view arg = argv[i];
    if (arg != "--capture" && arg != "--record" && arg != "--seconds") return 0;
    if (i + 1 >= argc) return -1;
    std::string value = argv[++i];
    if (value.empty()) return -1;
    if (arg == "--capture") {
        // Giving an option twice is an error, not a silent override; the other two options keep
        // the same rule.
        if (!options.device.empty()) return -1;
        options.device = value;
    } else if (arg == "--record") {
        if (options.record) return -1;
        options.record = value;
    } else {
        // Digits only and at most nine of them, so "-5" and "1.5" are refused and the largest
        // value, 999999999, can't make `stoull` throw.
        if (options.seconds || value.find_first_not_of("0123456789") != std::string::npos || value.size() > 9)
            return -1;
        options.seconds = std::stoull(value);
    }
    return 1;
}

// True as soon as one of the three options was given, even without a device. "--seconds 0" counts
// too, because the test is whether a value is present, not whether it is zero.
bool capture_requested(const CaptureOptions& options) {
    return !options.device.empty() || options.record || options.seconds;
}

// Blocks until a stop signal or the time limit. Returns 0 after a finished run and 1 when the
// session or the capture could not start, with the reason in `diagnostics`.
int run_capture(const CaptureOptions& options, std::ostream& out, std::ostream& diagnostics) {
    // The lines leave from the session thread at the capture's pace; C stdio's lock per write would slow
    // the worker down for nothing, as nothing else writes through stdio.
    std::ios::sync_with_stdio(false);
    // Shared between this function and the game object, so the results can still be read here
    // whatever becomes of the game once the session stops.
    auto report = std::make_shared<DecoderReport>();
    Inspector::MessageHook hook;
    // Without the events option the hook stays empty and is handed to the tap like that.
    if (options.events) hook = events_hook(tq::data::ids(), tq::data::catalog());

    // Message lines are written on the session thread, each one whole.
    auto out_mutex = std::make_shared<std::mutex>();
    tq::session::WorkerConfig config;
    config.settings.locale = std::string(tq::data::fallback_locale);
    config.device = options.device;
    config.tap = message_line_tap(out, std::move(hook), out_mutex);

    tq::session::FeedSink sink;  // no page: every message to it is dropped
    tq::session::GameFactory factory =
        [report, snapshot = options.snapshot](
            const tq::session::GameSettings& settings) -> std::unique_ptr<tq::session::SessionGame> {
        // The choice is captured by value, so the factory doesn't depend on `options` when it is
        // called.
        if (snapshot) return std::make_unique<ReportedGame>(report, settings);
        return std::make_unique<DecoderOnlyGame>(report);
    };
    auto session =
        tq::session::spawn_session_worker(factory, std::move(config), sink, tq::session::ZoneMemory{});
    if (!session) {
        diagnostics << "tq-inspect: " << session.error() << '\n';
        return 1;
    }
    // Links the two halves: it gets the session's sender and its counter of dropped packets, and
    // passes into the capture's ownership below. The session must therefore exist first.
    auto forwarder =
        std::make_unique<tq::session::PacketForwarder>(session->sender(), session->dropped(), sink);
    auto capture = tq::session::start_capture_device(options.device, options.record, std::move(forwarder));
    if (!capture) {
        diagnostics << "tq-inspect: " << capture.error() << '\n';
        return 1;
    }
    diagnostics << "tq-inspect: capturing on " << options.device << '\n';

    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
    // A steady clock, so changes to the system time don't alter the length of the run. Without a
    // limit the deadline is simply now, and the loop below ignores it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds.value_or(0));
    // The flag and the deadline are looked at about every 20 ms, so a stop takes effect with
    // roughly that delay. With "--seconds 0" the body never runs and the stop follows at once.
    while (!stop_requested && (!options.seconds || std::chrono::steady_clock::now() < deadline))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    // The program's stop order: the capture thread first, then the worker, which feeds what is queued.
    capture->stop();
    // Read only after the capture has stopped, so that the number includes what was dropped up to
    // the end.
    std::uint64_t dropped = session->dropped()->load();
    (void)session->stop();
    // The same mutex the message lines use, so the closing lines can't land in the middle of one.
    std::lock_guard lock(*out_mutex);
    if (report->snapshot)
        out << "{\"snapshot\":" << *report->snapshot << "}\n{\"summary\":" << report->summary << "}\n";
    // The captured and library-dropped counts come from the stopped capture, the dropped count
    // from the session.
    out << closing_line(*report, capture->counters()->captured.load(), dropped,
                        capture->counters()->library_dropped.load());
    out.flush();
    return 0;
}

}  // namespace tq::inspect
