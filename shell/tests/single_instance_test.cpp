// The hand-over between a second start and the running instance, over real Unix sockets.

#include "tq/shell/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tq::shell {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// hand_over_text writes the arguments as one line holding a JSON list and reports in left_out how
// many it dropped; parse_hand_over gives the rest back in order. JSON text has to be UTF-8 while a
// Unix argument can hold other bytes, so a bad argument is dropped and the good ones beside it
// still arrive.
TEST(HandOverText, ArgumentsThatAreNotUtf8AreLeftOutAndNothingThrows) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> handed;
        std::size_t left_out;
    } cases[] = {
        {{"tqmanager://auth?code=abc"}, {"tqmanager://auth?code=abc"}, 0},
        {{"tqmanager://\xff\xfe"}, {}, 1},
        {{"r\xe9sum\xe9.json", "tqmanager://auth?code=1", "caf\xc3\xa9"},
         {"tqmanager://auth?code=1", "caf\xc3\xa9"},
         1},
        {{"\xc3", "\xed\xa0\x80"}, {}, 2},  // a cut sequence and a surrogate
        {{}, {}, 0},
    };
    for (const auto& c : cases) {
        // No case expects 99, so a count that was never set shows up as a failure.
        std::size_t left_out = 99;
        const std::string text = hand_over_text(c.arguments, left_out);
        EXPECT_TRUE(text.ends_with("\n"));
        // The newline only marks the end on the socket, so it is cut off before parsing, as
        // read_hand_over does.
        EXPECT_EQ(parse_hand_over(text.substr(0, text.size() - 1)), c.handed) << text;
        EXPECT_EQ(left_out, c.left_out) << text;
    }
}

// Two connected sockets in one process: the test reads from mine and plays the peer through
// theirs. The -1 left by close_theirs keeps the destructor from closing that number twice, which
// could hit a descriptor opened since.
struct Pair {
    int mine = -1, theirs = -1;
    Pair() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        mine = fds[0];
        theirs = fds[1];
    }
    ~Pair() {
        ::close(mine);
        if (theirs >= 0) ::close(theirs);
    }
    // Nobody is reading yet when this runs, so the bytes must fit in the socket's buffer or the
    // write would block the test.
    void send(std::string_view bytes) const {
        ASSERT_EQ(::write(theirs, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void close_theirs() {
        ::close(theirs);
        theirs = -1;
    }
};

TEST(ReadHandOver, TakesOneLineOrTheTextBeforeTheEndOfInput) {
    Pair line;
    line.send("[\"a\"]\n[\"b\"]\n");
    // Reading stops at the first newline, which is not part of the result; the second line is not
    // returned.
    EXPECT_EQ(read_hand_over(line.mine, 1s), "[\"a\"]");
    Pair ended;
    ended.send("[\"a\"]");
    // With no newline sent, this close is what tells the reader that the text is complete.
    ended.close_theirs();
    EXPECT_EQ(read_hand_over(ended.mine, 1s), "[\"a\"]");
}

TEST(ReadHandOver, ASilentOrTricklingPeerIsDroppedAtTheTimeLimit) {
    Pair silent;
    auto start = Clock::now();
    EXPECT_FALSE(read_hand_over(silent.mine, 100ms));
    EXPECT_LT(Clock::now() - start, 1s);

    // A byte every 20 ms never lets a per-read time-out run out; the limit is for the whole read.
    Pair trickle;
    std::atomic<bool> done{false};
    std::thread sender([&] {
        while (!done.load()) {
            (void)!::write(trickle.theirs, "[", 1);
            std::this_thread::sleep_for(20ms);
        }
    });
    start = Clock::now();
    EXPECT_FALSE(read_hand_over(trickle.mine, 150ms));
    EXPECT_LT(Clock::now() - start, 1s);
    // The sender must be stopped and joined before the test returns: destroying a std::thread that
    // was not joined ends the process.
    done.store(true);
    sender.join();
}

TEST(ReadHandOver, TooLongIsNotAHandOver) {
    Pair big;
    // Sent from a second thread because the text may be larger than the socket's buffer, and
    // writing it all before reading could block for good. The loop goes on while sent is at most
    // max_hand_over, so it passes the bound, and no newline is ever sent.
    std::thread sender([&] {
        const std::string chunk(64 * 1024, 'x');
        for (std::size_t sent = 0; sent <= max_hand_over; sent += chunk.size())
            if (::write(big.theirs, chunk.data(), chunk.size()) <= 0) break;
    });
    EXPECT_FALSE(read_hand_over(big.mine, 5s));
    big.close_theirs();
    sender.join();
}

// A listening socket in a folder of its own; `serve` runs for each connection on the listener's thread.
class Listener {
  public:
    // The socket is bound and listening before the thread starts, so a client can connect as soon
    // as the constructor returns; the connection waits in the queue until it is accepted.
    explicit Listener(std::function<void(int)> serve) : serve_(std::move(serve)) {
        // Process id and counter keep the path unique. A leftover file is removed first because
        // bind fails on a path that exists.
        path_ = "/tmp/tq-instance-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count_);
        ::unlink(path_.c_str());
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
        // The thread accepts one connection, serves it, closes it and ends, so a test that needs
        // two served connections makes two listeners.
        thread_ = std::thread([this] {
            const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) return;
            serve_(connection);
            ::close(connection);
        });
    }
    // The shutdown wakes an accept4 that no client has reached, so that join can return. The
    // descriptor is closed only after the thread has finished with it. A serve function that does
    // not return by itself would hang the join.
    ~Listener() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }

  private:
    static inline int count_ = 0;
    std::string path_;
    int fd_ = -1;
    std::function<void(int)> serve_;
    std::thread thread_;
};

