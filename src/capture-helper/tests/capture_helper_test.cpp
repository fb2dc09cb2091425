// The capture helper as the program meets it: what it refuses, that its caller's environment changes
// nothing, and, in a network namespace of the test's own, the frames it hands over on `lo` while it holds
// no capability, and that a stopped helper cannot hold up its end.

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pcap/dlt.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "capture-helper/filter_lock.hpp"
#include "tq/capture/capture_helper.hpp"
#include "tq/capture/helper_records.hpp"
#include "tq/capture/packet.hpp"
#include "tq/core/clock.hpp"

namespace tq::capture {
namespace {

const std::string helper_program = TQ_CAPTURE_HELPER;

// One run's records in the order they came, and the raw wait status, which needs WIFEXITED and
// WEXITSTATUS to be read. Equality compares both, so two runs can be held against each other
// whole.
struct Answer {
    std::vector<std::pair<helper::RecordKind, std::string>> records;
    int status = -1;
    friend bool operator==(const Answer&, const Answer&) = default;
};

/// Runs the helper with `arguments` and `environment` to its end and collects what it sent.
Answer run_helper(const std::vector<std::string>& arguments, std::vector<std::string> environment = {}) {
    int ends[2];
    // Both ends close on exec. The helper gets only the copy of the write end that the dup2 action
    // places on its standard output.
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words = {helper_program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The pointers lead into the strings of words and environment, so neither vector may change
    // before the spawn. posix_spawn finds the end of each array by its closing null.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, helper_program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    Answer answer;
    helper::RecordReader reader(ends[0]);
    helper::RecordReader::Record record;
    std::string error;
    // The parent has closed its write end by now, so the helper holds the last one and its exit
    // shows up as the end of the pipe. Whatever status is not a record ends the loop.
    while (reader.next(record, 10000, error) == helper::RecordReader::Status::record) {
        answer.records.emplace_back(
            record.kind,
            std::string(reinterpret_cast<const char*>(record.payload.data()), record.payload.size()));
    }
    ::close(ends[0]);
    ::waitpid(pid, &answer.status, 0);
    return answer;
}

// Each case must end in one refusal record and exit status 2. Since the first runs get an empty
// environment, repeating two of them with a full one shows whether any variable changes the
// answer.
TEST(CaptureHelper, TakesOnlyTheNameOfOneListedDeviceWhateverItsEnvironment) {
    const std::string shape =
        "The capture helper takes the name of a capture device, not an option, path or filter.";
    // No argument and two arguments both fail the argc check before a name is looked at. The 65
    // letters are one more than the 64 allowed, while "tqnosuchdev0" has a good shape and fails
    // only at the device list.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "The capture helper takes one argument, the name of a capture device."},
        {{"lo", "lo"}, "The capture helper takes one argument, the name of a capture device."},
        {{"/dev/null"}, shape},
        {{"../lo"}, shape},
        {{"--help"}, shape},
        {{"-i"}, shape},
        {{"udp or tcp"}, shape},
        {{""}, shape},
        {{std::string(65, 'a')}, shape},
        {{"tqnosuchdev0"}, "No capture device is named tqnosuchdev0."},
    };
    // What a caller may set to steer a library or a locale.
    const std::vector<std::string> hostile = {
        "LC_ALL=de_DE.UTF-8",     "LANGUAGE=de",        "LANG=de_DE.UTF-8", "PCAP_FRAMES=1",
        "PCAP_TPACKET_VERSION=1", "TZ=Pacific/Chatham", "PATH=/tmp"};
    for (const auto& [arguments, text] : cases) {
        std::string shown = arguments.empty() ? "(none)" : arguments.front();
        Answer plain = run_helper(arguments);
        // The payload of an open_failed record starts with the failure kind as one byte, and the
        // text follows directly.
        std::string failure(1, static_cast<char>(CaptureFailure::device));
        // Comparing the whole list also proves that nothing was sent besides the refusal.
        EXPECT_EQ(plain.records, (decltype(plain.records){{helper::RecordKind::open_failed, failure + text}}))
            << shown;
        ASSERT_TRUE(WIFEXITED(plain.status)) << shown;
        // The helper ends with 2 when it refuses its argument and with 1 when opening the device
        // or a later step fails.
        EXPECT_EQ(WEXITSTATUS(plain.status), 2) << shown;
        // One refusal by shape and one by the library's list are enough to show the environment is not read.
        if (arguments.size() == 1 && (arguments[0] == "udp or tcp" || arguments[0] == "tqnosuchdev0")) {
            EXPECT_EQ(run_helper(arguments, hostile), plain) << shown;
        }
    }
}

/// Runs `body` on a thread of its own in a new network namespace with `lo` up; false when this process
/// may not make one (not root).
bool in_own_network(const std::function<void()>& body) {
    bool made = false;
    // unshare moves only the calling thread, so the other tests keep their network, while a helper
    // spawned from this thread starts in the new one. The join at once keeps the captured
    // references valid.
    std::thread([&] {
        if (::unshare(CLONE_NEWNET) != 0) return;
        int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        // A new namespace has its loopback down. The present flags are read first so that IFF_UP
        // is added to them and replaces none.
        if (::ioctl(control, SIOCGIFFLAGS, &request) == 0) {
            request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
            made = ::ioctl(control, SIOCSIFFLAGS, &request) == 0;
        }
        ::close(control);
        // A failed ASSERT or a skip in the body leaves only the body, so made stays true and the
        // caller does not report a missing namespace.
        if (made) body();
    }).join();
    return made;
}

// Reads /proc/PID/status into a map, so "State:\tT (stopped)" becomes the key "State" with the
// value "T (stopped)". For a process that is gone the map is empty, and a lookup with [] gives an
// empty string.
std::map<std::string, std::string> process_status(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    std::map<std::string, std::string> fields;
    std::string line;
    while (std::getline(file, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        auto value = line.substr(colon + 1);
        // For a value of blanks only, the search gives npos and erase then empties the string.
        value.erase(0, value.find_first_not_of(" \t"));
        fields[line.substr(0, colon)] = value;
    }
    return fields;
}

void send_udp(std::uint16_t port, const std::string& payload) {
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::sendto(s, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(payload.size()));
    ::close(s);
}

TEST(CaptureHelper, HandsOverTheGamesFramesOnLoopbackWithoutAnyCapability) {
    bool ran = in_own_network([] {
        auto opened = open_device_through_helper("lo", helper_program);
        ASSERT_TRUE(opened) << opened.error().message;
        auto source = std::move(opened).value();
        // Kept in a variable because the process is still asked about after the source has been
        // let go.
        int pid = helper_process_id(*source);
        ASSERT_GT(pid, 0);
        // The device is open: from here on the helper holds nothing.
        auto status = process_status(pid);
        EXPECT_EQ(status["CapEff"], "0000000000000000");
        EXPECT_EQ(status["CapPrm"], "0000000000000000");
        EXPECT_EQ(status["CapInh"], "0000000000000000");
        EXPECT_EQ(status["CapAmb"], "0000000000000000");
        EXPECT_EQ(status["NoNewPrivs"], "1");
        EXPECT_EQ(source->link_type(), DLT_EN10MB);

        // Sent before the game's datagrams: if the filter let it through, it would be an extra
        // entry at the front of what is received, and the comparison at the end would fail.
        send_udp(9999, "not the game");
        // With 28 bytes of IP and UDP headers the last payload makes 60028 bytes, below loopback's
        // usual MTU of 65536, so it travels unfragmented and tries a large frame through the pipe.
        const std::vector<std::string> sent = {"first", "second", std::string(60000, 'x')};
        const std::uint64_t sent_from = core::now_ms();
        for (const auto& payload : sent)
            send_udp(game_ports[0], payload);
        std::vector<std::string> received;
        // The bound of 40 counts reads that bring no frame as well, so a missing frame shows as a
        // failed comparison and not as an endless loop.
        for (int read = 0; read < 40 && received.size() < sent.size(); ++read) {
            Frame frame;
            std::string error;
            auto outcome = source->next(frame, error);
            ASSERT_NE(outcome, ReadOutcome::error) << error;
            if (outcome != ReadOutcome::frame) continue;
            // The kernel's capture time comes along: not before the send, not after the read.
            EXPECT_GE(frame.captured_at, sent_from);
            EXPECT_LE(frame.captured_at, core::now_ms());
            auto udp = parse_udp_frame(source->link_type(), frame.bytes);
            ASSERT_TRUE(udp);
            received.emplace_back(reinterpret_cast<const char*>(udp->payload.data()), udp->payload.size());
        }
        // Checks number, order and content at once, the port 9999 datagram being absent included.
        EXPECT_EQ(received, sent);
        EXPECT_EQ(source->library_dropped(), 0u);

        // Letting the source go ends the helper.
        source.reset();
        // Signal 0 delivers nothing and only asks whether the process exists. A zombie would still
        // be found, so ESRCH shows that the helper was reaped as well as ended.
        EXPECT_NE(::kill(pid, 0), 0);
        EXPECT_EQ(errno, ESRCH);
    });
    if (!ran) GTEST_SKIP() << "no network namespace of its own here (needs root): nothing is captured";
}

// A stopped process leaves SIGTERM pending until it is continued, so letting the source go has to
// reach SIGKILL to finish.
TEST(CaptureHelper, AStoppedHelperIsEndedAllTheSameWhenTheSourceIsLetGo) {
    bool ran = in_own_network([] {
        auto opened = open_device_through_helper("lo", helper_program);
        ASSERT_TRUE(opened) << opened.error().message;
        auto source = std::move(opened).value();
        const int pid = helper_process_id(*source);
        ASSERT_GT(pid, 0);
        // Stopped as a debugger or a job-control stop would: it acts on no signal but SIGKILL.
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        // Waits up to 2000 times 5 ms, about 10 seconds, since the stop takes effect some time
        // after kill returns. rfind with position 0 tests whether the state begins with "T".
        for (int look = 0; look < 2000 && process_status(pid)["State"].rfind("T", 0) != 0; ++look)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(process_status(pid)["State"].rfind("T", 0), 0u) << "the helper did not stop";

        // The source is let go on a second thread, so this one can wait with a deadline and still
        // act if the call hangs.
        std::promise<void> let_go;
        auto done = let_go.get_future();
        std::thread ending([&] {
            source.reset();
            let_go.set_value();
        });
        // Far beyond the bounded wait: the end must not hang on the stopped helper.
        const bool ended = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        if (!ended) ::kill(pid, SIGCONT);  // lets a hanging end finish, so the test can report it
        ending.join();
        EXPECT_TRUE(ended) << "letting the source go waited on the stopped helper";
        // Nothing is left behind: the helper is gone and reaped.
        EXPECT_NE(::kill(pid, 0), 0);
        EXPECT_EQ(errno, ESRCH);
    });
    if (!ran) GTEST_SKIP() << "no network namespace of its own here (needs root)";
}

// The read error has to come through the helper as the library worded it, and still be classed as
// a device failure.
TEST(CaptureHelper, ADeviceThatGoesAwayEndsTheReadsWithTheLibrarysText) {
    bool ran = in_own_network([] {
        // The first end of a veth pair serves as a device that can be deleted during capture; its
        // peer goes with it.
        if (std::system("ip link add tqgone0 type veth peer name tqgone1 && ip link set tqgone0 up") != 0) {
            GTEST_SKIP() << "no veth device can be made here";
        }
        auto opened = open_device_through_helper("tqgone0", helper_program);
        ASSERT_TRUE(opened) << opened.error().message;
        auto source = std::move(opened).value();
        ASSERT_EQ(std::system("ip link del tqgone0"), 0);
        std::string error;
        // Reads may still end without an error before the loss is noticed, so several are allowed.
        // If none fails, error stays empty and the check below reports it.
        for (int read = 0; read < 40; ++read) {
            Frame frame;
            if (source->next(frame, error) == ReadOutcome::error) break;
        }
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find("capture helper"), std::string::npos) << error;
        EXPECT_EQ(classify_capture_error(error).kind, CaptureFailure::device);
    });
    if (!ran) GTEST_SKIP() << "no network namespace of its own here (needs root)";
}

// Calls the lock in the test's own process, which must hold no packet socket at the start, or the
// first call would not fail.
TEST(FilterLock, TheFilterOfEveryPacketSocketIsLockedAndNoneIsAnError) {
    auto none = capture_helper::lock_packet_filters();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "the device has no packet socket");

