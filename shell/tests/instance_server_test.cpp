// The running instance's socket server, over real Unix sockets and the default main context.

#include "tq/shell/instance_server.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace tq::shell {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The default main context, as in the program: the server accepts on it (a reader that frees up starts
// accepting again there, whichever thread's default the server started on).
class MainLoop {
  public:
    // Runs the context until `done` or `limit` and returns the longest single turn of it: how long the
    // loop (in the program, the window and every command) was held at once.
    template <class Done>
    Clock::duration run_until(Done done, Clock::duration limit) {
        Clock::duration longest{};
        for (const auto until = Clock::now() + limit; !done() && Clock::now() < until;) {
            const auto start = Clock::now();
            g_main_context_iteration(nullptr, FALSE);
            longest = std::max(longest, Clock::now() - start);
            std::this_thread::sleep_for(2ms);
        }
        return longest;
    }
};

std::string socket_path() {
    static int count = 0;
    return "/tmp/tq-instance-server-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
}

int connect_to(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    return fd;
}

struct Received {
    std::mutex mutex;
    std::vector<std::vector<std::string>> starts;
    InstanceServer::Received sink() {
        return [this](std::vector<std::string> arguments) {
            std::lock_guard lock(mutex);
            starts.push_back(std::move(arguments));
        };
    }
    std::vector<std::vector<std::string>> taken() {
        std::lock_guard lock(mutex);
        return starts;
    }
};

// A server listening on a socket of its own, with the main loop that accepts for it.
struct Running {
    MainLoop loop;
    Received received;
    const std::string path = socket_path();
    InstanceServer server{received.sink(), 300ms};
};

struct SecondStart {
    HandOver outcome = HandOver::no_instance;
    Clock::duration took{};
    Clock::duration longest_turn{};
};

// A second start handing over `text`, on a thread, while the loop turns; `then` runs on that thread after it.
SecondStart second_start(Running& running, const std::string& text, const std::function<void()>& then = {}) {
    SecondStart out;
    std::atomic<bool> finished{false};
    const auto start = Clock::now();
    std::thread second([&] {
        out.outcome = hand_over_to_running_instance(running.path, text, 3s);
        if (then) then();
        finished.store(true);
    });
    out.longest_turn = running.loop.run_until([&] { return finished.load(); }, 5s);
    second.join();
    out.took = Clock::now() - start;
    return out;
}

