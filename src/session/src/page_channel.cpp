/*
 * Turns what a capture session has to tell its page into JSON messages and sends them over a
 * channel that can be swapped while others send. Each message is one object whose "type" field
 * names its kind, with the rest written by the overload for that variant. The channel sits in a
 * shared block with its mutex, so senders and a replacement take turns; without a channel a
 * message is dropped.
 */
#include "tq/session/page_channel.hpp"

#include <algorithm>
#include <array>

#include "tq/core/command_error.hpp"

namespace tq::session {
namespace {

using core::ErrorCode;

// The codes a channel error message keeps; the page tells each of them in its own words.
constexpr std::array capture_codes = {
    ErrorCode::CapturePermission, ErrorCode::NpcapMissing,    ErrorCode::NoNetworkDevice,
    ErrorCode::CaptureFailed,     ErrorCode::RecordingFailed, ErrorCode::WorkerStopped,
    ErrorCode::AlreadyRunning,    ErrorCode::NoAnswer,        ErrorCode::InternalError,
};

// Writes the key with null when there is no value, so the field is present either way. Text goes
// out as a string, anything else as a number.
template <typename T>
void optional_field(core::JsonWriter& json, std::string_view key, const std::optional<T>& value) {
    json.key(key);
    if (!value) {
        json.null();
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        json.string(*value);
    } else {
        json.number(*value);
    }
}

struct MessageWriter {
    core::JsonWriter& json;

    void operator()(const SnapshotMessage& m) const {
        // The snapshot is JSON already and goes in unquoted, so it must be one complete value.
        json.field("type", "snapshot").key("snapshot").raw(m.json);
    }
    void operator()(const FeedMessage& m) const {
        json.field("type", "feed").key("events").begin_array();
        for (const auto& item : m.events)
            serialize_feed_item(item, json);
        json.end_array();
    }
    void operator()(const CaptureStatus& m) const {
        // The status fields follow in the same object as "type", which is why
        // serialize_capture_status opens none itself.
        json.field("type", "status");
        serialize_capture_status(m, json);
    }
    void operator()(const ErrorMessage& m) const {
        json.field("type", "error");
        optional_field(json, "code", m.code);
        json.field("message", m.message);
    }
};

}  // namespace

CaptureStatus initial_status(std::string device) {
    CaptureStatus status;
    status.capturing = true;
    status.device = std::move(device);
    return status;
}

CaptureStatus closing_status() {
    return CaptureStatus{};
}

void serialize_feed_item(const FeedItem& item, core::JsonWriter& json) {
    json.begin_object().key("event");
    game::serialize_game_event(item.event, json);
    json.field("text", item.text).end_object();
}

void serialize_capture_status(const CaptureStatus& status, core::JsonWriter& json) {
    json.field("capturing", status.capturing);
    optional_field(json, "device", status.device);
    optional_field(json, "lastPacketAt", status.last_packet_at);
    json.field("packets", status.packets).field("dropped", status.dropped);
    tqdp::write_tqdp_stats_field(json, status.tqdp);
    optional_field(json, "server", status.server);
    json.field("deviceLost", status.device_lost);
}

std::string serialize_page_message(const PageMessage& message) {
    std::string out;
    out.reserve(128);
    core::JsonWriter json(out);
    json.begin_object();
    std::visit(MessageWriter{json}, message);
    json.end_object();
    return out;
}

ErrorMessage error_message(const core::CommandError& error) {
    // The code reaches the page only if it is listed above and comes with a message: CaptureFailed
    // with an empty message, or a code outside the list, goes out with a null code and the wording
    // of failure_text.
    if (error.code && !error.message.empty() &&
        std::ranges::find(capture_codes, *error.code) != capture_codes.end())
        return ErrorMessage{std::string(core::error_code_text(*error.code)), error.message};
    return ErrorMessage{std::nullopt, core::failure_text(error)};
}

game::DecoderStats decoder_stats(const photon::PhotonDecoder& decoder, const MessageTallies& tallies) {
    const auto& c = decoder.counters();
    return game::DecoderStats{.packets = c.packets,
                              .encrypted = c.encrypted,
                              .encrypted_responses = c.encrypted_responses,
                              .errors = c.errors,
                              .messages = tallies.messages,
                              .unnamed = tallies.unnamed,
                              .events = tallies.events,
                              .last_error = decoder.last_error_text()};
}

void FeedSink::send(const PageMessage& message) const {
    // Serialized before the lock is taken; the send under the lock keeps the page's order.
    std::string text = serialize_page_message(message);
    std::lock_guard lock(shared_->mutex);
    // The result is ignored, so a message that fails to go out is not sent again.
    if (shared_->channel) (void)shared_->channel->send(std::move(text));
}

void FeedSink::set_channel(std::shared_ptr<PageChannel> channel) const {
    std::shared_ptr<PageChannel> old;
    {
        std::lock_guard lock(shared_->mutex);
        old = std::exchange(shared_->channel, std::move(channel));
        // Set before the lock is released, so no send through this sink reaches the new channel
        // earlier than the request for a snapshot.
        shared_->snapshot_wanted.store(true);
    }
    // The old channel is released outside the lock: its release may reach the shell.
}

bool FeedSink::has_channel() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->channel != nullptr;
}

}  // namespace tq::session
