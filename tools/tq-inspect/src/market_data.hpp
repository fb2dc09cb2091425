#pragma once
// The --market-data mode: every message is also shown to one market-data collector, and its uploads go
// through the real upload queue, uploader thread, proof of work and HTTP client, with private mode off and
// the wall clock as the queue's clock. At the end it waits (at most 60 s in all) for the queue to empty and
// the upload in flight to finish, then lists each attempted upload in the order they finished.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "inspector.hpp"
#include "tq/core/result.hpp"
#include "tq/data/ids.hpp"
#include "tq/tqdp/collector.hpp"
#include "tq/tqdp/uploader.hpp"

namespace tq::inspect {

class MarketData {
  public:
    struct Options {
        std::string user_agent;
        std::chrono::milliseconds wait{60000};
        /// Receives the uploader's warnings.
        std::ostream* diagnostics = nullptr;
        tq::tqdp::ClientOptions client;
    };

    /// Reads the region table (its JSON file form) and starts the uploader.
    static tq::core::Result<std::unique_ptr<MarketData>, std::string> start(
        std::string_view regions_json, std::shared_ptr<const tq::data::Ids> ids, Options options);
    ~MarketData();

    /// Shows one message to the collector; adds no keys to the line.
    void observe(const tq::photon::PhotonMessage& message, const RecordLine& packet);
    /// A hook that observes and then runs `next` (the --events hook), when there is one.
    Inspector::MessageHook hook(Inspector::MessageHook next);
    /// Ends the run: waits for the uploads, then writes one line per attempted upload, and says on the
    /// diagnostics what was left out as too old to upload.
    void finish(std::ostream& out);

  private:
    MarketData() = default;

    std::shared_ptr<const tq::data::Ids> ids_;
    std::unique_ptr<tq::tqdp::Collector> collector_;
    tq::tqdp::TqdpQueue queue_;
    std::unique_ptr<tq::tqdp::UploaderThread> uploader_;
    std::chrono::milliseconds wait_{0};
    std::ostream* diagnostics_ = nullptr;
    /// Uploads older than the queue takes, by topic: how many, and the oldest one's age in ms.
    struct LeftOut {
        std::uint64_t count = 0;
        std::uint64_t oldest_ms = 0;
    };
    std::map<std::string_view, LeftOut> too_old_;
    std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<tq::tqdp::UploadOutcome>> outcomes_ =
        std::make_shared<std::vector<tq::tqdp::UploadOutcome>>();
};

/// Reads the region table file at `regions_path` and starts the mode with the User-Agent of the program
/// ("tolvane-manager/{version} (+{release page})"); warnings go to `diagnostics`.
tq::core::Result<std::unique_ptr<MarketData>, std::string> start_market_data(const char* regions_path,
                                                                             std::string_view version,
                                                                             std::string_view release_page,
                                                                             std::ostream& diagnostics);

/// "N TOPIC upload(s): captured up to S s before now, older than the 120 s the upload queue takes (...)".
std::string left_out_text(std::string_view topic, std::uint64_t count, std::uint64_t oldest_ms);

/// {"upload":{"topic":TEXT,"server":N,"ok":BOOL,"error":TEXT_OR_NULL}}
std::string upload_line(const tq::tqdp::UploadOutcome& outcome);

}  // namespace tq::inspect
