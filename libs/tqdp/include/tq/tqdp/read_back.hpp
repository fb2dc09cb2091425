#pragma once
// The read-back check: does the market-data service show the last accepted orders upload?

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tq/core/json_writer.hpp"
#include "tq/core/result.hpp"
#include "tq/tqdp/client.hpp"
#include "tq/tqdp/region.hpp"
#include "tq/tqdp/upload.hpp"

namespace tq::tqdp {

/// Log target of the market-data side's warnings.
inline constexpr std::string_view log_target = "tq_manager_lib::capture::tqdp";

/// Receives warning records (target, message); the logging layer above decides what to do with them.
using WarningSink = std::function<void(std::string_view target, std::string_view message)>;

/// The read-back target of one orders upload.
struct VerifyTarget {
    std::string item;
    std::string location;
    std::int64_t quality = 0;
    /// Best unit price among the matching orders, silver times 10000.
    std::int64_t price = 0;
    /// The upload's captured time, ms.
    std::uint64_t uploaded = 0;
    /// Buy orders ("request"); else sell orders ("offer").
    bool is_request = false;
    MarketRegion region = MarketRegion::america;
    bool operator==(const VerifyTarget&) const = default;
};

/// The last-upload slot: lives as long as the capture state, written by the uploader, read by the check.
struct LastUploadSlot {
    mutable std::mutex mutex;
    std::optional<VerifyTarget> target;

    void replace(VerifyTarget next) {
        std::lock_guard lock(mutex);
        target = std::move(next);
    }
};

/// The result of the check; JSON keys "found", "item", "location", "at" in this order.
struct CheckResult {
    bool found = false;
    std::string item;
    std::string location;
    std::uint64_t at = 0;
    bool operator==(const CheckResult&) const = default;
};

/// The target of an accepted upload, or nothing (not an orders upload, or its first order is not at one
/// of the seven market locations or has an unusual item id).
std::optional<VerifyTarget> verify_target(const Upload& upload);

/// A copy of the slot's content.
std::optional<VerifyTarget> last_verify_target(const LastUploadSlot& slot);

/// The region's API base, "/api/v2/stats/prices/", the item, "?locations=", the location, "&qualities=",
/// the quality.
std::string prices_url(const RegionTable& regions, const VerifyTarget& target);

/// Answer bodies of the prices query are bounded.
inline constexpr std::size_t max_prices_body = 4 * 1024 * 1024;

/// GET of a text; "TQDP read failed: {}" for a transport failure or a 4xx or 5xx status.
core::Result<std::string, std::string> get_text(TqdpClient& client, const std::string& url);

/// Whether a prices answer shows the upload; "Unreadable TQDP answer: {}" when it is not a list of rows.
core::Result<bool, std::string> shows_upload(const VerifyTarget& target, std::string_view answer);

/// Seconds since the Unix epoch of "YYYY-MM-DDTHH:MM:SS..." (anything after the 19th character is
/// ignored), or nothing.
std::optional<std::int64_t> parse_utc_seconds(std::string_view text);

/// "tolvane-manager/{version} (+{release page})".
std::string tqdp_user_agent(std::string_view version, std::string_view release_page);

struct CheckInputs {
    const LastUploadSlot& slot;
    const RegionTable& regions;
    /// As the capture start builds it (`tqdp_user_agent`).
    std::string_view user_agent;
    WarningSink warn;
    ClientOptions client;
};

/// The work of the command `check_tqdp_upload`: nothing while no upload was accepted, else the check's
/// result; its failures are the command's error texts, unchanged.
core::Result<std::optional<CheckResult>, std::string> check_tqdp_upload(const CheckInputs& inputs);

/// The command's answer as JSON: null, or the result object.
void serialize_check_answer(const std::optional<CheckResult>& answer, core::JsonWriter& json);
std::string check_answer_json(const std::optional<CheckResult>& answer);

}  // namespace tq::tqdp
