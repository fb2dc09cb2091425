#pragma once
// Everything the capture session pushes to the page: the page channel (an ordered, queue-only send that
// the shell implements), the FeedSink that holds the one subscribed channel and the snapshot-wanted flag,
// and the four message kinds with their JSON form.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tq/core/command_error.hpp"
#include "tq/core/json_writer.hpp"
#include "tq/game/game_event.hpp"
#include "tq/photon/decoder.hpp"
#include "tq/session/session_game.hpp"
#include "tq/tqdp/uploader.hpp"

namespace tq::session {

/// An ordered channel to the page. `send` only queues the text and returns at once: it never waits on
/// the page or on the thread that runs the page's event loop. False when the page has gone.
class PageChannel {
  public:
    virtual ~PageChannel() = default;
    virtual bool send(std::string json) = 0;
};

/// One event of a feed message with its activity line.
struct FeedItem {
    game::GameEvent event;
    std::string text;
};

struct CaptureStatus {
    bool capturing = false;
    std::optional<std::string> device;
    std::optional<std::uint64_t> last_packet_at;
    std::uint64_t packets = 0;
    /// Game datagrams lost before the worker saw them: refused by the full session queue or dropped by
    /// the kernel when the program did not read them in time.
    std::uint64_t dropped = 0;
    /// The run's market-data upload counters.
    tqdp::TqdpStatsSnapshot tqdp;
    /// "america", "asia" or "europe".
    std::optional<std::string> server;
    /// The device went away; the capture waits for it to come back.
    bool device_lost = false;
};

/// The first status of a run: capturing, the device, everything else empty.
CaptureStatus initial_status(std::string device);
/// The stop's status: not capturing, everything empty.
CaptureStatus closing_status();

struct SnapshotMessage {
    /// The snapshot object's JSON text.
    std::string json;
};
struct FeedMessage {
    std::vector<FeedItem> events;
};
struct ErrorMessage {
    std::optional<std::string> code;
    std::string message;
};
using PageMessage = std::variant<SnapshotMessage, FeedMessage, CaptureStatus, ErrorMessage>;

/// {"type":...} followed by the kind's members.
std::string serialize_page_message(const PageMessage& message);
void serialize_feed_item(const FeedItem& item, core::JsonWriter& json);
void serialize_capture_status(const CaptureStatus& status, core::JsonWriter& json);

/// The failure as the page receives it: its code and message when the code is one of the nine capture
/// codes and the message is not empty; otherwise no code and the failure's whole text ("code: message").
ErrorMessage error_message(const core::CommandError& error);

/// The page-channel slot and the snapshot-wanted flag, shared by handles (copies share one state).
class FeedSink {
  public:
    FeedSink() : shared_(std::make_shared<Shared>()) {}

    /// Serializes and sends one message; dropped when no channel is subscribed or the send fails.
    void send(const PageMessage& message) const;
    /// Subscribes `channel`, replacing the one before, and asks the worker for a full snapshot.
    void set_channel(std::shared_ptr<PageChannel> channel) const;
    /// Reads and clears the snapshot-wanted flag in one step.
    bool take_snapshot_wanted() const { return shared_->snapshot_wanted.exchange(false); }
    bool has_channel() const;

  private:
    struct Shared {
        std::mutex mutex;
        std::shared_ptr<PageChannel> channel;
        std::atomic<bool> snapshot_wanted{false};
    };
    std::shared_ptr<Shared> shared_;
};

}  // namespace tq::session
