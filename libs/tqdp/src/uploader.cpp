/*
 * Sends captured uploads from a bounded queue on a background thread. tqdp_enqueue gives each
 * upload a deadline and offers it to the UploadSender without waiting; the thread begun by
 * UploaderThread::start takes items through the UploadReceiver and runs tqdp_upload_loop on them.
 * Both queue ends share one UploadChannel guarded by its mutex, while a separate Shared block
 * carries the stop flag and the end-of-thread signal. Closing the sender lets the loop drain the
 * queue and end; setting the stop flag ends it with items still queued, but a sleeping receiver
 * must then be woken.
 */
#include "tq/tqdp/uploader.hpp"

#include <exception>
#include <system_error>

#include "tq/core/thread_name.hpp"
#include "tq/tqdp/pow_upload.hpp"

namespace tq::tqdp {

namespace detail {

struct UploadChannel {
    explicit UploadChannel(std::size_t room) : capacity(room) {}
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<QueuedUpload> items;
    std::size_t capacity;
    bool sender_gone = false;
    bool receiver_gone = false;
};

}  // namespace detail

namespace {

constexpr std::uint64_t first_backoff_s = 5;
// The last length is capped at this before doubling, so failures in a row wait 5, 10, 20, 40, 80,
// 160 and then 300 seconds each time.
constexpr std::uint64_t longest_doubled_s = 150;

MonotonicClock or_steady(const MonotonicClock& clock) {
    return clock ? clock : MonotonicClock(std::chrono::steady_clock::now);
}

}  // namespace

// ---- counters ---------------------------------------------------------------------------------------------

TqdpStatsSnapshot tqdp_stats_snapshot(const TqdpStats& stats) {
    // The counters are read one after another outside the lock, which guards only last_error, so a
    // snapshot taken during an upload may mix values from slightly different moments.
    TqdpStatsSnapshot out{stats.sent.load(), stats.failed.load(), stats.dropped.load(), std::nullopt};
    std::lock_guard lock(stats.last_error_mutex);
    out.last_error = stats.last_error;
    return out;
}

void serialize_tqdp_stats(const TqdpStatsSnapshot& stats, core::JsonWriter& json) {
    json.begin_object();
    json.field("sent", stats.sent);
    json.field("failed", stats.failed);
    json.field("dropped", stats.dropped);
    json.key("lastError");
    if (stats.last_error) {
        json.string(*stats.last_error);
    } else {
        json.null();
    }
    json.end_object();
}

void write_tqdp_stats_field(core::JsonWriter& json, const TqdpStatsSnapshot& stats) {
    json.key("tqdp");
    serialize_tqdp_stats(stats, json);
}

// Counts the failure and keeps the text as given; only the warning gets the prefix. The sink is
// called before the mutex is taken, so it may itself read the statistics.
void tqdp_record_error(TqdpStats& stats, std::string_view text, const WarningSink& warn) {
    // A failed POST already reads "TQDP upload failed: ..."; the record carries the prefix once.
    constexpr std::string_view prefix = "TQDP upload failed: ";
    if (warn)
        warn(log_target,
             text.starts_with(prefix) ? std::string(text) : std::string(prefix) + std::string(text));
    stats.failed.fetch_add(1);
    std::lock_guard lock(stats.last_error_mutex);
    stats.last_error = std::string(text);
}

// ---- the queue --------------------------------------------------------------------------------------------

UploadSender::UploadSender(std::shared_ptr<detail::UploadChannel> channel) : channel_(std::move(channel)) {}

UploadSender& UploadSender::operator=(UploadSender&& other) noexcept {
    if (this != &other) {
        // The old channel is closed first, otherwise its receiver would wait for a sender that no
        // longer exists. Moving then leaves `other` without a channel, so its destructor does
        // nothing.
        close();
        channel_ = std::move(other.channel_);
    }
    return *this;
}

UploadSender::~UploadSender() {
    close();
}

void UploadSender::close() {
    if (!channel_) return;
    {
        std::lock_guard lock(channel_->mutex);
        // Set under the mutex, so a receiver cannot check its condition, miss the change and then
        // sleep through the notification.
        channel_->sender_gone = true;
    }
    channel_->ready.notify_all();
    channel_.reset();
}

// Never waits for room. A full queue refuses the new item and keeps the older ones, and the caller
// learns from the result whether it was full or closed.
UploadSender::Offer UploadSender::try_send(QueuedUpload item) {
    if (!channel_) return Offer::closed;
    {
        std::lock_guard lock(channel_->mutex);
        if (channel_->receiver_gone) return Offer::closed;
        if (channel_->items.size() >= channel_->capacity) return Offer::full;
        channel_->items.push_back(std::move(item));
    }
    channel_->ready.notify_one();
    return Offer::accepted;
}

std::optional<QueuedUpload> UploadReceiver::receive(const std::atomic<bool>& stop) {
    if (!channel_) return std::nullopt;
    std::unique_lock lock(channel_->mutex);
    channel_->ready.wait(lock,
                         [&] { return stop.load() || !channel_->items.empty() || channel_->sender_gone; });
    // The stop flag wins over queued items. A closed sender does not: its remaining items are
    // still handed out, and nullopt follows once the queue is empty.
    if (stop.load() || channel_->items.empty()) return std::nullopt;
    QueuedUpload item = std::move(channel_->items.front());
    channel_->items.pop_front();
    return item;
}

// The caller sets the stop flag before this call. That flag changes outside the channel mutex, so
// without the brief lock the notification could fall between a waiter's check and its sleep and be
// lost.
void UploadReceiver::wake() {
    if (!channel_) return;
    { std::lock_guard lock(channel_->mutex); }  // a waiter is either before its check or asleep
    channel_->ready.notify_all();
}

std::size_t UploadReceiver::size() const {
    if (!channel_) return 0;
    std::lock_guard lock(channel_->mutex);
    return channel_->items.size();
}

UploadChannelEnds make_upload_channel(std::size_t capacity) {
    auto channel = std::make_shared<detail::UploadChannel>(capacity);
    return UploadChannelEnds{UploadSender(channel), UploadReceiver(channel)};
}

void tqdp_enqueue(TqdpQueue& queue, Upload upload, std::uint64_t now) {
    // A capture time ahead of `now` counts as age 0 instead of wrapping to a huge unsigned number.
    const std::uint64_t age = now > upload.captured ? now - upload.captured : 0;
    if (age > upload_max_age_ms || (queue.private_mode && queue.private_mode->load())) return;
    // The remaining lifetime moves to the monotonic clock, so later wall clock changes do not
    // matter. An upload 3000 ms old gets upload_max_age_ms less 3000. The age check above keeps
    // this subtraction from wrapping.
    const Instant deadline = or_steady(queue.clock)() + std::chrono::milliseconds(upload_max_age_ms - age);
    // Only a full queue counts as a drop; uploads that are too old, held back by private mode or
    // offered to a closed channel leave no trace in the counters.
    if (queue.sender.try_send(QueuedUpload{std::move(upload), deadline}) == UploadSender::Offer::full &&
        queue.stats)
        queue.stats->dropped.fetch_add(1);
}

// ---- the uploader -----------------------------------------------------------------------------------------

void tqdp_upload_loop(UploadReceiver& receiver, const UploaderConfig& config, const std::atomic<bool>& stop) {
    const MonotonicClock clock = or_steady(config.clock);
    const UploadSend send = config.send ? config.send : UploadSend(upload_with_pow);
    auto private_on = [&] { return config.private_mode && config.private_mode->load(); };
    // Stands in when the caller gave no statistics, so the code below needs no null checks.
    TqdpStats fallback_stats;
    TqdpStats& stats = config.stats ? *config.stats : fallback_stats;

    std::shared_ptr<TqdpClient> client;
    // The back-off window's end (when `backing_off`) and the last window's length (0: none yet).
    bool backing_off = false;
    Instant backoff_end{};
    std::uint64_t last_backoff_s = 0;
    auto back_off = [&] {
        const std::uint64_t length =
            last_backoff_s == 0 ? first_backoff_s : 2 * std::min(last_backoff_s, longest_doubled_s);
        last_backoff_s = length;
        backing_off = true;
        backoff_end = clock() + std::chrono::seconds(length);
    };
    auto report = [&](const Upload& upload, bool ok, std::optional<std::string> error) {
        if (config.on_outcome)
            config.on_outcome(UploadOutcome{upload.kind, upload.server, ok, std::move(error)});
    };

    while (auto item = receiver.receive(stop)) {
        // Takes the item off the queue and discards it uncounted, so nothing captured earlier is
        // sent when private mode ends.
        if (private_on()) continue;
        const Instant now = clock();
        // An item exactly at its deadline is still tried, and so is one exactly at the end of the
        // window.
        if (now > item->deadline || (backing_off && now < backoff_end)) {
            stats.dropped.fetch_add(1);
            continue;
        }
        // Built for the first upload that needs it and then reused. After a failed build the next
        // item past the back-off window tries again.
        if (!client) {
            ClientOptions options = config.client;
            // The copied lambda still refers to `config` and `stop`, so the client must not be
            // used once they are gone. The caller's own cancel check stays in force as `outer`.
            options.cancelled = [&stop, private_on, outer = config.client.cancelled] {
                return stop.load() || private_on() || (outer && outer());
            };
            auto built = build_client(config.user_agent, options);
            if (!built) {
                tqdp_record_error(stats, built.error(), config.warn);
                back_off();
                report(item->upload, false, built.error());
                continue;
            }
            client = std::move(built).value();
        }
        SolveLimits limits;
        limits.max_difficulty_bits = config.max_difficulty_bits;
        limits.deadline = item->deadline;
        limits.clock = clock;
        limits.stop = &stop;
        limits.private_mode = config.private_mode.get();
        auto result = send(*client, item->upload, limits);
        if (result) {
            stats.sent.fetch_add(1);
            // One success clears the whole history, so the next failure starts again at 5 seconds.
            backing_off = false;
            last_backoff_s = 0;
            if (auto target = verify_target(item->upload); target && config.last_upload)
                config.last_upload->replace(std::move(*target));
            report(item->upload, true, std::nullopt);
        } else if (!result.error().abandoned) {
            tqdp_record_error(stats, result.error().text, config.warn);
            back_off();
            report(item->upload, false, result.error().text);
        }
    }
}

// Owned jointly by the UploaderThread and the thread's lambda. The mutex guards `done` and the
// replacement of `receiver`, not the queue, which has its own.
struct UploaderThread::Shared {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    UploadReceiver receiver;
    UploaderConfig config;
};

core::Result<std::unique_ptr<UploaderThread>, std::string> UploaderThread::start(UploadReceiver receiver,
                                                                                 UploaderConfig config) {
    std::unique_ptr<UploaderThread> owner(new UploaderThread());
    owner->shared_ = std::make_shared<Shared>();
    owner->shared_->receiver = std::move(receiver);
    owner->shared_->config = std::move(config);
    try {
        owner->thread_ = std::thread([shared = owner->shared_] {
            core::name_this_thread("tqdp-upload");
            try {
                tqdp_upload_loop(shared->receiver, shared->config, shared->stop);
            } catch (const std::exception& e) {
                if (shared->config.warn)
                    shared->config.warn(log_target, std::string("TQDP uploader stopped: ") + e.what());
            }
            // The loop's references (receiver, stats, slot, callbacks) go before the thread reports its end.
            { UploaderConfig released = std::move(shared->config); }
            // A moved-from config may still hold something, so it is overwritten too. Both steps
            // run before the lock is taken, so destructors of the caller's objects do not run
            // under it.
            shared->config = UploaderConfig();
            std::lock_guard lock(shared->mutex);
            // Replaced under the same mutex that finish() holds while calling wake(), so the two
            // cannot touch the receiver at once.
            shared->receiver = UploadReceiver();
            shared->done = true;
            shared->ended.notify_all();
        });
    } catch (const std::system_error& e) {
        // `owner` is destroyed on this return; its thread is not joinable, so finish() leaves at
        // once.
        return core::err("Cannot start the TQDP upload thread: " + std::string(e.what()));
    }
    return owner;
}

UploaderThread::~UploaderThread() {
    finish(std::chrono::milliseconds(0));
}

// Gives the loop up to `grace` to end by itself, which it does if the sender is closed and the
// queue runs empty, then stops it and joins. A second call returns at once because the thread is
// no longer joinable.
void UploaderThread::finish(std::chrono::milliseconds grace) {
    if (!thread_.joinable()) return;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->ended.wait_for(lock, grace, [&] { return shared_->done; });
    }
    // Must come before wake(), or the woken receiver would find nothing changed and sleep again.
    shared_->stop.store(true);
    {
        // The receiver may be gone already; wake it only while the loop still holds it.
        std::unique_lock lock(shared_->mutex);
        if (!shared_->done) shared_->receiver.wake();
    }
    // May still wait for a send in progress, which is given the stop flag through its limits and
    // the client's cancel check.
    thread_.join();
}

bool UploaderThread::finished() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->done;
}

}  // namespace tq::tqdp
