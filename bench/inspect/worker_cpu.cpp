// The session worker's CPU over a long recording, window by window: the recording goes through the
// program's own worker and game state with the recording's times as the clock, as a real-time replay
// would, only without waiting between datagrams. A page is subscribed, so the worker builds and sends a
// snapshot at its real cadence (every second something happened), a status every second and the feed
// every 250 ms. The CPU the worker's calls take is read from the thread's clock and summed per window of
// recording time; reading and decoding the recording's lines is done before and not counted.
//
//   tq-worker-cpu RECORDING [--window-minutes N]
//
// Prints one line per window (CPU ms, snapshots, their mean size) and the last full window's CPU over
// the first's. The CPU a real-time replay uses per window is this CPU over the window's length.

#include <time.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "inspector.hpp"
#include "tq/session/game_state_session.hpp"
#include "tq/session/session_worker.hpp"

namespace {

std::uint64_t thread_cpu_ns() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

struct Window {
    std::uint64_t cpu_ns = 0;
    std::uint64_t snapshots = 0;
    std::uint64_t snapshot_bytes = 0;
};

/// The page's end of the channel: counts what the worker sends.
class CountingChannel : public tq::session::PageChannel {
  public:
    bool send(std::string json) override {
        if (std::string_view(json).substr(0, 32).find(R"("type":"snapshot")") != std::string_view::npos) {
            ++snapshots;
            snapshot_bytes += json.size();
        }
        return true;
    }
    std::uint64_t snapshots = 0;
    std::uint64_t snapshot_bytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::cerr << "usage: tq-worker-cpu RECORDING [--window-minutes N]\n";
        return 2;
    }
    std::uint64_t window_minutes = 10;
    if (argc == 4) {
        const std::string_view value = argv[3];
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), window_minutes);
        if (std::string_view(argv[2]) != "--window-minutes" || error != std::errc() ||
            end != value.data() + value.size() || window_minutes == 0) {
            std::cerr << "usage: tq-worker-cpu RECORDING [--window-minutes N]\n";
            return 2;
        }
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<tq::inspect::RecordLine> records;
    std::string line;
    for (std::uint64_t number = 1; std::getline(in, line); ++number)
        if (auto record = tq::inspect::read_record_line(line, number, std::cerr))
            records.push_back(std::move(*record));
    if (records.empty()) {
        std::cerr << "no datagrams in " << argv[1] << "\n";
        return 1;
    }

    auto now = std::make_shared<std::uint64_t>(records.front().at);
    tq::session::WorkerClock clock{[now] { return *now; },
                                   [now] {
                                       return std::chrono::steady_clock::time_point(
                                           std::chrono::milliseconds(static_cast<std::int64_t>(*now)));
                                   }};
    tq::session::WorkerConfig config;
    config.settings.locale = "EN-US";
    auto game = tq::session::game_state_factory()(config.settings);
    tq::session::FeedSink sink;
    auto channel = std::make_shared<CountingChannel>();
    sink.set_channel(channel);
    tq::session::SessionWorker worker(std::move(game), std::move(config), sink, tq::session::ZoneMemory{},
                                      std::make_shared<std::atomic<std::uint64_t>>(0), clock);

    const std::uint64_t window_ms = window_minutes * 60 * 1000;
    const std::uint64_t start = records.front().at;
    std::vector<Window> windows;
    for (auto& record : records) {
        const std::size_t at = static_cast<std::size_t>((record.at - std::min(record.at, start)) / window_ms);
        if (windows.size() <= at) windows.resize(at + 1);
        const std::uint64_t snapshots = channel->snapshots;
        const std::uint64_t bytes = channel->snapshot_bytes;
        const std::uint64_t before = thread_cpu_ns();
        *now = record.at;
        worker.check_cadences();
        worker.handle_packet(tq::capture::CapturedPacket{
            std::move(record.connection), std::move(record.payload), record.at, record.port,
            record.inbound ? tq::capture::Direction::in : tq::capture::Direction::out});
        windows[at].cpu_ns += thread_cpu_ns() - before;
        windows[at].snapshots += channel->snapshots - snapshots;
        windows[at].snapshot_bytes += channel->snapshot_bytes - bytes;
    }
    worker.exit_sequence();

    std::printf("%-8s %12s %10s %10s %16s\n", "window", "CPU (ms)", "CPU (%)", "snapshots", "mean size (KB)");
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Window& w = windows[i];
        std::printf("%-8zu %12.1f %10.2f %10llu %16.1f\n", i + 1, static_cast<double>(w.cpu_ns) / 1e6,
                    100.0 * static_cast<double>(w.cpu_ns) / 1e6 / static_cast<double>(window_ms),
                    static_cast<unsigned long long>(w.snapshots),
                    w.snapshots
                        ? static_cast<double>(w.snapshot_bytes) / static_cast<double>(w.snapshots) / 1024.0
                        : 0.0);
    }
    // The last window is usually cut short by the recording's end; the last full one is compared.
    const std::uint64_t span = records.back().at - start;
    const std::size_t full = static_cast<std::size_t>(span / window_ms);
    if (full >= 2) {
        std::printf("last full window over the first: %.2f\n",
                    static_cast<double>(windows[full - 1].cpu_ns) / static_cast<double>(windows[0].cpu_ns));
    }
    return 0;
}
