// The running instance's socket server, over real Unix sockets and the default main context.

#include "tq/shell/instance_server.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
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
    explicit Running(std::string at = socket_path()) : path(std::move(at)) {}
    MainLoop loop;
    Received received;
    const std::string path;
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

// A folder of its own for socket paths of a given length: the file's name fills what the folder leaves, so
// a path cut short to fit would still lie in it.
struct LongPaths {
    const std::filesystem::path folder = socket_path() + "-long";
    LongPaths() { std::filesystem::create_directories(folder); }
    ~LongPaths() { std::filesystem::remove_all(folder); }
    std::string of_length(std::size_t length) const {
        const std::string prefix = folder.string() + "/";
        return prefix + std::string(length - prefix.size(), 's');
    }
};

TEST(InstanceServer, APathTooLongForAUnixSocketIsRefusedAndNothingIsBound) {
    LongPaths paths;
    for (const std::size_t length : {max_socket_path + 1, max_socket_path + 2, std::size_t{200}}) {
        const std::string path = paths.of_length(length);
        ASSERT_EQ(path.size(), length);
        Received received;
        InstanceServer server(received.sink(), 300ms);
        const auto error = server.listen(path);
        ASSERT_TRUE(error) << length;
        EXPECT_NE(error->find(path), std::string::npos) << *error;
        EXPECT_NE(error->find(std::to_string(length) + " bytes"), std::string::npos) << *error;
        EXPECT_NE(error->find(std::to_string(max_socket_path)), std::string::npos) << *error;
        // Neither the path nor any cut of it (GLib's would be its first max_socket_path bytes) is bound.
        EXPECT_FALSE(std::filesystem::exists(path.substr(0, max_socket_path))) << length;
        EXPECT_TRUE(std::filesystem::is_empty(paths.folder)) << length;
    }
}

TEST(InstanceServer, APathThatJustFitsIsListenedOnAndHandedOverTo) {
    LongPaths paths;
    Running running(paths.of_length(max_socket_path));
    ASSERT_EQ(running.path.size(), max_socket_path);
    ASSERT_EQ(running.server.listen(running.path), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_socket(running.path));
    EXPECT_EQ(std::filesystem::status(running.path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(second_start(running, "[\"first\"]\n").outcome, HandOver::accepted);

    // A start that finds the lock held hands over to it too.
    const std::string lock = running.path + ".lock";
    InstanceLock held;
    ASSERT_EQ(InstanceLock::try_take(lock, held), InstanceLock::Attempt::taken);
    Claim claim;
    std::atomic<bool> finished{false};
    std::thread start([&] {
        claim = claim_instance(lock, running.path, "[\"second\"]\n", 3s);
        finished.store(true);
    });
    running.loop.run_until([&] { return finished.load(); }, 5s);
    start.join();
    EXPECT_FALSE(claim.lock.held());
    EXPECT_EQ(claim.hand_over, HandOver::accepted);
    EXPECT_EQ(running.received.taken(), (std::vector<std::vector<std::string>>{{"first"}, {"second"}}));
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

// Runs `body` in a child process as another account (nobody) and answers its exit status.
int as_another_account(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(10);  // never outlives a failed test
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AnotherAccount, ItsListenerIsSentNothingAndTheStartRuns) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another account";
    const std::string path = socket_path();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The other account listens where the running window would, and reads what a start sends.
    const pid_t listener = ::fork();
    if (listener == 0) {
        ::alarm(10);  // never outlives a failed test
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0)
            ::_exit(98);
        (void)!::write(ready[1], "x", 1);
        char buffer[256];
        ssize_t total = 0;
        for (int i = 0; i < 2; ++i) {
            const int peer = ::accept(fd, nullptr, nullptr);
            for (ssize_t n; (n = ::read(peer, buffer, sizeof buffer)) > 0;)
                total += n;
            ::close(peer);
        }
        ::_exit(total == 0 ? 0 : 1);
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(hand_over_to_running_instance(path, "[\"tqmanager://auth?code=secret\"]\n", 2s),
              HandOver::no_instance);
    // A start that could not take the lock still runs instead of handing its link over.
    Claim claim =
        claim_instance(path + "/not-a-folder/lock", path, "[\"tqmanager://auth?code=secret\"]\n", 2s);
    EXPECT_EQ(claim.hand_over, HandOver::no_instance);
    int status = 0;
    ASSERT_EQ(::waitpid(listener, &status, 0), listener);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other account read a hand-over";
    ::close(ready[0]);
    ::close(ready[1]);
    ::unlink(path.c_str());
}

TEST(AnotherAccount, ItsHandOverIsNotTaken) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another account";
    Running running;
    ASSERT_EQ(running.server.listen(running.path), std::nullopt);
    // A socket another account can reach (its folder and file opened up).
    ::chmod(running.path.c_str(), 0666);
    std::atomic<bool> finished{false};
    int status = -1;
    std::thread other([&] {
        status = as_another_account([&] {
            int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path, running.path.c_str(), running.path.size() + 1);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 98;
            const std::string text = "[\"tqmanager://auth?code=planted\"]\n";
            if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
                return 97;
            ::shutdown(fd, SHUT_WR);
            char buffer[16];
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
            return 0;
        });
        finished.store(true);
    });
    running.loop.run_until([&] { return finished.load(); }, 5s);
    other.join();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(running.received.taken().empty());
    // This user's start is still taken.
    EXPECT_EQ(second_start(running, "[\"mine\"]\n").outcome, HandOver::accepted);
    EXPECT_EQ(running.received.taken(), (std::vector<std::vector<std::string>>{{"mine"}}));
}

TEST(AnotherAccount, ALockFileThatIsNotThisUsersOwnIsNotTaken) {
    const std::filesystem::path folder = socket_path() + "-lock";
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(folder / "elsewhere", folder / "link.lock");
    std::vector<std::filesystem::path> refused = {folder / "link.lock"};
    if (::geteuid() == 0) {
        const auto foreign = folder / "foreign.lock";
        std::FILE* file = std::fopen(foreign.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        refused.push_back(foreign);
    }
    for (const auto& path : refused) {
        InstanceLock lock;
        std::string why;
        EXPECT_EQ(InstanceLock::try_take(path, lock, &why), InstanceLock::Attempt::unavailable) << path;
        EXPECT_FALSE(lock.held());
        EXPECT_NE(why.find(path.string()), std::string::npos) << why;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere")) << "the link was not followed";
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tq::shell
