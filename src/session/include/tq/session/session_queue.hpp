#pragma once
// The session queue: many senders, the session worker as its one receiver. Bounded in items and in the
// bytes of the packets it holds, so a flood of large datagrams cannot grow it without end. Packets are
// offered without waiting and refused when it is full; commands and the stop wait for room.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "tq/capture/packet.hpp"
#include "tq/session/session_game.hpp"

namespace tq::session {

// ---- one-answer reply channels of the session questions -------------------------------------------------

/// The answer of a question: JSON text, or none when there is nothing of that kind.
using Answer = std::optional<std::string>;

class ReplyReceiver;

/// The worker's end: answers at most once; released unanswered, it tells the asker so.
class ReplySender {
  public:
    ReplySender(ReplySender&& other) noexcept = default;
    ReplySender& operator=(ReplySender&& other) noexcept;
    ReplySender(const ReplySender&) = delete;
    ~ReplySender();
    void send(Answer answer);

  private:
    friend std::pair<ReplySender, ReplyReceiver> make_reply_channel();
    struct State;
    explicit ReplySender(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void close();
    std::shared_ptr<State> state_;
    friend class ReplyReceiver;
};

class ReplyReceiver {
  public:
    enum class Outcome { answered, closed, timed_out };
    /// Waits at most `timeout`; on `answered` the answer is in `out`.
    Outcome wait(std::chrono::milliseconds timeout, Answer& out);

  private:
    friend std::pair<ReplySender, ReplyReceiver> make_reply_channel();
    explicit ReplyReceiver(std::shared_ptr<ReplySender::State> state) : state_(std::move(state)) {}
    std::shared_ptr<ReplySender::State> state_;
};

std::pair<ReplySender, ReplyReceiver> make_reply_channel();

// ---- queue items -----------------------------------------------------------------------------------------

struct ResetScopeCommand {
    ResetScope scope;
};
struct SetKeepMeterCommand {
    bool keep;
};
struct SetPausedCommand {
    bool paused;
};
struct SetPvpSettingsCommand {
    bool manual_end;
    PvpTarget target;
};
struct EndPvpFightCommand {};
struct FightSequenceQuestion {
    ReplySender reply;
    std::uint64_t fight_id;
    std::uint64_t after;
};
struct SpecBoardQuestion {
    ReplySender reply;
};
struct JournalQuestion {
    ReplySender reply;
};
using SessionCommand =
    std::variant<ResetScopeCommand, SetKeepMeterCommand, SetPausedCommand, SetPvpSettingsCommand,
                 EndPvpFightCommand, FightSequenceQuestion, SpecBoardQuestion, JournalQuestion>;

struct StopRequest {};
using SessionInput = std::variant<capture::CapturedPacket, SessionCommand, StopRequest>;

// ---- the queue -------------------------------------------------------------------------------------------

class SessionQueue;

/// One sending end; copies are further senders. When the last sender is gone the receiver sees the end.
class SessionSender {
  public:
    explicit SessionSender(std::shared_ptr<SessionQueue> queue);
    SessionSender(const SessionSender& other);
    SessionSender(SessionSender&& other) noexcept = default;
    SessionSender& operator=(const SessionSender&) = delete;
    SessionSender& operator=(SessionSender&&) = delete;
    ~SessionSender();

    enum class Offer { accepted, full, closed };
    /// Offers a packet without waiting.
    Offer offer(capture::CapturedPacket packet) const;
    /// Puts a command or the stop into the queue, waiting for room; false when the receiver is gone.
    bool send(SessionInput input) const;

  private:
    std::shared_ptr<SessionQueue> queue_;
};

/// The worker's end; releasing it closes the queue for every sender.
class SessionReceiver {
  public:
    explicit SessionReceiver(std::shared_ptr<SessionQueue> queue) : queue_(std::move(queue)) {}
    SessionReceiver(SessionReceiver&&) noexcept = default;
    SessionReceiver(const SessionReceiver&) = delete;
    ~SessionReceiver();

    enum class Take { item, timed_out, ended };
    /// Waits at most `timeout` for the next item; `ended` once every sender is gone and nothing is left.
    Take take(std::chrono::milliseconds timeout, std::optional<SessionInput>& out) const;

  private:
    std::shared_ptr<SessionQueue> queue_;
};

class SessionQueue {
  public:
    static constexpr std::size_t default_max_items = 10000;
    /// Room for ten thousand datagrams of ordinary size; only a flood of unusually large ones reaches it.
    static constexpr std::size_t default_max_bytes = 32 * 1024 * 1024;

    SessionQueue(std::size_t max_items, std::size_t max_bytes)
        : max_items_(max_items), max_bytes_(max_bytes) {}

    std::size_t size() const;
    std::size_t bytes() const;

  private:
    friend class SessionSender;
    friend class SessionReceiver;
    static std::size_t weight(const SessionInput& input);

    mutable std::mutex mutex_;
    std::condition_variable readable_;
    std::condition_variable writable_;
    std::deque<SessionInput> items_;
    std::size_t bytes_ = 0;
    std::size_t senders_ = 0;
    bool receiver_gone_ = false;
    const std::size_t max_items_;
    const std::size_t max_bytes_;
};

/// A new queue with its receiver and a first sender.
std::pair<SessionSender, SessionReceiver> make_session_queue(
    std::size_t max_items = SessionQueue::default_max_items,
    std::size_t max_bytes = SessionQueue::default_max_bytes);

}  // namespace tq::session
