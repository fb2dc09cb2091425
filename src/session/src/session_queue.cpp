/*
 * Carries packets and commands from several senders to one worker through a bounded queue, and
 * single answers back through reply channels. Packets are offered without waiting and refused when
 * the queue is full, while other inputs wait for a place. Each side learns of the other's end
 * through the shared state: the count of senders tells the receiver that nothing more will come,
 * and a flag tells the senders that nobody takes any more.
 */
#include "tq/session/session_queue.hpp"

namespace tq::session {

struct ReplySender::State {
    std::mutex mutex;
    std::condition_variable changed;
    // Set apart from the answer's own content, so a null answer still counts as answered.
    std::optional<Answer> answer;
    bool closed = false;
};

std::pair<ReplySender, ReplyReceiver> make_reply_channel() {
    auto state = std::make_shared<ReplySender::State>();
    return {ReplySender(state), ReplyReceiver(state)};
}

ReplySender& ReplySender::operator=(ReplySender&& other) noexcept {
    if (this != &other) {
        // Closing the old channel first wakes whoever waits on it; just replacing the pointer
        // would leave that receiver to its time-out.
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}

ReplySender::~ReplySender() {
    close();
}

void ReplySender::close() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        // Set under the lock, so a receiver between its check and its sleep cannot miss the
        // change.
        state_->closed = true;
    }
    state_->changed.notify_all();
    state_.reset();
}

void ReplySender::send(Answer answer) {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->answer) state_->answer = std::move(answer);
    }
    // Closing drops the state, so a second send on this object does nothing.
    close();
}

ReplyReceiver::Outcome ReplyReceiver::wait(std::chrono::milliseconds timeout, Answer& out) {
    std::unique_lock lock(state_->mutex);
    bool done = state_->changed.wait_for(lock, timeout, [&] { return state_->answer || state_->closed; });
    if (!done) return Outcome::timed_out;
    // The answer is tested before the closed flag because a normal send leaves both set.
    if (!state_->answer) return Outcome::closed;
    out = std::move(*state_->answer);
    return Outcome::answered;
}

SessionSender::SessionSender(std::shared_ptr<SessionQueue> queue) : queue_(std::move(queue)) {
    // Each live sender is counted, copies too, since the copy constructor delegates here.
    std::lock_guard lock(queue_->mutex_);
    ++queue_->senders_;
}

SessionSender::SessionSender(const SessionSender& other) : SessionSender(other.queue_) {}

SessionSender::~SessionSender() {
    // A moved-from sender holds no queue and was not counted separately.
    if (!queue_) return;
    bool last = false;
    {
        std::lock_guard lock(queue_->mutex_);
        last = --queue_->senders_ == 0;
    }
    // The receiver may be asleep on an empty queue and must wake to see that no sender is left.
    if (last) queue_->readable_.notify_all();
}

// Used both when adding and when removing, so it must give the same number for an input before and
// after it is moved through the queue.
std::size_t SessionQueue::weight(const SessionInput& input) {
    if (const auto* packet = std::get_if<capture::CapturedPacket>(&input))
        return packet->payload.size() + packet->connection.size() + sizeof(capture::CapturedPacket);
    return sizeof(SessionInput);
}

SessionSender::Offer SessionSender::offer(capture::CapturedPacket packet) const {
    SessionInput input(std::move(packet));
    std::size_t weight = SessionQueue::weight(input);
    bool was_empty = false;
    {
        std::lock_guard lock(queue_->mutex_);
        if (queue_->receiver_gone_) return Offer::closed;
        // With a bound of 100 bytes and 80 queued, a packet weighing 20 is accepted and one
        // weighing 21 is refused.
        if (queue_->items_.size() >= queue_->max_items_ || queue_->bytes_ + weight > queue_->max_bytes_)
            return Offer::full;
        was_empty = queue_->items_.empty();
        queue_->items_.push_back(std::move(input));
        queue_->bytes_ += weight;
    }
    // The worker waits only on an empty queue; waking it for every packet of a burst costs the capture
    // thread a system call each.
    if (was_empty) queue_->readable_.notify_one();
    return Offer::accepted;
}

bool SessionSender::send(SessionInput input) const {
    std::size_t weight = SessionQueue::weight(input);
    {
        std::unique_lock lock(queue_->mutex_);
        // Commands wait only for a free place: they are small, and the byte bound is there for packets.
        queue_->writable_.wait(
            lock, [&] { return queue_->receiver_gone_ || queue_->items_.size() < queue_->max_items_; });
        if (queue_->receiver_gone_) return false;
        queue_->items_.push_back(std::move(input));
        queue_->bytes_ += weight;
    }
    queue_->readable_.notify_one();
    return true;
}

SessionReceiver::~SessionReceiver() {
    // A moved-from receiver must not mark the queue as abandoned.
    if (!queue_) return;
    std::deque<SessionInput> left;
    {
        std::lock_guard lock(queue_->mutex_);
        queue_->receiver_gone_ = true;
        left.swap(queue_->items_);
        queue_->bytes_ = 0;
    }
    queue_->writable_.notify_all();
    // `left` is released here, outside the lock: a question in it closes its reply channel.
}

SessionReceiver::Take SessionReceiver::take(std::chrono::milliseconds timeout,
                                            std::optional<SessionInput>& out) const {
    std::unique_lock lock(queue_->mutex_);
    bool ready = queue_->readable_.wait_for(lock, timeout,
                                            [&] { return !queue_->items_.empty() || queue_->senders_ == 0; });
    if (!ready) return Take::timed_out;
    // Ready with no items means the last sender is gone. Inputs still queued at that point are
    // handed out first.
    if (queue_->items_.empty()) return Take::ended;
    // Read before the pop, which would make a full queue look as if it had had room.
    bool was_full = queue_->items_.size() >= queue_->max_items_;
    out.emplace(std::move(queue_->items_.front()));
    queue_->items_.pop_front();
    queue_->bytes_ -= SessionQueue::weight(*out);
    lock.unlock();
    // Only commands and the stop wait for room, and only on a queue full in items.
    if (was_full) queue_->writable_.notify_all();
    return Take::item;
}

std::size_t SessionQueue::size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

std::size_t SessionQueue::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::pair<SessionSender, SessionReceiver> make_session_queue(std::size_t max_items, std::size_t max_bytes) {
    auto queue = std::make_shared<SessionQueue>(max_items, max_bytes);
    return {SessionSender(queue), SessionReceiver(queue)};
}

}  // namespace tq::session
