/*
 * Checks the queue between the senders of a session and its receiver. Packets are offered and
 * refused at once when the queue is full in items or bytes, while commands wait for room. Either
 * side learns of the other's end: the receiver after it has emptied the queue, a sender with its
 * next call.
 */
#include "tq/session/session_queue.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace tq::session {
namespace {

using namespace std::chrono_literals;

capture::CapturedPacket packet(std::size_t bytes) {
    return capture::CapturedPacket{"a:1>b:5056", std::vector<std::uint8_t>(bytes), 0, 5056,
                                   capture::Direction::out};
}

TEST(SessionQueue, PacketsAreRefusedWhenFullInItems) {
    // The byte limit of 1 MiB is far from the 30 bytes used, so the item count alone decides.
    auto [sender, receiver] = make_session_queue(3, 1 << 20);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sender.offer(packet(10)), SessionSender::Offer::accepted);
    EXPECT_EQ(sender.offer(packet(10)), SessionSender::Offer::full);
    std::optional<SessionInput> item;
    EXPECT_EQ(receiver.take(0ms, item), SessionReceiver::Take::item);
    EXPECT_EQ(sender.offer(packet(10)), SessionSender::Offer::accepted);
}

// 65507 bytes is the largest UDP payload over IPv4. There are as many places as offers, so
// refusals are due to the byte limit; more than 9000 of them mean that fewer than 1000 such
// packets fit.
TEST(SessionQueue, AFloodOfLargeDatagramsIsBoundedInBytes) {
    auto [sender, receiver] = make_session_queue(10000, SessionQueue::default_max_bytes);
    std::size_t accepted = 0;
    std::size_t refused = 0;
    for (int i = 0; i < 10000; ++i) {
        if (sender.offer(packet(65507)) == SessionSender::Offer::accepted) {
            ++accepted;
        } else {
            ++refused;
        }
    }
    EXPECT_GT(refused, 9000u);
    EXPECT_LE(accepted * 65507, SessionQueue::default_max_bytes);
    // Small datagrams still get in once the large ones are taken.
    std::optional<SessionInput> item;
    while (receiver.take(0ms, item) == SessionReceiver::Take::item)
        item.reset();
    EXPECT_EQ(sender.offer(packet(100)), SessionSender::Offer::accepted);
}

TEST(SessionQueue, CommandsWaitForRoomRatherThanBeingDropped) {
    auto [sender, receiver] = make_session_queue(1, 1 << 20);
    ASSERT_EQ(sender.offer(packet(1)), SessionSender::Offer::accepted);
    std::atomic<bool> sent{false};
    // The thread gets its own copy of the sender. The single place is taken, so send() blocks
    // until the first take below frees it; the 50 ms give a wrong early return time to show.
    std::thread commander([&, s = sender] {
        EXPECT_TRUE(s.send(SessionCommand{EndPvpFightCommand{}}));
        sent = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(sent.load());
    std::optional<SessionInput> item;
    ASSERT_EQ(receiver.take(1s, item), SessionReceiver::Take::item);
    ASSERT_EQ(receiver.take(1s, item), SessionReceiver::Take::item);
    EXPECT_TRUE(std::holds_alternative<SessionCommand>(*item));
    commander.join();
}

TEST(SessionQueue, EndsWhenEverySenderIsGoneAndClosesWhenTheReceiverIs) {
    std::optional<SessionInput> item;
    {
        auto [sender, receiver] = make_session_queue();
        ASSERT_EQ(sender.offer(packet(1)), SessionSender::Offer::accepted);
        // Moving an end into a local object lets the test choose when it is destroyed; a
        // moved-from sender no longer counts as one.
        SessionReceiver r = std::move(receiver);
        { SessionSender gone = std::move(sender); }
        EXPECT_EQ(r.take(1s, item), SessionReceiver::Take::item) << "what was queued is still taken";
        EXPECT_EQ(r.take(1s, item), SessionReceiver::Take::ended);
    }
    auto [sender, receiver] = make_session_queue();
    auto [reply, answer] = make_reply_channel();
    // The question owns the reply end. When the receiver goes, the queue drops its items and the
    // reply end with them, and the waiting side sees closed.
    ASSERT_TRUE(sender.send(SessionCommand{SpecBoardQuestion{std::move(reply)}}));
    { SessionReceiver gone = std::move(receiver); }
    EXPECT_EQ(sender.offer(packet(1)), SessionSender::Offer::closed);
    EXPECT_FALSE(sender.send(StopRequest{}));
    Answer out;
    EXPECT_EQ(answer.wait(0ms, out), ReplyReceiver::Outcome::closed)
        << "a queued question is released unanswered";
}

}  // namespace
}  // namespace tq::session