TEST(InstanceServer, SilentClientsHoldNeitherTheMainLoopNorASecondStart) {
    Running running;
    ASSERT_EQ(running.server.listen(running.path), std::nullopt);
    EXPECT_EQ(std::filesystem::status(running.path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // More clients that connect and say nothing than there are readers.
    std::vector<int> silent;
    for (int i = 0; i <= InstanceServer::readers; ++i)
        silent.push_back(connect_to(running.path));
    // After the second start the silent clients go: a loop they held is let go, so the test ends even then.
    const auto second = second_start(running, "[\"tqmanager://auth?code=1\"]\n", [&] {
        for (int fd : silent)
            ::shutdown(fd, SHUT_RDWR);
    });
    EXPECT_EQ(second.outcome, HandOver::accepted);
    EXPECT_LT(second.took, 2s);
    EXPECT_LT(second.longest_turn, 200ms);
    // Accepted means passed on: the arguments are there by the time the second start hears so.
    EXPECT_EQ(running.received.taken(), (std::vector<std::vector<std::string>>{{"tqmanager://auth?code=1"}}));
    for (int fd : silent)
        ::close(fd);
}

TEST(InstanceServer, AConnectionClosedWithoutAWordIsNoStart) {
    Running running;
    ASSERT_EQ(running.server.listen(running.path), std::nullopt);
    ::close(connect_to(running.path));
    EXPECT_EQ(second_start(running, "[]\n").outcome, HandOver::accepted);
    // Only the real start (with no arguments: it still raises the window) came through.
    EXPECT_EQ(running.received.taken(), (std::vector<std::vector<std::string>>{{}}));
}

TEST(InstanceServer, NothingArrivesOnceTheServerIsGoneAndItsSocketIsRemoved) {
    MainLoop loop;
    Received received;
    const std::string path = socket_path();
    int late = -1;
    {
        InstanceServer server(received.sink(), 500ms);
        ASSERT_EQ(server.listen(path), std::nullopt);
        late = connect_to(path);
        // Let the server accept it: a reader now waits for its words.
        loop.run_until([] { return false; }, 100ms);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    // The reader still takes what comes within its time limit, but has no one left to give it to.
    ASSERT_EQ(::write(late, "[\"late\"]\n", 9), 9);
    std::this_thread::sleep_for(700ms);
    EXPECT_TRUE(received.taken().empty());
    ::close(late);
}

// Starts at the same moment, each on a thread of its own: the one that takes the lock listens, as the
// program does once its window is up; the others wait for it and hand their links over.
TEST(InstanceClaim, StartsAtTheSameMomentMakeOneInstanceThatTheOthersHandOverTo) {
    MainLoop loop;
    Received received;
    const std::string path = socket_path();
    const std::string lock = path + ".lock";
    constexpr std::size_t starts = 4;
    std::vector<Claim> claims(starts);
    std::atomic<std::size_t> at_gate{0}, done{0};
    std::atomic<int> winner{-1};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < starts; ++i) {
        threads.emplace_back([&, i] {
            at_gate.fetch_add(1);
            while (at_gate.load() < starts)
                std::this_thread::yield();
            claims[i] =
                claim_instance(lock, path, "[\"tqmanager://auth?code=" + std::to_string(i) + "\"]\n", 5s);
            if (claims[i].lock.held()) winner.store(static_cast<int>(i));
            done.fetch_add(1);
        });
    }
    std::unique_ptr<InstanceServer> server;
    loop.run_until(
        [&] {
            // The server is made on the loop's thread, as the window's is.
            if (winner.load() >= 0 && !server) {
                server = std::make_unique<InstanceServer>(received.sink(), 300ms);
                EXPECT_EQ(server->listen(path), std::nullopt);
            }
            return done.load() == starts;
        },
        20s);
    for (auto& t : threads)
        t.join();

    ASSERT_GE(winner.load(), 0);
    std::vector<std::vector<std::string>> expected;
    for (std::size_t i = 0; i < starts; ++i) {
        if (static_cast<int>(i) == winner.load()) {
            EXPECT_EQ(claims[i].hand_over, HandOver::no_instance);
            continue;
        }
        EXPECT_FALSE(claims[i].lock.held()) << i;
        EXPECT_EQ(claims[i].hand_over, HandOver::accepted) << i;
        expected.push_back({"tqmanager://auth?code=" + std::to_string(i)});
    }
    auto taken = received.taken();
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, expected);
    server.reset();
    std::filesystem::remove(lock);
}

TEST(InstanceClaim, ALockLetGoIsTakenAndOnlyADeadInstancesSocketIsReplaced) {
    Running running;
    const std::string& path = running.path;
    const std::string lock = path + ".lock";
    {
        InstanceLock first, second;
        ASSERT_EQ(InstanceLock::try_take(lock, first), InstanceLock::Attempt::taken);
        EXPECT_EQ(InstanceLock::try_take(lock, second), InstanceLock::Attempt::held_elsewhere);
        EXPECT_FALSE(second.held());
        EXPECT_EQ(std::filesystem::status(lock).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    // A killed instance: its lock went with it, its socket file stayed.
    int dead = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(dead);
    ASSERT_TRUE(std::filesystem::exists(path));

    Claim claim = claim_instance(lock, path, "[]\n", 5s);
    EXPECT_TRUE(claim.lock.held());
    EXPECT_EQ(claim.hand_over, HandOver::no_instance);
    ASSERT_EQ(running.server.listen(path), std::nullopt);

    // A server of a start that did not hold the lock leaves the live socket alone.
    InstanceServer intruder(running.received.sink(), 300ms);
    EXPECT_EQ(intruder.listen(path), "another instance listens on " + path);
    EXPECT_EQ(second_start(running, "[\"after\"]\n").outcome, HandOver::accepted);
    EXPECT_EQ(running.received.taken(), (std::vector<std::vector<std::string>>{{"after"}}));
    std::filesystem::remove(lock);
}

}  // namespace
}  // namespace tq::shell
