// The overlay's event stream under load: what one publish costs with 0, 1 and 16 event-stream clients
// connected (it must not grow with them), and, side by side in one paced run at 10 views a second, how
// long a view takes to reach each of 16 clients (p50, p99, max).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tq/overlay/overlay_state.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// A view of the size the page publishes: a five-row meter, six tiles, eight loot rows (about 3 KB).
std::string sample_view(std::uint64_t sequence) {
    // Builds the view by hand with the sequence number as its very first field. StreamClient
    // relies on this, since it takes the first "seq" it finds in an event.
    std::string rows;
    for (int i = 0; i < 5; ++i) {
        if (i) rows += ',';
        rows += R"({"key":"p:Player)" + std::to_string(i) + R"(","name":"Player)" + std::to_string(i) +
                R"(","value":"12,345","bar":0.8,"percent":"25%","weapon":"T6_MAIN_SWORD","me":false})";
    }
    std::string tiles;
    for (int i = 0; i < 6; ++i) {
        if (i) tiles += ',';
        tiles += R"({"key":"tile)" + std::to_string(i) +
                 R"(","label":"Silver","value":"1,234,567","tone":"silver"})";
    }
    std::string loot;
    for (int i = 0; i < 8; ++i) {
        if (i) loot += ',';
        loot +=
            R"({"key":"l:1700000000000:)" + std::to_string(i) +
            R"(","icon":"T5_BAG@2","name":"Expert's Bag","quantity":"×2","tier":"T5.2","tierLevel":5,"value":"+12,000"})";
    }
    return R"({"seq":)" + std::to_string(sequence) +
           R"(,"look":{"layout":"vertical","scale":1.0,"backgroundOpacity":0.78,"radius":10,"showBadge":true},)"
           R"("sections":[{"key":"meter","kind":"meter","title":"Damage","weapons":true,"rows":[)" +
           rows + R"(]},{"key":"stats","kind":"stats","tiles":[)" + tiles +
           R"(]},{"key":"loot","kind":"loot","title":"Loot","icons":true,"rows":[)" + loot +
           R"(]}],"badge":"tolvane-manager.example"})";
}

// One event-stream client on its own thread: reads every event and notes when each sequence number
// arrived whole.
class StreamClient {
  public:
    // Connects and sends the request on the calling thread and aborts if either fails, so the
    // reader starts on a stream already asked for. The thread is started in the body, when the
    // members declared after it, such as the mutex and the arrivals, already exist.
    StreamClient(std::uint16_t port, const std::string& token) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) std::abort();
        const std::string request =
            "GET /events?k=" + token + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
        if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) < 0) std::abort();
        reader_ = std::thread([this] { read_loop(); });
    }
    // The shutdown wakes a reader blocked in recv, which then returns and can be joined. The
    // descriptor is closed only after that, so the thread never reads from a number that may have
    // been given to another file.
    ~StreamClient() {
        ::shutdown(fd_, SHUT_RDWR);
        reader_.join();
        ::close(fd_);
    }
    /// Waits until the stream has opened.
    void wait_ready() const {
        while (!ready_.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<std::pair<std::uint64_t, Clock::time_point>> arrivals() {
        // The reader may be appending at this moment, so the caller gets a copy made under the
        // lock.
        std::lock_guard lock(mutex_);
        return arrivals_;
    }

  private:
    void read_loop() {
        std::string buffer;
        char chunk[65536];
        while (true) {
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got <= 0) return;
            // Taken right after the read and before any parsing, so the client's own work does not
            // add to the delivery time.
            const auto now = Clock::now();
            buffer.append(chunk, static_cast<std::size_t>(got));
            // Looked for before the loop below erases it. The buffer keeps what earlier reads
            // left, so a greeting split over two reads is still found.
            if (!ready_.load() && buffer.find(": ready\n\n") != std::string::npos) ready_.store(true);
            // Every event that ended in this read arrived now.
            std::size_t end;
            // An event ends at an empty line; an unfinished one stays in the buffer for the next
            // read. The HTTP headers end in \r\n\r\n, which holds no \n\n, so they are removed
            // together with the greeting.
            while ((end = buffer.find("\n\n")) != std::string::npos) {
                const std::size_t seq = buffer.find("\"seq\":");
                // The number found may belong to a later event. With the greeting and a view in
                // one read, the match lies beyond the greeting's end, so nothing is noted until
                // the view itself is first in the buffer.
                if (seq != std::string::npos && seq < end) {
                    std::lock_guard lock(mutex_);
                    // The 6 skips the characters of "seq": including its quotes and colon; the
                    // conversion then stops at the comma after the number.
                    arrivals_.emplace_back(std::strtoull(buffer.c_str() + seq + 6, nullptr, 10), now);
                }
                buffer.erase(0, end + 2);
            }
        }
    }

    int fd_ = -1;
    std::thread reader_;
    std::atomic<bool> ready_{false};
    std::mutex mutex_;
    std::vector<std::pair<std::uint64_t, Clock::time_point>> arrivals_;
};

