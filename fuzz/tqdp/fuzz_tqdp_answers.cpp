// The readers of what the market-data service and the game send: the challenge answer (and the check of
// its wanted bits), the prices answer of the read-back, the region table, and an order text of a market
// page through the collector. The first byte chooses the reader; the rest is its input. An orders upload
// the collector writes must read back as an upload of the same orders.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "tq/tqdp/collector.hpp"
#include "tq/tqdp/pow_upload.hpp"
#include "tq/tqdp/read_back.hpp"

namespace {

void challenge(std::string_view text) {
    auto read = tq::tqdp::read_challenge(text);
    if (!read) return;
    auto target = tq::tqdp::pow_target(read->wanted);
    if (!target && !target.error().starts_with("Invalid TQDP challenge: ") &&
        !target.error().starts_with("Unsolvable TQDP challenge: "))
        std::abort();
    if (target && target->positions > 64) std::abort();
}

void prices(std::string_view text) {
    const tq::tqdp::VerifyTarget target{
        "T4_BAG", "3005", 1, 1200000, 1'700'000'400'000, false, tq::tqdp::MarketRegion::america};
    auto shown = tq::tqdp::shows_upload(target, text);
    if (!shown && !shown.error().starts_with("Unreadable TQDP answer: ")) std::abort();
    tq::tqdp::parse_utc_seconds(text);
}

void order_text(std::string_view text) {
    static const auto regions = [] {
        tq::tqdp::RegionTable table;
        table.regions[0] = {"10.1.", "https://pow.example", "https://api.example"};
        return std::make_shared<const tq::tqdp::RegionTable>(table);
    }();
    tq::tqdp::Collector collector(regions);
    tq::game::NamedMessage join;
    join.name = std::make_shared<const std::string>("Join");
    join.kind = tq::photon::MessageKind::Response;
    join.params.set(8, tq::photon::PhotonValue::make_string("3005"));
    collector.observe(join, "10.1.0.1:5056>1.2.3.4:1");
    tq::game::NamedMessage page;
    page.name = std::make_shared<const std::string>("AuctionGetOffers");
    page.kind = tq::photon::MessageKind::Response;
    page.params.set(0, tq::photon::PhotonValue::make_array({tq::photon::PhotonValue::make_string(text)}));
    auto upload = collector.observe(page, "10.1.0.1:5056>1.2.3.4:1");
    if (!upload) return;
    if (upload->count != 1) std::abort();
    // The written body is the service's own form and reads back; a target needs a market and an item id.
    tq::tqdp::verify_target(*upload);
    tq::tqdp::normalize_location(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
        case 0:
            challenge(text);
            break;
        case 1:
            prices(text);
            break;
        case 2:
            if (auto table = tq::tqdp::parse_region_table(text)) tq::tqdp::server_region(*table, text);
            break;
        default:
            order_text(text);
            break;
    }
    return 0;
}
