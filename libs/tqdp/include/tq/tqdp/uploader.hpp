#pragma once
// The bounded upload queue between the session worker (which never waits) and the uploader thread
// "tqdp-upload" (which sends one upload at a time with its proof of work, backs off after failures and
// counts what happened), and the per-run counters shown in every capture status.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "tq/core/json_writer.hpp"
#include "tq/core/result.hpp"
#include "tq/tqdp/client.hpp"
#include "tq/tqdp/pow.hpp"
#include "tq/tqdp/read_back.hpp"
#include "tq/tqdp/upload.hpp"

namespace tq::tqdp {

using Instant = std::chrono::steady_clock::time_point;

/// Room of the upload queue.
inline constexpr std::size_t upload_queue_capacity = 64;
/// An upload is worth sending for this long after its message.
inline constexpr std::uint64_t upload_max_age_ms = 120000;

/// One run's counters, shared by the session worker (reader) and the uploader thread (writer).
struct TqdpStats {
    std::atomic<std::uint64_t> sent{0};
    std::atomic<std::uint64_t> failed{0};
    std::atomic<std::uint64_t> dropped{0};
    mutable std::mutex last_error_mutex;
    std::optional<std::string> last_error;
};

struct TqdpStatsSnapshot {
    std::uint64_t sent = 0;
    std::uint64_t failed = 0;
    std::uint64_t dropped = 0;
    std::optional<std::string> last_error;
    bool operator==(const TqdpStatsSnapshot&) const = default;
};

TqdpStatsSnapshot tqdp_stats_snapshot(const TqdpStats& stats);
/// {"sent":N,"failed":N,"dropped":N,"lastError":TEXT_OR_NULL}
void serialize_tqdp_stats(const TqdpStatsSnapshot& stats, core::JsonWriter& json);
/// The key "tqdp" and its value, inside an open object.
void write_tqdp_stats_field(core::JsonWriter& json, const TqdpStatsSnapshot& stats);

/// Logs (as a warning "TQDP upload failed: {text}", the prefix written once when the text starts with it)
/// and counts one failure, and keeps its text.
void tqdp_record_error(TqdpStats& stats, std::string_view text, const WarningSink& warn);

struct QueuedUpload {
    Upload upload;
    Instant deadline;
};

namespace detail {
struct UploadChannel;
}

/// The queue's only sending side; releasing it lets the uploader finish once the queue is empty.
class UploadSender {
  public:
    UploadSender() = default;
    explicit UploadSender(std::shared_ptr<detail::UploadChannel> channel);
    UploadSender(UploadSender&&) noexcept = default;
    UploadSender& operator=(UploadSender&& other) noexcept;
    ~UploadSender();

    enum class Offer { accepted, full, closed };
    /// Never waits.
    Offer try_send(QueuedUpload item);
    /// Releases the sending side now.
    void close();

  private:
    std::shared_ptr<detail::UploadChannel> channel_;
};

class UploadReceiver {
  public:
    UploadReceiver() = default;
    explicit UploadReceiver(std::shared_ptr<detail::UploadChannel> channel) : channel_(std::move(channel)) {}
    /// Waits for the next item; nothing once the queue is empty and the sender is gone, or once `stop`.
    std::optional<QueuedUpload> receive(const std::atomic<bool>& stop);
    /// Wakes a waiting `receive` so that it looks at its stop flag.
    void wake();
    /// Items waiting.
    std::size_t size() const;

  private:
    std::shared_ptr<detail::UploadChannel> channel_;
};

struct UploadChannelEnds {
    UploadSender sender;
    UploadReceiver receiver;
};
UploadChannelEnds make_upload_channel(std::size_t capacity = upload_queue_capacity);

/// What the session worker holds.
struct TqdpQueue {
    UploadSender sender;
    std::shared_ptr<std::atomic<bool>> private_mode;
    std::shared_ptr<TqdpStats> stats;
    /// The monotonic clock of the deadlines; steady_clock when empty.
    MonotonicClock clock;
};

/// Offers an upload without waiting; `now` is the worker's wall-clock time (ms) for the datagram. Older
/// than 120000 ms, or private mode on: discarded, counted nowhere. Queue full: dropped + 1.
void tqdp_enqueue(TqdpQueue& queue, Upload upload, std::uint64_t now);

/// One finished attempt, for callers that list them (the inspector).
struct UploadOutcome {
    UploadKind kind = UploadKind::orders;
    std::uint8_t server = 0;
    bool ok = false;
    std::optional<std::string> error;
};

/// Sends one upload; upload_with_pow unless a test puts its own.
using UploadSend =
    std::function<core::Result<void, PowFailure>(TqdpClient&, const Upload&, const SolveLimits&)>;

struct UploaderConfig {
    std::string user_agent;
    std::shared_ptr<std::atomic<bool>> private_mode;
    std::shared_ptr<TqdpStats> stats;
    std::shared_ptr<LastUploadSlot> last_upload;
    WarningSink warn;
    MonotonicClock clock;
    ClientOptions client;
    double max_difficulty_bits = 32;
    UploadSend send;
    std::function<void(const UploadOutcome&)> on_outcome;
};

/// The uploader's loop: takes items until the queue is empty and its sender gone, or until `stop`.
void tqdp_upload_loop(UploadReceiver& receiver, const UploaderConfig& config, const std::atomic<bool>& stop);

/// The thread "tqdp-upload". It ends by itself once its queue is empty and the sender gone; it is owned,
/// never detached: `finish` (and the destructor) cut it short, so it never outlives its owner.
class UploaderThread {
  public:
    /// Starts the thread; the error is "Cannot start the TQDP upload thread: {reason}".
    static core::Result<std::unique_ptr<UploaderThread>, std::string> start(UploadReceiver receiver,
                                                                            UploaderConfig config);
    ~UploaderThread();
    UploaderThread(const UploaderThread&) = delete;
    UploaderThread& operator=(const UploaderThread&) = delete;

    /// Lets the thread take what is still queued for at most `grace` (after the sender is gone), then
    /// calls off the rest (the search, the request under way, the items left) and joins it.
    void finish(std::chrono::milliseconds grace);
    bool finished() const;

  private:
    UploaderThread() = default;
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace tq::tqdp
