#pragma once
// One message for the market-data service, as the collector makes it and the uploader sends it.

#include <cstdint>
#include <string>
#include <string_view>

namespace tq::tqdp {

enum class UploadKind : std::uint8_t { orders = 0, histories = 1, gold = 2, festivals = 3 };

/// "marketorders.ingest", "markethistories.ingest", "goldprices.ingest" or "festivities.ingest".
std::string_view upload_topic(UploadKind kind) noexcept;

struct Upload {
    /// The region's proof-of-work base, "/pow/", then the topic.
    std::string url;
    /// Compact JSON in the service's own keys.
    std::string body;
    /// Time of the message that produced it, ms since the Unix epoch.
    std::uint64_t captured = 0;
    /// Records in the body.
    std::uint64_t count = 0;
    UploadKind kind = UploadKind::orders;
    /// Region index + 1 (1, 2 or 3).
    std::uint8_t server = 0;
    bool operator==(const Upload&) const = default;
};

}  // namespace tq::tqdp
