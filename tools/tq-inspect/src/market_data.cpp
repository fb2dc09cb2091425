/*
 * Collects market data from the decoded messages and uploads it on a separate thread. The hook
 * shows each message to the collector; a resulting upload is either queued or, when too old, only
 * counted. The uploader thread reports outcomes and warnings through callbacks, which share a
 * mutex and the outcome list with this object. finish() closes the queue, waits for the uploader
 * and then prints the outcomes, so it must come after the last message.
 */
#include "market_data.hpp"

#include <algorithm>
#include <exception>
#include <fstream>
#include <sstream>

#include "system_io.hpp"
#include "tq/core/clock.hpp"
#include "tq/core/json_writer.hpp"
#include "tq/game/named_message.hpp"

namespace tq::inspect {

tq::core::Result<std::unique_ptr<MarketData>, std::string> MarketData::start(
    std::string_view regions_json, std::shared_ptr<const tq::data::Ids> ids, Options options) {
    auto regions = tq::tqdp::parse_region_table(regions_json);
    if (!regions) return tq::core::err("the region table cannot be read: " + regions.error());
    // The constructor is private, which std::make_unique cannot reach.
    std::unique_ptr<MarketData> mode(new MarketData());
    mode->ids_ = std::move(ids);
    mode->wait_ = options.wait;
    mode->diagnostics_ = options.diagnostics;
    mode->collector_ = std::make_unique<tq::tqdp::Collector>(
        std::make_shared<const tq::tqdp::RegionTable>(std::move(*regions)));

    auto ends = tq::tqdp::make_upload_channel();
    // The same flag and statistics objects go to the uploader's configuration and to the queue, so
    // both sides work on one state.
    auto private_mode = std::make_shared<std::atomic<bool>>(false);
    auto stats = std::make_shared<tq::tqdp::TqdpStats>();
    tq::tqdp::UploaderConfig config;
    config.user_agent = std::move(options.user_agent);
    config.private_mode = private_mode;
    config.stats = stats;
    config.last_upload = std::make_shared<tq::tqdp::LastUploadSlot>();
    config.client = options.client;
    if (options.diagnostics) {
        // Runs outside this object's control, so it holds the mutex by shared pointer. The stream
        // is only a plain pointer and has to outlive the uploader.
        config.warn = [out = options.diagnostics, mutex = mode->mutex_](std::string_view,
                                                                        std::string_view text) {
            std::lock_guard lock(*mutex);
            *out << "tq-inspect: " << text << '\n';
        };
    }
    config.on_outcome = [outcomes = mode->outcomes_,
                         mutex = mode->mutex_](const tq::tqdp::UploadOutcome& outcome) {
        std::lock_guard lock(*mutex);
        outcomes->push_back(outcome);
    };
    auto uploader = tq::tqdp::UploaderThread::start(std::move(ends.receiver), std::move(config));
    // On this return `mode` is destroyed without an uploader, which is why the destructor checks
    // for one.
    if (!uploader) return tq::core::err(uploader.error());
    mode->uploader_ = std::move(uploader).value();
    mode->queue_ = tq::tqdp::TqdpQueue{std::move(ends.sender), private_mode, stats, {}};
    return mode;
}

// Closes the queue first, so that the uploader can end, and then allows it no waiting time. A run
// that should wait for its uploads calls finish() before this.
MarketData::~MarketData() {
    queue_.sender.close();
    if (uploader_) uploader_->finish(std::chrono::milliseconds(0));
}

void MarketData::observe(const tq::photon::PhotonMessage& message, const RecordLine& packet) {
    // Naming consumes its message, so it gets a copy; the original is still needed by the next
    // hook.
    auto named = tq::game::name_message(*ids_, tq::photon::PhotonMessage(message), packet.at);
    auto upload = collector_->observe(named, packet.connection);
    if (!upload) return;
    // The queue goes by the wall clock and takes nothing older than its age limit; a recording replayed
    // later than that is said to have contributed nothing, not left silent.
    const std::uint64_t now = core::now_ms();
    // The values are unsigned, so a capture time ahead of the clock would wrap to a huge age; it
    // counts as 0 instead.
    const std::uint64_t age = now > upload->captured ? now - upload->captured : 0;
    // With the limit of 120000 ms, an upload captured 130000 ms ago is left out and counted, while
    // one of exactly 120000 ms is still queued.
    if (age > tq::tqdp::upload_max_age_ms) {
        // The map key is a view, so the topic text must outlive the map. A topic's first entry
        // starts from zero.
        LeftOut& left = too_old_[tq::tqdp::upload_topic(upload->kind)];
        ++left.count;
        left.oldest_ms = std::max(left.oldest_ms, age);
        return;
    }
    tq::tqdp::tqdp_enqueue(queue_, std::move(*upload), now);
}

Inspector::MessageHook MarketData::hook(Inspector::MessageHook next) {
    return [this, next = std::move(next)](tq::core::JsonWriter& json, tq::photon::PhotonMessage& message,
                                          const RecordLine& packet) {
        observe(message, packet);
        if (next) next(json, message, packet);
    };
}

void MarketData::finish(std::ostream& out) {
    queue_.sender.close();  // as when the session worker ends: the uploader takes what is queued, then ends
    uploader_->finish(wait_);
    // The outcome callback appends under this same mutex.
    std::lock_guard lock(*mutex_);
    for (const auto& outcome : *outcomes_)
        out << upload_line(outcome);
    outcomes_->clear();
    if (diagnostics_) {
        // The map is ordered, so the notes come out sorted by topic.
        for (const auto& [topic, left] : too_old_)
            *diagnostics_ << "tq-inspect: left out " << left_out_text(topic, left.count, left.oldest_ms)
                          << '\n';
    }
    // Cleared like the outcomes, so nothing is listed twice.
    too_old_.clear();
}

tq::core::Result<std::unique_ptr<MarketData>, std::string> start_market_data(const char* regions_path,
                                                                             std::string_view version,
                                                                             std::string_view release_page,
                                                                             std::ostream& diagnostics) {
    std::ifstream file(utf8_path(regions_path), std::ios::binary);
    std::ostringstream text;
    // Inserting an empty file's buffer sets the stream's fail bit, so an empty region table is
    // reported as unreadable here and never reaches the parser.
    if (!file || !(text << file.rdbuf()))
        return tq::core::err("cannot read the region table " + std::string(regions_path));
    std::shared_ptr<const tq::data::Ids> ids;
    try {
        ids = tq::data::ids();
    } catch (const std::exception& e) {
        // Turns the exception into an error result, so the caller has one kind of failure to
        // handle.
        return tq::core::err("the embedded game data cannot be read: " + std::string(e.what()));
    }
    MarketData::Options options;
    options.user_agent = tq::tqdp::tqdp_user_agent(version, release_page);
    options.diagnostics = &diagnostics;
    return MarketData::start(text.str(), std::move(ids), std::move(options));
}

// Milliseconds are cut to whole seconds: a count of 3 and an oldest age of 185400 give "3 ...
// uploads: captured up to 185 s before now".
std::string left_out_text(std::string_view topic, std::uint64_t count, std::uint64_t oldest_ms) {
    return std::to_string(count) + " " + std::string(topic) + (count == 1 ? " upload" : " uploads") +
           ": captured up to " + std::to_string(oldest_ms / 1000) + " s before now, older than the " +
           std::to_string(tq::tqdp::upload_max_age_ms / 1000) +
           " s the upload queue takes (its clock is the wall clock)";
}

std::string upload_line(const tq::tqdp::UploadOutcome& outcome) {
    std::string line;
    tq::core::JsonWriter json(line);
    json.begin_object().key("upload").begin_object();
    json.field("topic", tq::tqdp::upload_topic(outcome.kind));
    json.field("server", outcome.server);
    json.field("ok", outcome.ok);
    // The key is always written, with null when the outcome carries no error text.
    json.key("error");
    if (outcome.error) {
        json.string(*outcome.error);
    } else {
        json.null();
    }
    json.end_object().end_object();
    line += '\n';
    return line;
}

}  // namespace tq::inspect