    int packet = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (packet < 0) GTEST_SKIP() << "no packet socket may be opened here (needs root)";
    // A single instruction that returns 0xffff, so each packet is accepted up to 65535 bytes. What
    // it accepts does not matter here, only that a filter is attached to be locked.
    sock_filter accept_all[] = {BPF_STMT(BPF_RET | BPF_K, 0xffff)};
    sock_fprog program{1, accept_all};
    ASSERT_EQ(::setsockopt(packet, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program), 0);
    EXPECT_TRUE(capture_helper::lock_packet_filters());
    int unused = 0;
    // Once locked, the filter can be neither removed nor replaced, not even by the same program,
    // and the right to open packet sockets does not help.
    EXPECT_NE(::setsockopt(packet, SOL_SOCKET, SO_DETACH_FILTER, &unused, sizeof unused), 0);
    EXPECT_EQ(errno, EPERM);
    EXPECT_NE(::setsockopt(packet, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program), 0);
    EXPECT_EQ(errno, EPERM);
    ::close(packet);
}

// The start fails before a device is touched, so this needs neither root nor a network namespace.
// The message must carry both the path and the system's reason.
TEST(CaptureHelper, AMissingHelperIsADeviceFailureThatNamesIt) {
    auto opened = open_device_through_helper("lo", "/nonexistent/tq-capture-helper");
    ASSERT_FALSE(opened);
    EXPECT_EQ(
        opened.error(),
        (CaptureError{
            CaptureFailure::device,
            "Cannot start the capture helper /nonexistent/tq-capture-helper: No such file or directory"}));
}

}  // namespace
}  // namespace tq::capture
