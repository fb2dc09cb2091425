// The local store's costs as the page meets them: writing one saved Live session (a value of about 200 KB,
// committed and flushed), with writing the same bytes to a flushed file and renaming it as the baseline,
// and reading one list of entries by prefix among other keys. Each benchmark checks what it stored.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tq/shell/local_store.hpp"

namespace {

namespace fs = std::filesystem;
using tq::shell::LocalStore;

// The process id keeps runs at the same time apart, and removing the folder gives each call an
// empty start, as the library may call a benchmark more than once. The folder itself is not
// created here.
fs::path bench_folder(const char* name) {
    auto dir = fs::temp_directory_path() / ("tq-local-store-bench-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    return dir;
}

// Throws when the store can't be opened, so callers get a usable one. They declare the log before
// the store, so it is destroyed after it.
LocalStore open_store(const fs::path& dir, tq::shell::SetAsideLog& log) {
    auto store = LocalStore::open(dir, log, std::chrono::system_clock::now());
    if (!store) throw std::runtime_error(tq::core::failure_text(store.error()));
    return std::move(store).value();
}

// A JSON-like text of about 200 KB, as a finished session with its segments serializes.
std::string session_value() {
    std::string value = "{\"segments\":[";
    // Stops once the text has reached 200000 bytes, so the last segment may carry it slightly past
    // that.
    for (int i = 0; value.size() < 200000; ++i) {
        value += "{\"id\":" + std::to_string(i) + ",\"damage\":" + std::to_string(i * 7919 % 100000) +
                 ",\"name\":\"segment " + std::to_string(i) + "\"},";
    }
    // Replaces the comma after the last segment with the closing bracket.
    value.back() = ']';
    return value + "}";
}

void BM_WriteSessionValue(benchmark::State& state) {
    auto dir = bench_folder("write");
    tq::shell::SetAsideLog log;
    auto store = open_store(dir, log);
    const std::string value = session_value();
    std::uint64_t n = 0;
    for (auto _ : state) {
        std::string changed = value;
        // A digit running from 0 to 9 at a fixed place makes each write differ from the one
        // before, while the length stays the same for the check after the loop.
        changed[20] = static_cast<char>('0' + n++ % 10);
        auto written = store.write({{"live/sessions/current", std::move(changed)}});
        if (!written) state.SkipWithError(tq::core::failure_text(written.error()).c_str());
    }
    auto back = store.read("live/sessions/current");
    if (!back || !back.value() || back.value()->size() != value.size()) state.SkipWithError("value not kept");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(value.size()));
    fs::remove_all(dir);
}
// Measured in real time because waiting for the disk to flush takes no CPU time.
BENCHMARK(BM_WriteSessionValue)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteSessionFileBaseline(benchmark::State& state) {
    auto dir = bench_folder("file");
    fs::create_directories(dir);
    const std::string value = session_value();
    const auto target = dir / "session.json";
    const auto temporary = dir / "session.json.tmp";
    for (auto _ : state) {
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The && chain stops at the first failure: without a file nothing is written, and a short
        // write counts as failed. The flush comes before the rename, so the target name only ever
        // points to data already flushed.
        bool ok = fd >= 0 && ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size()) &&
                  ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0) state.SkipWithError("file write failed");
    }
    if (fs::file_size(target) != value.size()) state.SkipWithError("file not kept");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(value.size()));
    fs::remove_all(dir);
}
BENCHMARK(BM_WriteSessionFileBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadPrefix(benchmark::State& state) {
    const auto listed = static_cast<std::size_t>(state.range(0));
    auto dir = bench_folder("prefix");
    tq::shell::SetAsideLog log;
    auto store = open_store(dir, log);
    std::vector<tq::shell::LocalStoreEntry> entries;
    for (std::size_t i = 0; i < listed; ++i) {
        // Half of the entries lie under another prefix: with 100 listed, 200 are stored and
        // exactly 100 must come back.
        entries.push_back({"planner/list/" + std::to_string(i), std::string(1000, 'p')});
        entries.push_back({"prices/watch/" + std::to_string(i), std::string(1000, 'w')});
    }
    if (!store.write(entries)) state.SkipWithError("setup write failed");
    for (auto _ : state) {
        auto read = store.read_prefix("planner/list/");
        if (!read || read.value().size() != listed) state.SkipWithError("wrong entries");
        benchmark::DoNotOptimize(read);
    }
    // Counts the entries returned, not all those stored, so the rate is per listed entry.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(listed));
    fs::remove_all(dir);
}
BENCHMARK(BM_ReadPrefix)->Arg(100)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