TEST(HandOverToRunningInstance, AcceptedOnceTheInstanceReadItAndClosed) {
    std::optional<std::string> read;
    {
        // The variable is written on the listener's thread. The inner block ends the Listener,
        // whose destructor joins that thread, so the check below sees the final value.
        Listener instance([&](int connection) { read = read_hand_over(connection, 1s); });
        EXPECT_EQ(hand_over_to_running_instance(instance.path(), "[\"tqmanager://auth?code=1\"]\n", 2s),
                  HandOver::accepted);
    }
    EXPECT_EQ(read, "[\"tqmanager://auth?code=1\"]");
}

TEST(HandOverToRunningInstance, ArgumentsOverTheBoundAreSaidToBeTooLongAtOnce) {
    Listener instance([](int connection) { (void)read_hand_over(connection, 1s); });
    std::size_t left_out = 0;
    // With the brackets, quotes and newline around it, this argument makes a text five bytes over
    // the bound.
    const std::string text = hand_over_text({std::string(max_hand_over, 'a')}, left_out);
    const auto start = Clock::now();
    EXPECT_EQ(hand_over_to_running_instance(instance.path(), text, 5s), HandOver::too_long);
    EXPECT_LT(Clock::now() - start, 1s) << "not the wait for an answer";
    // With no instance there is nothing to hand over to: the start runs itself, however long its arguments.
    EXPECT_EQ(
        hand_over_to_running_instance("/tmp/tq-instance-test-nobody-" + std::to_string(::getpid()), text, 1s),
        HandOver::no_instance);
    // At the bound it is still a hand-over.
    std::optional<std::string> read;
    Listener taking([&](int connection) { read = read_hand_over(connection, 2s); });
    // The five bytes taken off are two brackets, two quotes and the newline, so the bound counts
    // the whole line.
    const std::string longest = hand_over_text({std::string(max_hand_over - 5, 'a')}, left_out);
    ASSERT_EQ(longest.size(), max_hand_over);
    EXPECT_EQ(hand_over_to_running_instance(taking.path(), longest, 5s), HandOver::accepted);
    // The listener still exists here. The check relies on accepted being returned only after the
    // instance closed the connection, which its thread does after storing the text.
    EXPECT_EQ(read, longest.substr(0, longest.size() - 1));
}

// A socket path too long for a Unix socket address: no instance can listen on it, so a start says so at once
// when another holds the lock, and runs itself when the lock is unavailable (nobody to hand over to).
TEST(HandOverToRunningInstance, ASocketPathTooLongForAUnixSocketIsSaidAtOnce) {
    const std::filesystem::path folder = "/tmp/tq-instance-test-long-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    const std::string lock = (folder / "instance.lock").string();
    const std::string not_a_folder = (folder / "not-a-folder").string();
    std::ofstream(not_a_folder).put('x');
    const std::string prefix = folder.string() + "/";
    // The first length is the shortest that does not fit.
    for (const std::size_t length : {max_socket_path + 1, max_socket_path + 2, std::size_t{200}}) {
        // Pads the file name so that the whole path has the wanted length. The prefix must be
        // shorter than that, or the unsigned subtraction would wrap.
        const std::string socket = prefix + std::string(length - prefix.size(), 's');
        ASSERT_EQ(socket.size(), length);
        EXPECT_EQ(hand_over_to_running_instance(socket, "[\"tqmanager://auth?code=1\"]\n", 5s),
                  HandOver::path_too_long)
            << length;

        // Held while the second claim is made, so that claim cannot take the lock and turns to the
        // hand-over, where the path stops it. It is released at the end of each round, which lets
        // the next round take it again.
        InstanceLock running;
        ASSERT_EQ(InstanceLock::try_take(lock, running), InstanceLock::Attempt::taken);
        const Claim second = claim_instance(lock, socket, "[\"tqmanager://auth?code=1\"]\n", 5s);
        EXPECT_FALSE(second.lock.held()) << length;
        EXPECT_EQ(second.hand_over, HandOver::path_too_long) << length;

        // The lock's parent is a plain file, so the lock cannot be opened at all. That differs
        // from a lock held by another: the start finds no instance and carries on without a lock.
        const Claim unlocked = claim_instance(not_a_folder + "/lock", socket, "[]\n", 5s);
        EXPECT_FALSE(unlocked.lock.held()) << length;
        EXPECT_EQ(unlocked.hand_over, HandOver::no_instance) << length;
    }
    std::filesystem::remove_all(folder);
}

TEST(HandOverToRunningInstance, NoListenerIsNoInstanceAndOneThatTakesNothingIsGivenUpOn) {
    EXPECT_EQ(hand_over_to_running_instance("/tmp/tq-instance-test-nobody-" + std::to_string(::getpid()),
                                            "[]\n", 1s),
              HandOver::no_instance);

    std::atomic<bool> release{false};
    // Takes the connection but neither reads nor closes it, so only the client's own 200 ms limit
    // can end the wait.
    Listener stuck([&](int) {
        while (!release.load())
            std::this_thread::sleep_for(5ms);
    });
    const auto start = Clock::now();
    EXPECT_EQ(hand_over_to_running_instance(stuck.path(), "[]\n", 200ms), HandOver::no_answer);
    EXPECT_LT(Clock::now() - start, 1s);
    // Must come before the end of the test: the destructor of stuck joins a thread that loops
    // until this flag is set. The flag is declared before stuck so that it outlives the thread.
    release.store(true);
}

}  // namespace
}  // namespace tq::shell
