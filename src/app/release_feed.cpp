/*
 * Reads one platform's release out of the feed's JSON. The version and the platform's url and
 * signature are required, while notes and date may be missing. Types are checked before each
 * conversion, so a value of the wrong kind does not throw.
 */
#include "app/release_feed.hpp"

#include <nlohmann/json.hpp>

namespace tq::app {

using tq::core::err;

tq::core::Result<Release, std::string> parse_release_feed(std::string_view text,
                                                          const std::string& platform) {
    // With `false` as the last argument, bad JSON gives a discarded value instead of an exception.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return err(std::string("the release feed is not a JSON object"));
    Release r;
    auto version = doc.find("version");
    std::optional<Version> v;
    if (version != doc.end() && version->is_string()) v = parse_version(version->get<std::string>());
    if (!v) return err(std::string("the release feed has no readable version"));
    r.version = *v;
    // Notes that are not text are treated as missing.
    if (doc.contains("notes") && doc["notes"].is_string()) r.notes = doc["notes"].get<std::string>();
    if (doc.contains("pub_date") && doc["pub_date"].is_string())
        r.pub_date = doc["pub_date"].get<std::string>();
    auto platforms = doc.find("platforms");
    if (platforms == doc.end() || !platforms->is_object() || !platforms->contains(platform)) {
        return err("the platform " + platform + " was not found in the response `platforms` object");
    }
    // The `contains` test above matters here: `[]` on this non-const object would otherwise add
    // the missing platform as null.
    const auto& entry = (*platforms)[platform];
    if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string() ||
        !entry.contains("signature") || !entry["signature"].is_string()) {
        return err(std::string("the release feed's platform entry lacks its url or signature"));
    }
    r.url = entry["url"].get<std::string>();
    r.signature = entry["signature"].get<std::string>();
    return r;
}

}  // namespace tq::app