struct Overlay {
    explicit Overlay(int clients) {
        folder = fs::temp_directory_path() / ("tq-overlay-bench-" + std::to_string(::getpid()));
        auto info = tq::overlay::overlay_start(state, folder, 0);
        if (!info) std::abort();
        // The clients need the bare token, which is what follows the 3 characters of ?k= in the
        // address.
        const std::string token = info->url.substr(info->url.find("?k=") + 3);
        for (int i = 0; i < clients; ++i)
            streams.push_back(std::make_unique<StreamClient>(info->port, token));
        // Waits for all clients only after all have been started, so that publishing begins with
        // every stream open.
        for (auto& s : streams)
            s->wait_ready();
    }
    ~Overlay() {
        // Closes the clients and joins their threads while the overlay still runs; the folder goes
        // last, once the overlay has been told to stop.
        streams.clear();
        (void)tq::overlay::overlay_stop(state);
        fs::remove_all(folder);
    }
    tq::overlay::OverlayState state;
    fs::path folder;
    std::vector<std::unique_ptr<StreamClient>> streams;
};

// Publishing as fast as it goes: the cost of one publish (one allocation of the text, one wake-up).
void BM_Publish(benchmark::State& bench) {
    // Connecting the clients happens before the loop, so only the publish calls are timed. The
    // same text is sent each time, always with sequence 0.
    Overlay overlay(static_cast<int>(bench.range(0)));
    const std::string view = sample_view(0);
    for (auto _ : bench) {
        if (!tq::overlay::overlay_publish(overlay.state, view)) std::abort();
    }
    bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(view.size()));
}
BENCHMARK(BM_Publish)->ArgName("clients")->Arg(0)->Arg(1)->Arg(16);

// Takes the values by copy because it sorts them, and picks the nearest rank. For 50 values, p =
// 0.5 gives 24.5 + 0.5, index 25, and p = 0.99 gives 49.01, index 49, which is the largest.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Ten views a second to 16 clients, as the page publishes: the publish cost of each and the time until
// every client has the whole event.
void BM_PacedDelivery(benchmark::State& bench) {
    const int clients = static_cast<int>(bench.range(0));
    constexpr std::uint64_t views = 50;
    for (auto _ : bench) {
        Overlay overlay(clients);
        // One more than the views, so that a sequence number is its own index; slot 0 stays
        // unused.
        std::vector<Clock::time_point> published(views + 1);
        std::vector<double> publish_ns;
        std::vector<std::string> texts;
        // All texts are built before the paced part, so that building them does not delay a
        // publish.
        for (std::uint64_t seq = 1; seq <= views; ++seq)
            texts.push_back(sample_view(seq));
        auto next = Clock::now();
        for (std::uint64_t seq = 1; seq <= views; ++seq) {
            std::this_thread::sleep_until(next);
            // Steps from the planned time and not from the current one, so a late wake-up does not
            // shift the views after it.
            next += std::chrono::milliseconds(100);
            const auto start = Clock::now();
            // Stamped before the call, so the delivery time includes the publish itself.
            published[seq] = start;
            if (!tq::overlay::overlay_publish(overlay.state, texts[seq - 1])) std::abort();
            publish_ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        }
        // Gives the last views time to arrive; what a client has not noted by then counts as
        // missed.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::vector<double> latency_ms;
        std::size_t missing = 0;
        for (auto& stream : overlay.streams) {
            const auto arrivals = stream->arrivals();
            // The min keeps the unsigned subtraction from wrapping below zero; a client with 48
            // arrivals adds 2.
            missing += views - std::min<std::size_t>(views, arrivals.size());
            for (const auto& [seq, at] : arrivals) {
                // Keeps the index within published, whose used slots are 1 to 50.
                if (seq >= 1 && seq <= views) {
                    latency_ms.push_back(
                        std::chrono::duration<double, std::milli>(at - published[seq]).count());
                }
            }
        }
        // Reports the planned length, 50 views at 0.1 s or 5 s, and not a measured one. The
        // results of this benchmark are in the counters.
        bench.SetIterationTime(static_cast<double>(views) * 0.1);
        bench.counters["publish_ns_p50"] = percentile(publish_ns, 0.5);
        bench.counters["publish_ns_p99"] = percentile(publish_ns, 0.99);
        bench.counters["delivery_ms_p50"] = percentile(latency_ms, 0.5);
        bench.counters["delivery_ms_p99"] = percentile(latency_ms, 0.99);
        bench.counters["delivery_ms_max"] = percentile(latency_ms, 1.0);
        bench.counters["views_missed"] = static_cast<double>(missing);
    }
}
// One iteration is a whole paced run, and each iteration sets the counters anew, so a single one
// is asked for. The manual time is the one set at the end of the loop.
BENCHMARK(BM_PacedDelivery)
    ->ArgName("clients")
    ->Arg(1)
    ->Arg(16)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
